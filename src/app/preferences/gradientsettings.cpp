/*
 * Translates between colour gradients and preset keys, so that the settings hold a short text
 * instead of a list of colours. Storing looks a gradient up by its colour stops and writes the key
 * found; gradientOfPresetKey turns a key back into a gradient.
 */
#include "preferences/gradientsettings.h"

#include "imaging/gradientpresets.h"

namespace {

// The table gradient's key text is read through DefaultTableGradientKey of the browser's keys.
const char *const s_tableKey = "DefaultTableGradient";
const char *const s_imageKey = "DefaultImageGradient";

QString storedKey(QSettings *settings, const char *key)
{
    // The key of gpDavos is returned when nothing is stored; a stored text that names no preset is
    // handed on as it is.
    return settings->value(QLatin1String(key), GradientPresets::presetKey(GradientPresets::gpDavos)).toString();
}

void storeMatching(QSettings *settings, const char *key, const QCPColorGradient &gradient)
{
    const int preset = matchingGradientPreset(gradient);
    if (preset >= 0)
        settings->setValue(QLatin1String(key), GradientPresets::presetKey(preset));
}

} // namespace

namespace Settings {

QString DefaultImageGradient(QSettings *settings)
{
    return storedKey(settings, s_imageKey);
}

void setDefaultTableGradient(QSettings *settings, QCPColorGradient gradient)
{
    storeMatching(settings, s_tableKey, gradient);
}

void setDefaultImageGradient(QSettings *settings, QCPColorGradient gradient)
{
    storeMatching(settings, s_imageKey, gradient);
}

} // namespace Settings

int matchingGradientPreset(const QCPColorGradient &gradient)
{
    const QMap<double, QColor> stops = gradient.colorStops();
    // Only the stops are compared, so of two presets that differ in other respects alone the lower
    // number is found.
    for (int preset = 0; preset < GradientPresets::presetCount; ++preset) {
        if (GradientPresets::gradientPreset(preset).colorStops() == stops)
            return preset;
    }
    return -1;
}

QCPColorGradient gradientOfPresetKey(const QString &key)
{
    const int preset = GradientPresets::presetFromKey(key);
    return preset < 0 ? QCPColorGradient() : GradientPresets::gradientPreset(preset);
}
