#pragma once

#include "mirelocore.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// What an exporter is asked to write: a named set of export options.
class MIRELO_CORE_EXPORT ExportConfig
{
public:
    ExportConfig();
    ExportConfig(const QString &name, const QDateTime &created, const QDateTime &modified, int version,
                 const QVariantMap &options);
    ExportConfig(const ExportConfig &) = default;
    ExportConfig &operator=(const ExportConfig &) = default;
    ~ExportConfig() = default;

    QString name;
    QDateTime created;
    QDateTime modified;
    int version = 0;
    QVariantMap options;
};

Q_DECLARE_METATYPE(ExportConfig)
