#pragma once

#include "mirelocore.h"

#include <QString>
#include <QStringList>

// The plug-in files discovery loads: every one, unless a program that knows what it needs narrows
// them by name (the command-line reduction loads only those of its run).
namespace PluginFileFilter {

// Wildcards (* and ?) for the file names without their suffix ("importer_csv_*"); none: every file.
MIRELO_CORE_EXPORT void set(const QStringList &wildcards);
MIRELO_CORE_EXPORT bool accepts(const QString &fileName);

} // namespace PluginFileFilter
