#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class JsonChecker;

// The export form's options as a JSON object, in a file of their own (--export-config) or as the
// config's "export": every key of the form but "excel" and "csv", which the output's suffix decides.
namespace ExportOptionsFile {

// The keys a file may hold.
QStringList keys();
// What a run exports without any file: the form's first export, every key present.
QVariantMap defaults();
// Puts the object's options over options; the keys and types are checked (a fault to check, the
// object named by where, a value by prefix.key, or key alone when prefix is empty).
bool apply(const QJsonObject &json, const QString &where, const QString &prefix, QVariantMap &options,
           JsonChecker &check);
// Reads a file of options over base; error names the file and what is wrong.
QVariantMap read(const QString &path, const QVariantMap &base, QString &error);

} // namespace ExportOptionsFile
