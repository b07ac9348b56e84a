/*
 * Writes no output: the plug-in reports the Exporter kind in its metadata and ends an export at
 * once with finished().
 */
#include "plugins/abstractexporter.h"
#include "treeplugin.h"

TREE_ALIVE_COUNTER

// An exporter in a file whose name begins with "IMPORTER".
class MisfiledExporter : public AbstractExporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    MisfiledExporter() : PluginInterface(treeMetaData(MireloPlugin::Exporter, "MisfiledExporter"))
    {
        setProperty("task_title", QStringLiteral("MisfiledExporter"));
    }

    QObject *newInstance() override { return new MisfiledExporter; }

public Q_SLOTS:
    // finished() is emitted before this call returns, so a receiver must be connected beforehand.
    void exportData() override { emit finished(); }

private:
    AliveToken m_alive;
};

#include "misfiledexporter.moc"
