#include "reduce/runplugins.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace runplugins {

// The lower-case suffixes of the input files, those a folder import lists included.
QSet<QString> inputSuffixes(const QStringList &inputs)
{
    QSet<QString> suffixes;
    for (const QString &input : inputs) {
        const QFileInfo info(input);
        if (!info.isDir()) {
            suffixes.insert(info.suffix().toLower());
            continue;
        }
        for (const QFileInfo &entry : QDir(input).entryInfoList(QDir::Files))
            suffixes.insert(entry.suffix().toLower());
    }
    return suffixes;
}

} // namespace runplugins

QStringList RunPlugins::wildcards(const ReduceArguments &arguments, const QString &pluginFolder)
{
    QStringList wildcards{QStringLiteral("exporter_results_") + QFileInfo(arguments.out).suffix().toLower()};
    if (arguments.rerun())
        return wildcards << QStringLiteral("importer_session_*");
    if (!arguments.session.isEmpty())
        wildcards << QStringLiteral("exporter_session_*");

    QSet<QString> named;
    for (const QFileInfo &file : QDir(pluginFolder).entryInfoList({QStringLiteral("importer_*")}, QDir::Files)) {
        const QStringList parts = file.completeBaseName().split(QLatin1Char('_'));
        if (parts.size() > 2)
            named.insert(parts.at(1).toLower());
    }
    const QSet<QString> suffixes = runplugins::inputSuffixes(arguments.inputs);
    for (const QString &suffix : suffixes)
        if (!named.contains(suffix))
            return wildcards << QStringLiteral("importer_*");
    for (const QString &suffix : suffixes)
        wildcards << QStringLiteral("importer_%1_*").arg(suffix);
    return wildcards;
}
