#include "window/sessionautosave.h"

#include "base/autosavesettings.h"
#include "log/log.h"
#include "plugins/abstractexporter.h"
#include "plugins/pluginmanager.h"
#include "session/sessionmanager.h"
#include "window/recoverylock.h"
#include "window/recoverystore.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QtConcurrent>

#include <atomic>
#include <exception>

namespace {

// The autosaves that have not ended, on the application's thread; never destroyed, so that a window
// deleted late in the process's end still finds it.
QList<SessionAutosave *> &liveAutosaves()
{
    static auto *autosaves = new QList<SessionAutosave *>;
    return *autosaves;
}

std::atomic<int> s_firstCopyDelayMs{30000};

} // namespace

SessionAutosave::SessionAutosave(std::function<bool()> busy, QObject *parent)
    : QObject(parent), m_busy(std::move(busy)), m_folder(Settings::RecoveryFolder(Settings::instance()))
{
    connect(&m_timer, &QTimer::timeout, this, &SessionAutosave::onTick);
    connect(&m_watcher, &QFutureWatcher<QString>::finished, this, &SessionAutosave::onWritten);
    // An opened session has another id: its lock is taken at once, so that no other start offers its copy.
    connect(&Session(), &SessionManager::finishedSessionImport, this, &SessionAutosave::followSessionId);
    connect(&Session(), &SessionManager::endSessionReset, this, &SessionAutosave::followSessionId);
    // The preferences saved: a new interval applies from now.
    connect(&Session(), &SessionManager::settingsChanged, this, &SessionAutosave::restartTimer);
    // Queued: the manager marks the session saved right after it reports the end of the write.
    connect(&Session(), &SessionManager::finishedSessionExport, this, &SessionAutosave::onSaved, Qt::QueuedConnection);
    followSessionId();
    restartTimer();
    liveAutosaves().append(this);
}

SessionAutosave::~SessionAutosave()
{
    endNormally();
}

void SessionAutosave::endNormally()
{
    // The window's session is over: the next session's window follows and locks its id.
    m_ended = true;
    liveAutosaves().removeAll(this);
    disconnect(&Session(), nullptr, this, nullptr);
    m_timer.stop();
    if (m_watcher.isRunning()) {
        m_watcher.waitForFinished();
        onWritten();
    }
    removeCopy();
    releaseLock();
}

bool SessionAutosave::writeBeforeEnd()
{
    if (m_ended)
        return false;
    m_timer.stop();
    if (m_watcher.isRunning()) {
        m_watcher.waitForFinished();
        onWritten();
    }
    if (!writeNow())
        return false;
    m_watcher.waitForFinished();
    onWritten();
    return m_lastWritten;
}

void SessionAutosave::writeEveryCopyBeforeEnd()
{
    const QList<SessionAutosave *> autosaves = liveAutosaves();
    for (SessionAutosave *autosave : autosaves)
        autosave->writeBeforeEnd();
}

void SessionAutosave::releaseLock()
{
    if (!m_lock)
        return;
    m_lock->removeFile();
    m_lock.reset();
}

int SessionAutosave::firstCopyDelayMs()
{
    return s_firstCopyDelayMs.load();
}

void SessionAutosave::setFirstCopyDelayMs(int milliseconds)
{
    s_firstCopyDelayMs = milliseconds;
}

int SessionAutosave::msToNextCheck() const
{
    return m_timer.isActive() ? m_timer.remainingTime() : -1;
}

void SessionAutosave::restartTimer()
{
    const double minutes = Settings::AutosaveMinutes(Settings::instance());
    if (!(minutes > 0)) {
        m_timer.stop();
        return;
    }
    double interval = qBound(100.0, minutes * 60000.0, 86400000.0);
    // Until the first copy, the session is looked at often: a crash soon after the first change
    // loses at most that long.
    if (!m_copySinceSave)
        interval = qMin(interval, double(qMax(100, firstCopyDelayMs())));
    m_timer.start(int(interval));
}

bool SessionAutosave::isWriting() const
{
    return m_watcher.isRunning();
}

void SessionAutosave::followSessionId()
{
    const QUuid id = Session().uuid();
    if (id == m_id && m_lock)
        return;
    // The earlier session is gone (closed or replaced by the user): so is its copy.
    if (m_lock && !m_watcher.isRunning())
        removeCopy();
    releaseLock();
    m_id = id;
    if (m_copySinceSave) {
        m_copySinceSave = false;
        restartTimer();
    }
    if (!QDir().mkpath(m_folder))
        return;
    m_lock = std::make_unique<RecoveryLock>(RecoveryStore(m_folder).lockPath(id));
    if (!m_lock->tryLock())
        m_lock.reset();
    else
        m_lock->nameHolder();
}

void SessionAutosave::onTick()
{
    restartTimer();
    SessionManager &session = Session();
    if (!session.sessionModified()) {
        // Saved since the last copy: the file holds everything.
        removeCopy();
        if (m_copySinceSave) {
            m_copySinceSave = false;
            restartTimer();
        }
        return;
    }
    writeNow();
}

bool SessionAutosave::writeNow()
{
    SessionManager &session = Session();
    if (m_ended || m_watcher.isRunning() || !session.sessionModified() || session.ioInProgress() ||
        (m_busy && m_busy()))
        return false;
    followSessionId();
    if (!m_lock)
        return false;
    AbstractExporter *writer = nullptr;
    try {
        writer = Plugins().sessionExporter();
    } catch (const std::exception &error) {
        MiLog().warning(QStringLiteral("No recovery copy: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
    if (!writer)
        return false;
    // The program's state is taken here, on the session's thread; the writer reads the session on a worker.
    session.collectStates();
    m_writer = writer;
    m_writingId = m_id;
    m_writingSource = session.sessionFileName();
    const QString path = RecoveryStore(m_folder).sessionPath(m_id);
    writer->setFileName(path);
    QFuture<QString> work;
    m_operation = session.beginExternalIo([&] {
        work = QtConcurrent::run([writer]() -> QString {
            try {
                writer->exportData();
            } catch (const std::exception &error) {
                return QString::fromUtf8(error.what());
            } catch (...) {
                return QStringLiteral("unknown error");
            }
            return QString();
        });
        return QFuture<void>(work);
    });
    m_watcher.setFuture(work);
    return true;
}

void SessionAutosave::onWritten()
{
    if (!m_writer)
        return;
    m_lastWritten = false;
    Session().endExternalIo(m_operation);
    const QString error = m_watcher.result();
    delete m_writer;
    m_writer = nullptr;
    const RecoveryStore store(m_folder);
    const QString path = store.sessionPath(m_writingId);
    if (m_writingId != m_id) {
        // The session was replaced while its copy was written: the copy belongs to nobody.
        QFile::remove(path);
        return;
    }
    QString failure = error;
    if (failure.isEmpty() &&
        !store.writeRecord(m_writingId, QDateTime::currentDateTimeUtc(), m_writingSource, &failure))
        failure = QStringLiteral("the record of %1 could not be written: %2").arg(path, failure);
    if (!failure.isEmpty()) {
        MiLog().warning(QStringLiteral("The recovery copy was not written: %1").arg(failure));
        emit copyFailed(failure);
        return;
    }
    if (!Session().sessionModified()) {
        // Saved while the copy was written: the file holds everything.
        removeCopy();
        return;
    }
    m_lastWritten = true;
    if (!m_copySinceSave && !m_ended) {
        m_copySinceSave = true;
        restartTimer();
    }
    qDebug().noquote() << "Recovery copy written to" << path;
    emit copyWritten(path);
}

void SessionAutosave::onSaved()
{
    if (m_ended || Session().sessionModified() || m_watcher.isRunning())
        return;
    removeCopy();
    m_copySinceSave = false;
    restartTimer();
}

void SessionAutosave::removeCopy()
{
    if (m_id.isNull() || !m_lock)
        return;
    const RecoveryStore store(m_folder);
    RecoveryCopy copy;
    copy.sessionPath = store.sessionPath(m_id);
    copy.recordPath = store.recordPath(m_id);
    RecoveryStore::discard(copy);
}
