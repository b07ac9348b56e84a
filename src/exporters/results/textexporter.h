#pragma once

#include "plugins/mireloplugin.h"
#include "resulttableexporter.h"

using MireloPlugin::PluginInterface;

// The result table as comma-separated text.
class TextExporter : public ResultTableExporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    TextExporter();

    QObject *newInstance() override;

protected:
    std::unique_ptr<DataWriter> newWriter(const QString &fileName) const override;
};
