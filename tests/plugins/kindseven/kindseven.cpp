#include "plugins/uiplugin.h"
#include "treeplugin.h"

// A plug-in that declares a kind the system does not know.
class KindSeven : public UIPlugin, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    KindSeven() : PluginInterface(treeMetaData(7, "KindSeven"))
    {
        setProperty("task_title", QStringLiteral("KindSeven"));
    }

    QObject *newInstance() override { return new KindSeven; }
};

#include "kindseven.moc"
