#pragma once

#include "reduce/reducearguments.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// The plug-in files a run needs, by their names (kind_reads_family): the importers named for the
// suffixes of its input files (every importer when one of them names none), the session reader or
// writer when it reads or writes a session, the result exporter of the output's suffix.
class RunPlugins
{
public:
    // Wildcards of file names without suffix for the plug-ins in pluginFolder.
    static QStringList wildcards(const ReduceArguments &arguments, const QString &pluginFolder);
    // The test of a plug-in's metadata for discovery: false for an importer whose declared probe none
    // of the input files (a folder's files, one level) passes, so it is never loaded; true for every
    // other plug-in. None for a re-run of a session.
    static std::function<bool(const QJsonObject &metaData)> contentTest(const ReduceArguments &arguments);
};
