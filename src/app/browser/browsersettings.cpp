/*
 * Resolves the stored table-gradient key to a preset number, then to a colour gradient, and
 * handles negative numbers separately.
 */
#include "browser/browsersettings.h"

#include "imaging/gradientpresets.h"

#include <qcustomplot.h>

QCPColorGradient Settings::DefaultTableGradient(QSettings *settings)
{
    const int preset = GradientPresets::presetFromKey(DefaultTableGradientKey(settings));
    if (preset < 0)
        return QCPColorGradient(QCPColorGradient::GradientPreset(-1));
    return GradientPresets::gradientPreset(preset);
}
