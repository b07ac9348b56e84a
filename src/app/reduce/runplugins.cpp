#include "reduce/runplugins.h"

#include "plugins/importerprobe.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <memory>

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

// The input files, a folder's files one level down.
QStringList inputFiles(const QStringList &inputs)
{
    QStringList files;
    for (const QString &input : inputs) {
        const QFileInfo info(input);
        if (!info.isDir()) {
            files << info.absoluteFilePath();
            continue;
        }
        for (const QFileInfo &entry : QDir(input).entryInfoList(QDir::Files, QDir::Name))
            files << entry.absoluteFilePath();
    }
    return files;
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

std::function<bool(const QJsonObject &)> RunPlugins::contentTest(const ReduceArguments &arguments)
{
    if (arguments.rerun())
        return {};
    const auto files = std::make_shared<const QStringList>(runplugins::inputFiles(arguments.inputs));
    return [files](const QJsonObject &metaData) {
        const ImporterProbe probe = ImporterProbe::fromMetaData(metaData);
        return !probe.valid() || std::any_of(files->cbegin(), files->cend(),
                                             [&probe](const QString &file) { return probe.mayReadFile(file); });
    };
}
