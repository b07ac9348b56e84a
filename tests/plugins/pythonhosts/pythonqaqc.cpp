#include "plugins/qaqcmodule.h"
#include "treeplugin.h"

// Python host for QA/QC modules. It runs no script: it only keeps the properties it is given.
class PythonQAQCHost : public QAQCModule, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    PythonQAQCHost() : PluginInterface(treeMetaData(MireloPlugin::QAQC, "PythonQAQC"))
    {
        setProperty("task_title", QStringLiteral("PythonQAQC"));
    }

    QObject *newInstance() override { return new PythonQAQCHost; }
    QWidget *settingsWidget() override { return nullptr; }
    QString name() override { return m_metaData.name; }

public Q_SLOTS:
    void updateReport() override {}
    void run() override {}
};

#include "pythonqaqc.moc"
