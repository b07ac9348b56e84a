#include "plugins/abstractimporter.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "treeplugin.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QThread>
#include <QUuid>

TREE_ALIVE_COUNTER

// The tree's reader of saved sessions. It reads a small JSON file in place of the session format and
// restores what the session manager relies on: id, scheme settings, view and QA/QC state, notes and
// the incoming reference-material data. Like a real one it holds the HDF5 lock while it opens the
// file and calls its own format test, which takes the lock again.
//
// Fixture switches (settings group "SessionFixture"): "readerYieldsNothing" makes the plug-in give
// no object, "readerSleepMs" makes the import wait after it emptied the data manager.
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

    QObject *newInstance() override
    {
        if (QSettings().value(QStringLiteral("SessionFixture/readerYieldsNothing"), false).toBool())
            return nullptr;
        return new SessionImporter;
    }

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
        setProperty("task_not_animated", true);
        QJsonObject root;
        QString failure;
        {
            std::lock_guard<std::recursive_mutex> hdf(s_hdfMutex);
            emit task(QStringLiteral("HDF Session Importer"));
            setProperty("formatAccepted", correctFormat());
            failure = readRoot(&root);
        }
        if (!failure.isEmpty()) {
            qDebug().noquote() << QStringLiteral("Couldn't open session: %1, %2").arg(fileName(), failure);
            emit finished();
            return;
        }

        SessionManager &session = Session();
        emit progress(0.0);
        emit message(QStringLiteral("Clearing old data..."));
        session.data()->reset();
        const int sleepMs = QSettings().value(QStringLiteral("SessionFixture/readerSleepMs"), 0).toInt();
        if (sleepMs > 0)
            QThread::msleep(static_cast<unsigned long>(sleepMs));

        emit progress(20.0);
        emit message(QStringLiteral("Session details..."));
        session.setUuid(QUuid(root.value(QStringLiteral("Uuid")).toString()));
        const QJsonObject schemes = root.value(QStringLiteral("DRS Settings")).toObject();
        for (auto it = schemes.begin(); it != schemes.end(); ++it)
            session.setDRSSettings(it.key(), it.value().toObject().toVariantMap());
        session.setTimeSeriesState(root.value(QStringLiteral("TimeSeries State")).toObject().toVariantMap());
        session.setQAQCState(root.value(QStringLiteral("QAQC State")).toArray().toVariantList());
        session.setNotes(root.value(QStringLiteral("Notes")).toString());
        emit session.notesRestored();

        emit progress(60.0);
        emit message(QStringLiteral("Reference materials..."));
        if (root.contains(QStringLiteral("RM Data"))) {
            const QJsonDocument materials =
                QJsonDocument::fromJson(root.value(QStringLiteral("RM Data")).toString().toUtf8());
            session.setProperty("IncomingSessionRMData", materials.object().toVariantMap());
        } else {
            qDebug() << "Couldn't get session RM data";
        }

        emit progress(100.0);
        emit message(QStringLiteral("Session Import Complete"));
        emit finished();
    }

private:
    // The file's JSON object, or the reason it cannot be read.
    QString readRoot(QJsonObject *root)
    {
        QFile file(fileName());
        if (!file.open(QIODevice::ReadOnly))
            return file.errorString();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError)
            return error.errorString();
        if (!document.isObject())
            return QStringLiteral("not a session object");
        *root = document.object();
        return QString();
    }

    AliveToken m_alive;
};

#include "sessionimporter.moc"
