/*
 * Supplies a user interface plug-in that adds nothing to its base class but metadata, a task title
 * and a way to make further instances of itself.
 */
#include "plugins/uiplugin.h"
#include "treeplugin.h"

// Interface plug-in of the test tree.
class TreePanel : public UIPlugin, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    TreePanel() : PluginInterface(treeMetaData(MireloPlugin::UI, "TreePanel"))
    {
        setProperty("task_title", QStringLiteral("TreePanel"));
    }

    QObject *newInstance() override { return new TreePanel; }
};

#include "treepanel.moc"
