#pragma once

#include "mirelocore.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// The plug-in files discovery loads: every one, unless a program that knows what it needs narrows
// them by name (the command-line reduction loads only those of its run).
namespace PluginFileFilter {

// Wildcards (* and ?) for the file names without their suffix ("importer_csv_*"); none: every file.
MIRELO_CORE_EXPORT void set(const QStringList &wildcards);
MIRELO_CORE_EXPORT bool accepts(const QString &fileName);

// A test of a plug-in's metadata (as QPluginLoader reads it from the file) before it is loaded; none:
// every plug-in whose name passes.
MIRELO_CORE_EXPORT void setMetaDataTest(std::function<bool(const QJsonObject &metaData)> test);
MIRELO_CORE_EXPORT bool acceptsMetaData(const QJsonObject &metaData);

} // namespace PluginFileFilter
