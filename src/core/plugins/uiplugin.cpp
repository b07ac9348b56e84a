/*
 * Keeps the list of objects a plug-in has added and deletes them on request; destroying the
 * plug-in does not delete them.
 */
#include "plugins/uiplugin.h"

UIPlugin::UIPlugin() : QObject(nullptr) {}

UIPlugin::~UIPlugin() = default;

void UIPlugin::appendObject(QObject *object)
{
    m_objects.append(object);
    if (object)
        connect(object, &QObject::destroyed, this, [this](QObject *gone) { m_objects.removeAll(gone); });
}

QList<QObject *> UIPlugin::objects() const
{
    return m_objects;
}

void UIPlugin::uninstallUIHooks()
{
    // With four entries, deleting index 3 leaves three and index 2 follows; had it taken one more
    // along, index 1 would follow.
    int index = m_objects.size() - 1;
    while (index >= 0) {
        if (QObject *object = m_objects.at(index))
            delete object;
        // Deleting may have taken further entries (children, repeats) out of the record.
        index = std::min(index - 1, int(m_objects.size()) - 1);
    }
    m_objects.clear();
}

bool UIPlugin::storeState(h5::Group &group) const
{
    Q_UNUSED(group)
    return false;
}

bool UIPlugin::restoreState(const h5::Group &group)
{
    Q_UNUSED(group)
    return false;
}
