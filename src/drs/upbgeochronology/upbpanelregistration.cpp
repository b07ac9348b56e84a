#include "upbpanelmaker.h"
#include "upbsettingswidget.h"

// Linked in, the scheme's settings panel is the settings widget with its down-hole view.
namespace upbpanelregistration {

QWidget *makePanel(UPbGeochronology *scheme)
{
    return new UPbSettingsWidget(scheme);
}

struct Registration
{
    Registration() { UPbPanelMaker::set(&makePanel); }
};

const Registration s_registration;

} // namespace upbpanelregistration
