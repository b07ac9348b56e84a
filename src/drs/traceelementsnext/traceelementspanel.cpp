#include "traceelementspanelmaker.h"

#include <QLabel>

// The scheme shows no settings of its own; linked in, its panel says so.
namespace traceelementspanel {

QWidget *makePanel()
{
    return new QLabel(QStringLiteral("DRS settings widget has been disabled."));
}

struct Registration
{
    Registration() { TraceElementsPanelMaker::set(&makePanel); }
};

const Registration s_registration;

} // namespace traceelementspanel
