#pragma once

#include "plugins/mireloplugin.h"
#include "resulttableexporter.h"

#include <QString>

using MireloPlugin::PluginInterface;

// The result tables as comma-separated files named after the chosen name: name_results.csv,
// name_groupstats.csv, ..., and the time series one file per selection in the folder name_timeseries.
// Non-finite numbers are written as NaN, Inf and -Inf.
class TextExporter : public ResultTableExporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    TextExporter();

    QObject *newInstance() override;

    // The chosen name without a ".csv" ending (any case), to which the tables' keys are appended.
    static QString baseName(const QString &fileName);
    // A file name for a selection's label: characters that are not letters, digits, blanks, dots,
    // hyphens or underscores become "_".
    static QString safeFileName(const QString &label);

protected:
    bool write(const ExportBundle &bundle, QString &error) override;
};
