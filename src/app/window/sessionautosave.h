#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>

class AbstractExporter;
class RecoveryLock;

// Writes a recovery copy of the open session every few minutes while it has unsaved changes: the
// program's state is taken on the session's thread, the file is written on a worker, into the recovery
// folder and never over the session's own file. The copy goes when the session is closed normally or
// saved; one left behind by a crash is offered by the start window. The first copy after a change comes
// within firstCopyDelayMs (at most the interval), the later ones at the interval.
class SessionAutosave : public QObject
{
    Q_OBJECT

public:
    // busy: true while work runs that a copy must not read across (a reduction run); it delays the copy.
    explicit SessionAutosave(std::function<bool()> busy = {}, QObject *parent = nullptr);
    // Ends normally (see endNormally).
    ~SessionAutosave() override;

    // Starts a copy now if the session has unsaved changes and nothing is in the way; true when started.
    bool writeNow();
    bool isWriting() const;
    // Removes this session's copy and its record (a save).
    void removeCopy();
    // A normal end of the window (closed or quit): no more copies; waits for one being written, removes
    // the copy and gives up the lock with its file, so the recovery folder is left empty.
    void endNormally();
    // The program is being ended outright: a copy of the unsaved work now, waited for; false when none
    // was written (nothing unsaved, a run or a save in the way, the window already ended).
    bool writeBeforeEnd();
    // writeBeforeEnd of every window's autosave that has not ended.
    static void writeEveryCopyBeforeEnd();

    // How long after the first unsaved change the first copy is written at the latest (but not later
    // than the interval); 30 s.
    static int firstCopyDelayMs();
    static void setFirstCopyDelayMs(int milliseconds);
    // Milliseconds to the next check for a copy; -1 when none is due (no interval).
    int msToNextCheck() const;

Q_SIGNALS:
    void copyWritten(const QString &path);
    void copyFailed(const QString &reason);

private:
    void onTick();
    void onWritten();
    // A save that wrote the session: its copy is no longer needed.
    void onSaved();
    // Holds the lock of the session's current id, releasing (and removing the copy of) an earlier one.
    void followSessionId();
    void restartTimer();
    void releaseLock();

    std::function<bool()> m_busy;
    QTimer m_timer;
    QFutureWatcher<QString> m_watcher;
    AbstractExporter *m_writer = nullptr;
    quint64 m_operation = 0;
    QString m_folder;
    QUuid m_id;
    QUuid m_writingId;
    QString m_writingSource;
    std::unique_ptr<RecoveryLock> m_lock;
    bool m_ended = false;
    bool m_lastWritten = false;
    // A copy was written since the session was last saved (or opened); later copies wait the interval.
    bool m_copySinceSave = false;
};
