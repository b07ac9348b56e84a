/*
 * Supplies an exporter that writes no file and reports the end of the export straight away. Each
 * object holds a token that raises the library's live count while it exists.
 */
#include "plugins/abstractexporter.h"
#include "treeplugin.h"

// Must precede the class, which uses the AliveToken type defined by this macro.
TREE_ALIVE_COUNTER

// Result-table exporter of the test tree.
class TreeTableExporter : public AbstractExporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    TreeTableExporter() : PluginInterface(treeMetaData(MireloPlugin::Exporter, "TreeTableExporter"))
    {
        setProperty("task_title", QStringLiteral("TreeTableExporter"));
    }

    QObject *newInstance() override { return new TreeTableExporter; }

public Q_SLOTS:
    void exportData() override { emit finished(); }

private:
    AliveToken m_alive;
};

#include "treetableexporter.moc"
