/*
 * Supplies a data reduction scheme that calculates nothing: a run consists of the finished signal
 * alone. Both settings widgets are null, so a caller must cope with a scheme that has no settings
 * page.
 */
#include "datareductionscheme/datareductionscheme.h"
#include "treeplugin.h"

// Data reduction scheme of the test tree.
class TreeScheme : public DataReductionScheme, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    TreeScheme()
        : DataReductionScheme(QStringLiteral("TreeScheme")),
          PluginInterface(treeMetaData(MireloPlugin::DRS, "TreeScheme"))
    {
        setProperty("task_title", QStringLiteral("Tree scheme"));
    }

    QObject *newInstance() override { return new TreeScheme; }
    QWidget *settingsWidget() override { return nullptr; }
    QWidget *PTsettingsWidget() override { return nullptr; }

public Q_SLOTS:
    // Emitted before runDRS returns, so directly connected slots run inside this call.
    void runDRS() override { emit finished(); }
};

#include "treescheme.moc"
