#pragma once

#include "plugins/mireloplugin.h"
#include "resulttableexporter.h"

using MireloPlugin::PluginInterface;

// The result tables as the worksheets of one workbook; the time series stacked on one sheet.
class ExcelExporter : public ResultTableExporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    ExcelExporter();

    QObject *newInstance() override;

protected:
    bool write(const ExportBundle &bundle, QString &error) override;
};
