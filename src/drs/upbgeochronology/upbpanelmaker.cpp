/*
 * Holds the one panel maker that set() stores and make() calls.
 */
#include "upbpanelmaker.h"

namespace upbpanelmaker {

// Constant-initialised, so a set() made from another static's constructor is not lost.
UPbPanelMaker::Maker s_maker = nullptr;

} // namespace upbpanelmaker

void UPbPanelMaker::set(Maker maker)
{
    upbpanelmaker::s_maker = maker;
}

QWidget *UPbPanelMaker::make(UPbGeochronology *scheme)
{
    return upbpanelmaker::s_maker ? upbpanelmaker::s_maker(scheme) : nullptr;
}
