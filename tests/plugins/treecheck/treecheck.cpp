/*
 * Supplies a QA/QC plug-in that does no checking: running it and updating its report have empty
 * bodies, and it offers no settings widget.
 */
#include "plugins/qaqcmodule.h"
#include "treeplugin.h"

// QA/QC module of the test tree.
class TreeCheck : public QAQCModule, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    TreeCheck() : PluginInterface(treeMetaData(MireloPlugin::QAQC, "TreeCheck"))
    {
        setProperty("task_title", QStringLiteral("Tree check"));
    }

    QObject *newInstance() override { return new TreeCheck; }
    QWidget *settingsWidget() override { return nullptr; }
    // Gives back the name that the constructor put into the metadata, here TreeCheck.
    QString name() override { return m_metaData.name; }

public Q_SLOTS:
    void updateReport() override {}
    void run() override {}
};

#include "treecheck.moc"
