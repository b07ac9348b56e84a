/*
 * An importer that claims no file: its format check fails, its extension list is empty, and an
 * import ends at once with finished().
 */
#include "plugins/abstractimporter.h"
#include "treeplugin.h"

// Python host for importers. It runs no script: it only keeps the properties it is given.
class PythonImporterHost : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    PythonImporterHost()
        : AbstractImporter(QString()), PluginInterface(treeMetaData(MireloPlugin::Importer, "PythonImporter"))
    {
        setProperty("task_title", QStringLiteral("PythonImporter"));
    }

    // Properties set on this object are not carried over to the new one.
    QObject *newInstance() override { return new PythonImporterHost; }
    // The result doesn't depend on fileName(), so no file is accepted here.
    bool correctFormat() override { return false; }
    QString fileExtensions() override { return QString(); }

public Q_SLOTS:
    void importData(bool addToSession = true) override
    {
        Q_UNUSED(addToSession)
        emit finished();
    }
};

#include "pythonimporter.moc"
