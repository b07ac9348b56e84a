/*
 * Loads a session file on a worker and settles the result afterwards through a completion given to
 * the application object. openSessionFile turns away overlapping requests, then starts
 * readSession, which drives the reader and reports an Outcome. finishOpening ends the session's
 * external operation, lifts the block on new requests and sets or clears the session's file name
 * by that Outcome. The worker and the completion share the Outcome and the operation number
 * through shared pointers, as openSessionFile has returned by then.
 */
#include "import/sessionopening.h"

#include "async/guardedrun.h"
#include "base/shellsettings.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "session/sessionioevents.h"
#include "session/sessionmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

const int s_maxRecentSessions = 8;

// True from the accepted request until finishOpening, so a second request is ignored for the whole
// of that span.
std::atomic<bool> s_opening{false};

// NoReader means nothing was read, so the session keeps its file name; Failed clears the name and
// Read sets it to the opened path.
enum class Outcome { NoReader, Failed, Read };

// Reads the session on the worker.
Outcome readSession(const QString &path)
{
    qDebug() << "Started in thread" << QThread::currentThread();
    SessionManager &session = Session();
    emit session.beginSessionImport();

    AbstractImporter *reader = nullptr;
    try {
        reader = Plugins().sessionImporter();
    } catch (const std::exception &error) {
        MiLog().error(QString::fromUtf8(error.what()), QDateTime::currentDateTime());
        return Outcome::NoReader;
    }
    if (!reader) {
        MiLog().error(QStringLiteral("Could not make the session plug-in HDFSessionImporter."),
                      QDateTime::currentDateTime());
        return Outcome::NoReader;
    }
    // The worker has no event loop: the reader is released on the session's thread, queued behind
    // its own queued reports (a deferred delete may be flushed before them), so that its last
    // progress reaches the task list before the task goes.
    std::unique_ptr<AbstractImporter, void (*)(AbstractImporter *)> owner(reader, [](AbstractImporter *r) {
        r->moveToThread(Session().thread());
        QMetaObject::invokeMethod(
            &Session(), [r] { delete r; }, Qt::QueuedConnection);
    });
    // Shared with the slot because the reader, and so the connection, can outlive this function.
    // The connection names no receiver, so the slot runs in the thread that emits the error.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(reader, &AbstractImporter::importError, [failed] { failed->store(true); });
    // Queued to the session's thread: they hold a guard, not the bare pointer.
    const QPointer<AbstractImporter> guard(reader);
    QObject::connect(reader, &AbstractImporter::task, &session, [guard] {
        if (guard)
            Session().registerTask(guard.data());
    });
    QObject::connect(reader, &AbstractImporter::message, &session, [guard](const QString &text) {
        if (guard)
            Session().updateTaskMessage(text, guard.data());
    });
    QObject::connect(reader, &AbstractImporter::progress, &session, [guard](double value) {
        if (guard)
            Session().updateTaskProgress(value, guard.data());
    });

    reader->setFileName(path);
    reader->importData(true);
    // Queues the reader's deletion on the session's thread; reader must not be used below this
    // line.
    owner.reset();
    if (failed->load())
        return Outcome::Failed;

    QSettings *settings = Settings::instance();
    Settings::setRecentSessions(settings, recentSessionsAfterOpening(Settings::RecentSessions(settings), path));
    return Outcome::Read;
}

void finishOpening(const QString &path, quint64 operation, Outcome outcome, std::exception_ptr error)
{
    qDebug() << "Ended in thread" << QThread::currentThread();
    if (error)
        MiLog().errorWithOrigin(QStringLiteral("Couldn't open session: %1, %2").arg(path, async::describe(error)),
                                MI_ORIGIN);
    SessionManager &session = Session();
    session.endExternalIo(operation);
    s_opening.store(false);
    emit session.finishedSessionImport();
    // An exception overrides whatever the worker stored.
    if (error)
        outcome = Outcome::Failed;
    if (outcome == Outcome::Read) {
        session.setSessionFileName(path);
    } else if (outcome == Outcome::Failed) {
        // What the reader left is not the file: Save must not write it there.
        session.setSessionFileName(QString());
        emit session.sessionFileNameChanged(QStringLiteral("Unsaved"));
        emit session.events()->openFailed(path);
    }
}

} // namespace

// With entries "a;A" and "b;B", opening b gives "b;B", "a;A", and the entry keeps its own text
// after the semicolon. A new path put before 8 entries makes 9, so the last one is dropped.
QStringList recentSessionsAfterOpening(const QStringList &entries, const QString &path)
{
    QStringList result = entries;
    for (const QString &entry : entries) {
        if (entry.split(QLatin1Char(';')).first() != path)
            continue;
        // Takes out repeats of the same entry too. The loop walks entries, so changing result does
        // not disturb it.
        result.removeAll(entry);
        result.prepend(entry);
        return result;
    }
    result.prepend(path + QLatin1Char(';') + QFileInfo(path).fileName());
    while (result.size() > s_maxRecentSessions)
        result.removeLast();
    return result;
}

void openSessionFile(const QString &path)
{
    SessionManager &session = Session();
    if (s_opening.load() || session.ioInProgress()) {
        qDebug() << "Session load or save in progress; request ignored";
        return;
    }
    s_opening.store(true);
    Settings::setLastOpenSessionPath(Settings::instance(), QFileInfo(path).absolutePath());

    // Written by the worker before its future finishes, read by the completion after.
    auto outcome = std::make_shared<Outcome>(Outcome::Failed);
    // The completion is built before beginExternalIo returns the number, so it holds this shared
    // slot and reads it when it runs.
    auto operation = std::make_shared<quint64>(0);
    *operation = session.beginExternalIo([&] {
        return async::runThen(
            [path, outcome] { *outcome = readSession(path); }, QCoreApplication::instance(),
            [path, outcome, operation](std::exception_ptr error) { finishOpening(path, *operation, *outcome, error); });
    });
}
