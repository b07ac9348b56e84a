/*
 * Supplies an importer that accepts a file by its name alone and ends the import at once, without
 * opening it or announcing data. A counter token in each object lets tests see how many are alive.
 */
#include "plugins/abstractimporter.h"
#include "treeplugin.h"

TREE_ALIVE_COUNTER

// Importer of the test tree that reads ".csv" files.
class TreeCsvImporter : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    TreeCsvImporter()
        : AbstractImporter(QStringLiteral("TreeCsv")),
          PluginInterface(treeMetaData(MireloPlugin::Importer, "TreeCsvImporter"))
    {
        setProperty("task_title", QStringLiteral("TreeCsvImporter"));
    }

    QObject *newInstance() override { return new TreeCsvImporter; }
    bool correctFormat() override { return fileName().endsWith(QStringLiteral(".csv")); }
    QString fileExtensions() override { return QStringLiteral(".csv"); }

public Q_SLOTS:
    void importData(bool addToSession = true) override
    {
        // finished is the sole signal sent here, so a caller waiting for the end of the import is
        // released.
        Q_UNUSED(addToSession)
        emit finished();
    }

private:
    AliveToken m_alive;
};

#include "treecsvimporter.moc"
