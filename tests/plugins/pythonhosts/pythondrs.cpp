#include "datareductionscheme/datareductionscheme.h"
#include "treeplugin.h"

// Python host for data reduction schemes. It runs no script: it only keeps the properties it is given.
class PythonDRSHost : public DataReductionScheme, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    PythonDRSHost()
        : DataReductionScheme(QStringLiteral("PythonDRS")),
          PluginInterface(treeMetaData(MireloPlugin::DRS, "PythonDRS"))
    {
        setProperty("task_title", QStringLiteral("PythonDRS"));
    }

    QObject *newInstance() override { return new PythonDRSHost; }
    QWidget *settingsWidget() override { return nullptr; }
    QWidget *PTsettingsWidget() override { return nullptr; }

public Q_SLOTS:
    void runDRS() override { emit finished(); }
};

#include "pythondrs.moc"
