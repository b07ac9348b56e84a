#pragma once

#include "base/settings.h"
#include "base/shellsettings.h"

#include <QRect>

// Keys of the laser-controller link (its address, "KR2Url", is a shell key).
MIRELO_SETTING(AutoImportFromKR2, "AutoImportFromKR2", bool, true)
MIRELO_SETTING(KR2PatternsTableGeometry, "KR2PatternsTableGeometry", QRect, QRect(200, 200, 700, 500))
MIRELO_SETTING(KR2PatternImportUseLog, "KR2PatternImportUseLog", bool, false)
