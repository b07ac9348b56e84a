#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

// A recovery copy of a session: the copy, the small record beside it and what the record says.
struct RecoveryCopy
{
    QString sessionPath;
    QString recordPath;
    // The lock its owner held; empty when not known.
    QString lockPath;
    QDateTime time;
    // The session file the copy was made of; empty for a session never saved.
    QString source;

    bool isValid() const { return !sessionPath.isEmpty(); }
};

// The recovery folder: one copy per session id ("<id>.mi4"), its record ("<id>.json", written after the
// copy) and a lock ("<id>.lock") held by the process that owns the session.
class RecoveryStore
{
public:
    explicit RecoveryStore(const QString &folder);

    QString folder() const { return m_folder; }
    QString sessionPath(const QUuid &id) const;
    QString recordPath(const QUuid &id) const;
    QString lockPath(const QUuid &id) const;

    // Writes the record of a copy just written; false with the reason when it could not.
    bool writeRecord(const QUuid &id, const QDateTime &time, const QString &source, QString *error) const;
    // The copies that no running process owns (left by a crash), newest first.
    QList<RecoveryCopy> orphans() const;
    // Removes the lock files of sessions that ended before their first copy, when no process holds them.
    void removeStrayLocks() const;
    // Removes the copy and its record, and the lock file when no process holds the lock.
    static void discard(const RecoveryCopy &copy);
    // Moves the copy and its record into "damaged" beside them, where they are kept but not offered again;
    // returns the copy's new path.
    QString setAside(const RecoveryCopy &copy) const;

private:
    QString m_folder;
};
