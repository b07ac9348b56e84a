#pragma once

#include <qcustomplot.h>

#include <QString>

// The colour-gradient presets: QCustomPlot's twelve and three tables of our own under the same
// enumeration, numbers 12 to 14.
namespace GradientPresets {

constexpr int gpViridis = 12;
constexpr int gpBatlow = 13;
constexpr int gpDavos = 14;
constexpr int presetCount = 15;

// The gradient of a preset number; QCustomPlot's default gradient for a number outside 0 to 14.
QCPColorGradient gradientPreset(int preset);

// The key of a preset ("gpIon", "gpViridis"); empty for a number outside 0 to 14.
QString presetKey(int preset);

// The number of a key, case-sensitive; -1 for a text that names no preset.
int presetFromKey(const QString &key);

} // namespace GradientPresets
