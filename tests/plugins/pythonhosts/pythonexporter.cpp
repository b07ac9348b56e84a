#include "plugins/abstractexporter.h"
#include "treeplugin.h"

// Python host for exporters. It runs no script: it only keeps the properties it is given.
class PythonExporterHost : public AbstractExporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    PythonExporterHost() : PluginInterface(treeMetaData(MireloPlugin::Exporter, "PythonExporter"))
    {
        setProperty("task_title", QStringLiteral("PythonExporter"));
    }

    QObject *newInstance() override { return new PythonExporterHost; }

public Q_SLOTS:
    void exportData() override { emit finished(); }
};

#include "pythonexporter.moc"
