#pragma once

#include "base/settings.h"

class QCPColorGradient;

// Keys of the data browser.
MIRELO_SETTING(TraceElementsEnabled, "TraceElementsEnabled", bool, true)
MIRELO_SETTING(UseIntStds, "UseIntStds", bool, false)
MIRELO_SETTING(HighlightChannels, "HighlightChannels", bool, false)
MIRELO_SETTING(HighlightGroups, "HighlightGroups", bool, false)
MIRELO_SETTING(DefaultTableGradientKey, "DefaultTableGradient", QString, QStringLiteral("gpDavos"))
MIRELO_SETTING(SampleSyncFavorStart, "SampleSyncFavorStart", bool, false)
MIRELO_SETTING(SampleSyncCutoff, "SampleSyncCutoff", double, 0.0)
MIRELO_SETTING(SampleSyncSearchRange, "SampleSyncSearchRange", double, 5.0)
MIRELO_SETTING(CreateSelectionsGeometry, "CreateSelectionsDialog/Geometry", QByteArray, QByteArray())
MIRELO_SETTING(InternalStandardGeometry, "InternalStandardDialog/Geometry", QByteArray, QByteArray())

namespace Settings {
// The preset gradient named by "DefaultTableGradient"; a text that names no preset gives the
// gradient of preset value -1, which has no colour stops.
QCPColorGradient DefaultTableGradient(QSettings *settings);
} // namespace Settings
