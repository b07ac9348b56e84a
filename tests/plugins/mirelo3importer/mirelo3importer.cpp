#include "abstractimporter.h"
#include "treeplugin.h"

TREE_ALIVE_COUNTER

// Importer of the test tree that reads ".pxp" files.
class Mirelo3Importer : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    Mirelo3Importer()
        : AbstractImporter(QStringLiteral("Mirelo3")),
          PluginInterface(treeMetaData(MireloPlugin::Importer, "Mirelo 3 Importer"))
    {
        setProperty("task_title", QStringLiteral("Mirelo 3 Importer"));
    }

    QObject *newInstance() override { return new Mirelo3Importer; }
    bool correctFormat() override { return fileName().endsWith(QStringLiteral(".pxp")); }
    QString fileExtensions() override { return QStringLiteral(".pxp"); }

public Q_SLOTS:
    void importData(bool addToSession = true) override
    {
        Q_UNUSED(addToSession)
        emit finished();
    }

private:
    AliveToken m_alive;
};

#include "mirelo3importer.moc"
