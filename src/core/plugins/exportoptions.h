#pragma once

#include "mirelocore.h"

#include <QStringList>
#include <QVariantMap>

// The options of a result export by their keys, as the export form and the exporters know them.
namespace ExportOptions {

// What a first export offers before the user keeps a default.
MIRELO_CORE_EXPORT QVariantMap recommended();
// Every option key: the ticked-or-not ones, then the texts.
MIRELO_CORE_EXPORT QStringList flagKeys();
MIRELO_CORE_EXPORT QStringList textKeys();
// The orders "sorting" names, as the form offers them.
MIRELO_CORE_EXPORT QStringList sortings();

} // namespace ExportOptions
