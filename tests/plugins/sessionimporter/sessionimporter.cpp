#include "abstractimporter.h"
#include "treeplugin.h"

// The tree's reader of saved sessions. Like a real one it holds the HDF5 lock through the import
// and calls its own format test, which takes the lock again.
class SessionImporter : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    SessionImporter()
        : AbstractImporter(QString()), PluginInterface(treeMetaData(MireloPlugin::Importer, "HDFSessionImporter"))
    {
        setProperty("task_title", QStringLiteral("HDF Session Importer"));
    }

    QObject *newInstance() override { return new SessionImporter; }

    bool correctFormat() override
    {
        std::lock_guard<std::recursive_mutex> hdf(s_hdfMutex);
        return fileName().endsWith(QStringLiteral(".h5")) || fileName().endsWith(QStringLiteral(".mi4"));
    }

    QString fileExtensions() override { return QStringLiteral(".h5;.mi4"); }

public Q_SLOTS:
    void importData(bool addToSession = true) override
    {
        Q_UNUSED(addToSession)
        {
            std::lock_guard<std::recursive_mutex> hdf(s_hdfMutex);
            emit task(QStringLiteral("HDF Session Importer"));
            setProperty("formatAccepted", correctFormat());
        }
        emit finished();
    }
};

#include "sessionimporter.moc"
