/*
 * Stores one process-wide function pointer, which set() overwrites and make() calls.
 */
#include "traceelementspanelmaker.h"

namespace traceelementspanelmaker {

// Constant initialisation happens before static constructors such as Registration's run.
TraceElementsPanelMaker::Maker s_maker = nullptr;

} // namespace traceelementspanelmaker

void TraceElementsPanelMaker::set(Maker maker)
{
    traceelementspanelmaker::s_maker = maker;
}

QWidget *TraceElementsPanelMaker::make()
{
    return traceelementspanelmaker::s_maker ? traceelementspanelmaker::s_maker() : nullptr;
}
