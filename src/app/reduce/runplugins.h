#pragma once

#include "reduce/reducearguments.h"

#include <QString>
#include <QStringList>

// The plug-in files a run needs, by their names (kind_reads_family): the importers named for the
// suffixes of its input files (every importer when one of them names none), the session reader or
// writer when it reads or writes a session, the result exporter of the output's suffix.
class RunPlugins
{
public:
    // Wildcards of file names without suffix for the plug-ins in pluginFolder.
    static QStringList wildcards(const ReduceArguments &arguments, const QString &pluginFolder);
};
