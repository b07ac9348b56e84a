#include "plugins/abstractimporter.h"
#include "treeplugin.h"

#include <QSettings>

TREE_ALIVE_COUNTER

// Importer of the test tree that reads ".pxp" files. It reads nothing and finishes at once; with
// "SessionFixture/legacyYieldsNothing" set the plug-in gives no object.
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

    QObject *newInstance() override
    {
        if (QSettings().value(QStringLiteral("SessionFixture/legacyYieldsNothing"), false).toBool())
            return nullptr;
        return new Mirelo3Importer;
    }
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
