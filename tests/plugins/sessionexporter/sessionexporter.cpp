#include "abstractexporter.h"
#include "treeplugin.h"

#include <QSaveFile>

// The tree's session writer: it keeps the writer's contract (one task, progress and messages,
// one finished, also after a failure) and writes a small marker file in place of a session.
class SessionExporter : public AbstractExporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    SessionExporter() : PluginInterface(treeMetaData(MireloPlugin::Exporter, "HDFSessionExporter"))
    {
        setProperty("task_title", QStringLiteral("HDF Session Exporter"));
    }

    QObject *newInstance() override { return new SessionExporter; }

public Q_SLOTS:
    void exportData() override
    {
        emit task(QStringLiteral("HDF Session Exporter"));
        emit progress(0);
        QSaveFile file(fileName());
        const bool written = file.open(QIODevice::WriteOnly) && file.write("mirelo session\n") > 0 && file.commit();
        emit message(written ? QStringLiteral("Session saved") : QStringLiteral("Couldn't save session"));
        emit progress(100);
        emit finished();
    }
};

#include "sessionexporter.moc"
