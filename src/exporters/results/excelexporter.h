#pragma once

#include "plugins/mireloplugin.h"
#include "resulttableexporter.h"

using MireloPlugin::PluginInterface;

// The result table as a workbook of one worksheet.
class ExcelExporter : public ResultTableExporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    ExcelExporter();

    QObject *newInstance() override;

protected:
    std::unique_ptr<DataWriter> newWriter(const QString &fileName) const override;
};
