#pragma once

#include "base/settings.h"

#include <QDir>
#include <QString>
#include <QVariantMap>

// Keys of the imaging views, choosers and export.
MIRELO_SETTING(ImageLongLength, "Imaging/ImageLongLength", double, 1500)
MIRELO_SETTING(ImagingFontSize, "Imaging/FontSize", float, 10.0f)
MIRELO_SETTING(AutomaticUpdate, "Imaging/AutomaticUpdate", bool, true)
MIRELO_SETTING(CustomGradientPresets, "Imaging/CustomGradientPresets", QVariantMap, QVariantMap())
MIRELO_SETTING(DefaultImagingExportConfig, "Imaging/DefaultImagingExportConfig", QVariant, QVariant())
MIRELO_SETTING(LastImagingExportPath, "Imaging/LastImagingExportPath", QString, QDir::homePath())
MIRELO_SETTING(WarnAboutExcelImagingExport, "Imaging/WarnAboutExcelImagingExport", bool, true)
