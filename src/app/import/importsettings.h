#pragma once

#include "base/settings.h"
#include "splines/interpolator.h"

#include <QByteArray>
#include <QDir>
#include <QMetaType>
#include <QString>

namespace Settings {
// How the synchronisation picks the data it compares with the laser log (stored as an int).
enum DataSyncMode : int { Auto = 0, Selection = 1, Pairwise = 2, Local = 3 };
} // namespace Settings
Q_DECLARE_METATYPE(Settings::DataSyncMode)

// Keys of the import: the automatic selections' baseline bounds, in seconds.
MIRELO_SETTING(WashinTime, "AutoSelections/WashinTime", double, 2.0)
MIRELO_SETTING(WashoutTime, "AutoSelections/WashoutTime", double, 10.0)
MIRELO_SETTING(MinTime, "AutoSelections/MinTime", double, 2.0)
MIRELO_SETTING(MaxTime, "AutoSelections/MaxTime", double, 30.0)
// Spline type of the baseline group an import makes.
MIRELO_SETTING(BaselineInterpolationType, "AutoSelections/BaselineInterpolationType", Interpolator::InterpolatorType,
               Interpolator::Spline_AutoSmooth)

// Name matching of laser-log samples to reference materials.
MIRELO_SETTING(NameMatchingCutoff, "NameMatchingCutoff", double, 0.6)
MIRELO_SETTING(NameMatchingRemoveSuffixes, "NameMatchingRemoveSuffixes", bool, true)

// The import window: saved layout, synchronisation options (the plot's colours: importcolorsettings.h).
MIRELO_SETTING(ImportDataColumns, "ImportDataColumns", QByteArray, QByteArray())
MIRELO_SETTING(ImportLogColumns, "ImportLogColumns", QByteArray, QByteArray())
MIRELO_SETTING(ImportSelectionColumns, "ImportSelectionColumns", QByteArray, QByteArray())
MIRELO_SETTING(ImportShowAllSamplesInFile, "ImportShowAllSamplesInFile", bool, true)
MIRELO_SETTING(ImportShowLabels, "ImportShowLabels", bool, true)
MIRELO_SETTING(ImportSyncDataMode, "ImportSyncDataMode", int, 0)
MIRELO_SETTING(ImportSyncMethod, "ImportSyncMethod", int, 0)
MIRELO_SETTING(ImportWidgetGeometry, "ImportWidgetGeometry", QByteArray, QByteArray())
MIRELO_SETTING(ImportWidgetSplitterState, "ImportWidgetSplitterState", QByteArray, QByteArray())
MIRELO_SETTING(LastNewSessionPath, "LastNewSessionPath", QString, QDir::homePath())

// The synchronisation plot's automatic zoom: one choice over three keys. Setting one to true
// writes false to the other two; setting one to false writes only that key.
namespace Settings {
inline bool ZoomToFiles(QSettings *settings)
{
    return value<bool>(settings, QStringLiteral("ZoomToFiles"), true);
}
inline bool ZoomToSamples(QSettings *settings)
{
    return value<bool>(settings, QStringLiteral("ZoomToSamples"), false);
}
inline bool ZoomToNothing(QSettings *settings)
{
    return value<bool>(settings, QStringLiteral("ZoomToNothing"), false);
}
inline void setZoomChoice(QSettings *settings, const QString &key, bool on)
{
    static const char *const keys[] = {"ZoomToFiles", "ZoomToSamples", "ZoomToNothing"};
    for (const char *other : keys) {
        const QString name = QString::fromLatin1(other);
        if (name == key)
            setValue<bool>(settings, name, on);
        else if (on)
            setValue<bool>(settings, name, false);
    }
}
inline void setZoomToFiles(QSettings *settings, const bool &on)
{
    setZoomChoice(settings, QStringLiteral("ZoomToFiles"), on);
}
inline void setZoomToSamples(QSettings *settings, const bool &on)
{
    setZoomChoice(settings, QStringLiteral("ZoomToSamples"), on);
}
inline void setZoomToNothing(QSettings *settings, const bool &on)
{
    setZoomChoice(settings, QStringLiteral("ZoomToNothing"), on);
}
} // namespace Settings
