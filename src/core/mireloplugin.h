#pragma once

#include "mirelocore.h"

#include <QObject>

// The plug-in contract shared by the core and every plug-in.
namespace MireloPlugin {
Q_NAMESPACE_EXPORT(MIRELO_CORE_EXPORT)

enum Type : int { Importer = 0, Exporter = 1, DRS = 2, QAQC = 3, UI = 4 };
Q_ENUM_NS(Type)

} // namespace MireloPlugin
