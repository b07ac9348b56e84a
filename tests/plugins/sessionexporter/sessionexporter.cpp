#include "plugins/abstractexporter.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "treeplugin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QThread>

#include <stdexcept>

TREE_ALIVE_COUNTER

// The tree's session writer: it keeps the writer's contract (one task, progress and messages,
// one finished, also after a failure) and writes a small JSON marker in place of a session: the
// session id, the notes and the group names it read from the session at the end of its work.
//
// Fixture switches (settings group "SessionFixture"): "writerYieldsNothing" makes the plug-in give
// no object, "writerSleepMs" makes the export wait before it reads the session, "writerThrows"
// makes it throw instead of writing.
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

    QObject *newInstance() override
    {
        if (QSettings().value(QStringLiteral("SessionFixture/writerYieldsNothing"), false).toBool())
            return nullptr;
        return new SessionExporter;
    }

public Q_SLOTS:
    void exportData() override
    {
        emit task(QStringLiteral("HDF Session Exporter"));
        emit progress(0);
        const QSettings settings;
        const int sleepMs = settings.value(QStringLiteral("SessionFixture/writerSleepMs"), 0).toInt();
        if (sleepMs > 0)
            QThread::msleep(static_cast<unsigned long>(sleepMs));
        if (settings.value(QStringLiteral("SessionFixture/writerThrows"), false).toBool())
            throw std::runtime_error("the session writer was told to fail");
        emit progress(50);

        SessionManager &session = Session();
        QJsonArray groups;
        for (const QSharedPointer<SelectionGroup> &group : session.data()->selectionGroups())
            groups.append(group->name());
        const QJsonObject marker{{QStringLiteral("Uuid"), session.uuid().toString()},
                                 {QStringLiteral("Notes"), session.notes()},
                                 {QStringLiteral("Groups"), groups},
                                 {QStringLiteral("Complete"), true}};
        QSaveFile file(fileName());
        const bool written =
            file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(marker).toJson()) > 0 && file.commit();
        emit message(written ? QStringLiteral("Session saved") : QStringLiteral("Couldn't save session"));
        emit progress(100);
        emit finished();
    }

private:
    AliveToken m_alive;
};

#include "sessionexporter.moc"
