#pragma once

#include "base/settings.h"

#include <qcustomplot.h>

#include <QString>

// The two default colour gradients, stored as the key of a gradient preset ("gpDavos"); the table's key
// text is read by DefaultTableGradientKey (browser/browsersettings.h).
namespace Settings {

QString DefaultImageGradient(QSettings *settings);
// Store the key of the first preset whose colour stops equal the gradient's; nothing when none does.
void setDefaultTableGradient(QSettings *settings, QCPColorGradient gradient);
void setDefaultImageGradient(QSettings *settings, QCPColorGradient gradient);

} // namespace Settings

// The first preset, in number order, whose colour stops (positions and colours) equal the gradient's;
// -1 when none does.
int matchingGradientPreset(const QCPColorGradient &gradient);

// The gradient of a preset key; a gradient without colour stops for a text that names no preset.
QCPColorGradient gradientOfPresetKey(const QString &key);
