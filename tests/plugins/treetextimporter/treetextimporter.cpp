#include "plugins/abstractimporter.h"
#include "treeplugin.h"

TREE_ALIVE_COUNTER

// Importer of the test tree that reads ".csv" files.
class TreeTextImporter : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    TreeTextImporter()
        : AbstractImporter(QStringLiteral("TreeText")),
          PluginInterface(treeMetaData(MireloPlugin::Importer, "TreeTextImporter"))
    {
        setProperty("task_title", QStringLiteral("TreeTextImporter"));
    }

    QObject *newInstance() override { return new TreeTextImporter; }
    bool correctFormat() override { return fileName().endsWith(QStringLiteral(".csv")); }
    QString fileExtensions() override { return QStringLiteral(".csv"); }

public Q_SLOTS:
    void importData(bool addToSession = true) override
    {
        Q_UNUSED(addToSession)
        emit finished();
    }

private:
    AliveToken m_alive;
};

#include "treetextimporter.moc"
