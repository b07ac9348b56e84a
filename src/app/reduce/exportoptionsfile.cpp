/*
 * Lays the options of a JSON object over a base map of export options. A file's text goes through
 * read, which parses it and hands the root object to apply; apply can also be called directly with
 * an object that is already parsed. The accepted keys and their types come from ExportOptions, so
 * the defaults and the checks follow the same lists. On a fault the caller keeps the base options
 * unchanged and finds the reason in the error string behind the checker.
 */
#include "reduce/exportoptionsfile.h"

#include "plugins/exportoptions.h"
#include "reduce/jsonchecker.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QObject>

namespace exportoptionsfile {

const QString s_sorting = QStringLiteral("sorting");

QStringList fileFlags()
{
    QStringList flags = ExportOptions::flagKeys();
    flags.removeAll(QStringLiteral("excel"));
    flags.removeAll(QStringLiteral("csv"));
    return flags;
}

} // namespace exportoptionsfile

QStringList ExportOptionsFile::keys()
{
    return exportoptionsfile::fileFlags() + ExportOptions::textKeys();
}

QVariantMap ExportOptionsFile::defaults()
{
    // A key missing from the recommended map still gets an entry, false or an empty text, and the
    // conversions give each value the type that apply demands.
    const QVariantMap recommended = ExportOptions::recommended();
    QVariantMap options;
    for (const QString &key : exportoptionsfile::fileFlags())
        options.insert(key, recommended.value(key, false).toBool());
    for (const QString &key : ExportOptions::textKeys())
        options.insert(key, recommended.value(key, QString()).toString());
    return options;
}

bool ExportOptionsFile::apply(const QJsonObject &json, const QString &where, const QString &prefix,
                              QVariantMap &options, JsonChecker &check)
{
    if (!check.known(json, keys(), where))
        return false;
    const QStringList flags = exportoptionsfile::fileFlags();
    // Changes collect in a copy, so a fault in the third key does not leave the first two applied.
    QVariantMap changed = options;
    for (auto it = json.begin(); it != json.end(); ++it) {
        // With prefix "export" the key "sorting" is reported as "export.sorting".
        const QString name = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        const bool valid =
            it.key() == exportoptionsfile::s_sorting
                ? check.oneOf(it.value(), ExportOptions::sortings(), name)
                : check.expect(it.value(), flags.contains(it.key()) ? QJsonValue::Bool : QJsonValue::String, name);
        if (!valid)
            return false;
        changed.insert(it.key(), it.value().toVariant());
    }
    options = changed;
    return true;
}

QVariantMap ExportOptionsFile::read(const QString &path, const QVariantMap &base, QString &error)
{
    // Must be empty before the checker is made: JsonChecker takes a non-empty error as a fault
    // already found and would refuse everything.
    error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QObject::tr("the export config %1 cannot be read: %2").arg(path, file.errorString());
        return base;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        error = QObject::tr("the export config %1 is not JSON: %2 at offset %3")
                    .arg(path, parse.errorString())
                    .arg(parse.offset);
        return base;
    }
    if (!document.isObject()) {
        error = QObject::tr("the export config %1 must hold one JSON object").arg(path);
        return base;
    }
    QVariantMap options = base;
    JsonChecker check(error);
    if (!apply(document.object(), QObject::tr("the export config"), QString(), options, check)) {
        // The checker wrote its fault into this same string; it is read as an argument before the
        // assignment replaces it.
        error = QObject::tr("export config %1: %2").arg(path, error);
        return base;
    }
    return options;
}
