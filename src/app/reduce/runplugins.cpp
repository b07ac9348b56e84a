/*
 * Narrows down the plugins a run needs, in two stages. wildcards() chooses by file name, from the
 * suffixes of the output and the inputs; contentTest() gives a function that judges an importer's
 * metadata against the first lines of the input files. Both treat a folder as the files directly
 * inside it, and both have a short way out for a re-run, which imports no inputs.
 */
#include "reduce/runplugins.h"

#include "plugins/importerprobe.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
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

// The first lines of the input files, each read once for all the importers' probes.
struct InputHeads
{
    struct Head
    {
        QByteArray text;
        int lines = 0;
        bool complete = false;
    };
    QStringList files;
    QHash<QString, Head> heads;

    bool mayRead(const ImporterProbe &probe, const QString &file)
    {
        return probe.mayReadFile(file, [this, &file](int lines, bool *complete) {
            Head &head = heads[file];
            // Read again only when a probe wants more lines than are kept. After a probe of 50
            // lines, one of 20 gets the same text, so a probe may see more lines than it asked
            // for.
            if (head.lines < lines) {
                head.text = ImporterProbe::head(file, lines, &head.complete);
                head.lines = lines;
            }
            *complete = head.complete;
            return head.text;
        });
    }
};

} // namespace runplugins

QStringList RunPlugins::wildcards(const ReduceArguments &arguments, const QString &pluginFolder)
{
    QStringList wildcards{QStringLiteral("exporter_results_") + QFileInfo(arguments.out).suffix().toLower()};
    if (arguments.rerun())
        return wildcards << QStringLiteral("importer_session_*");
    if (!arguments.session.isEmpty())
        wildcards << QStringLiteral("exporter_session_*");

    // The middle part of a plugin's name is its suffix: importer_csv_x.so counts for "csv", while
    // importer_x.so has only two parts and is passed over.
    QSet<QString> named;
    for (const QFileInfo &file : QDir(pluginFolder).entryInfoList({QStringLiteral("importer_*")}, QDir::Files)) {
        const QStringList parts = file.completeBaseName().split(QLatin1Char('_'));
        if (parts.size() > 2)
            named.insert(parts.at(1).toLower());
    }
    const QSet<QString> suffixes = runplugins::inputSuffixes(arguments.inputs);
    // One suffix without an importer of its own is enough to ask for all importers, since any of
    // them might read that file.
    for (const QString &suffix : suffixes)
        if (!named.contains(suffix))
            return wildcards << QStringLiteral("importer_*");
    for (const QString &suffix : suffixes)
        wildcards << QStringLiteral("importer_%1_*").arg(suffix);
    return wildcards;
}

std::function<bool(const QJsonObject &)> RunPlugins::contentTest(const ReduceArguments &arguments)
{
    // An empty function, which the caller has to test for before calling it.
    if (arguments.rerun())
        return {};
    // Shared, because the returned function outlives this call and its copies should use the same
    // cache.
    const auto heads = std::make_shared<runplugins::InputHeads>();
    heads->files = runplugins::inputFiles(arguments.inputs);
    return [heads](const QJsonObject &metaData) {
        const ImporterProbe probe = ImporterProbe::fromMetaData(metaData);
        // An importer without a valid probe is kept, as nothing speaks against it; one with a
        // probe needs at least one input file it may read.
        return !probe.valid() || std::any_of(heads->files.cbegin(), heads->files.cend(),
                                             [&](const QString &file) { return heads->mayRead(probe, file); });
    };
}
