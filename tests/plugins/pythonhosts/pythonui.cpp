#include "plugins/uiplugin.h"
#include "treeplugin.h"

// Python host for interface plug-ins. It runs no script: it only keeps the properties it is given.
class PythonUIHost : public UIPlugin, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    PythonUIHost() : PluginInterface(treeMetaData(MireloPlugin::UI, "PythonUI"))
    {
        setProperty("task_title", QStringLiteral("PythonUI"));
    }

    QObject *newInstance() override { return new PythonUIHost; }
};

#include "pythonui.moc"
