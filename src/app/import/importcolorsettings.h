#pragma once

#include "base/settings.h"

#include <QColor>

// Keys of the import window: colours of the synchronisation plot.
MIRELO_SETTING(ImportDataColor, "ImportDataColor", QColor, QColor(0, 0, 255, 255))
MIRELO_SETTING(ImportLogColor, "ImportLogColor", QColor, QColor(155, 155, 155, 255))
MIRELO_SETTING(ImportSampleColor, "ImportSampleColor", QColor, QColor(0, 255, 0, 255))
