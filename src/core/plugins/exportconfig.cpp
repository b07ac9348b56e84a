/*
 * Defines the constructors of a plain value type and registers it with Qt's meta-type system when
 * the library's static data is initialised.
 */
#include "plugins/exportconfig.h"

namespace {
const int s_exportConfigTypeId = qRegisterMetaType<ExportConfig>("ExportConfig");
}

ExportConfig::ExportConfig()
{
    Q_UNUSED(s_exportConfigTypeId)
}

ExportConfig::ExportConfig(const QString &name, const QDateTime &created, const QDateTime &modified, int version,
                           const QVariantMap &options)
    : name(name), created(created), modified(modified), version(version), options(options)
{
}
