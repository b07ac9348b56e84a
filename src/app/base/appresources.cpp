/*
 * Guards the registration with std::call_once, so a thread that calls while another is registering
 * waits until every collection is in place.
 */
#include "base/appresources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerResources()
{
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(logos);
    Q_INIT_RESOURCE(styles);
    Q_INIT_RESOURCE(appfont);
    Q_INIT_RESOURCE(reference_materials);
    Q_INIT_RESOURCE(images);
}

void initAppResources()
{
    static std::once_flag once;
    std::call_once(once, registerResources);
}
