/*
 * Finds, describes and clears away the recovery copies in one folder. The files of a copy share
 * the session id as their base name, so orphans() starts from the records, derives the other paths
 * and lists a copy only when its lock can be taken and its last holder is not judged to be
 * possibly active on another machine. A listed copy can then go to discard or setAside. The state
 * is in the folder itself; the object holds just its path.
 */
#include "window/recoverystore.h"

#include "base/lockholder.h"
#include "window/recoverylock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString s_timeKey = QStringLiteral("Time");
const QString s_sourceKey = QStringLiteral("Source");

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// Moves the file into the folder, under a name not taken yet there.
QString moveInto(const QString &path, const QDir &folder)
{
    const QFileInfo info(path);
    QString target = folder.filePath(info.fileName());
    // With "x.mi4" taken the next names tried are "x-1.mi4", then "x-2.mi4", so files set aside
    // earlier stay. When the rename fails, the old path is returned, since the file is still
    // there.
    for (int i = 1; QFileInfo::exists(target); ++i)
        target = folder.filePath(QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(i).arg(info.suffix()));
    return QFile::rename(path, target) ? target : path;
}

// The lock file of a copy no process owns; one held stays.
void removeFreeLock(const QString &path)
{
    if (path.isEmpty())
        return;
    RecoveryLock lock(path);
    // tryLock creates the file when there is none, so the removal also clears a file made by this
    // check.
    if (lock.tryLock())
        lock.removeFile();
}

} // namespace

RecoveryStore::RecoveryStore(const QString &folder) : m_folder(folder) {}

QString RecoveryStore::sessionPath(const QUuid &id) const
{
    return QDir(m_folder).filePath(idText(id) + QStringLiteral(".mi4"));
}

QString RecoveryStore::recordPath(const QUuid &id) const
{
    return QDir(m_folder).filePath(idText(id) + QStringLiteral(".json"));
}

QString RecoveryStore::lockPath(const QUuid &id) const
{
    return QDir(m_folder).filePath(idText(id) + QStringLiteral(".lock"));
}

bool RecoveryStore::writeRecord(const QUuid &id, const QDateTime &time, const QString &source, QString *error) const
{
    // QSaveFile replaces the record only at commit, so a failed write leaves an earlier record
    // whole.
    QSaveFile file(recordPath(id));
    const QJsonObject record{{s_timeKey, time.toUTC().toString(Qt::ISODateWithMs)}, {s_sourceKey, source}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(record).toJson()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QList<RecoveryCopy> RecoveryStore::orphans() const
{
    QList<RecoveryCopy> copies;
    const QDir dir(m_folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        // A name that is no UUID gives a null id, which passes over other JSON files in the
        // folder.
        const QUuid id(QFileInfo(name).completeBaseName());
        if (id.isNull())
            continue;
        RecoveryCopy copy;
        copy.sessionPath = sessionPath(id);
        copy.recordPath = recordPath(id);
        copy.lockPath = lockPath(id);
        if (!QFileInfo::exists(copy.sessionPath))
            continue;
        // A lock that can be taken belongs to no running process of this machine.
        RecoveryLock lock(lockPath(id));
        if (!lock.tryLock())
            continue;
        // Taking the lock does not truncate the file, so the name its last holder wrote can still
        // be read.
        const QString holder = lock.holderMachine();
        lock.unlock();
        QFile file(copy.recordPath);
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
            copy.time = QDateTime::fromString(record.value(s_timeKey).toString(), Qt::ISODateWithMs);
            copy.source = record.value(s_sourceKey).toString();
        }
        // A record that is unreadable or has no valid time falls back to the copy's own file time;
        // the holder check and the sorting below both need one.
        if (!copy.time.isValid())
            copy.time = QFileInfo(copy.sessionPath).lastModified();
        if (LockHolder::mayBeHeldElsewhere(holder, copy.time))
            continue;
        copies << copy;
    }
    std::sort(copies.begin(), copies.end(),
              [](const RecoveryCopy &a, const RecoveryCopy &b) { return a.time > b.time; });
    return copies;
}

void RecoveryStore::removeStrayLocks() const
{
    const QDir dir(m_folder);
    for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.lock")}, QDir::Files)) {
        const QUuid id(info.completeBaseName());
        // A lock with a copy or a record beside it is no stray and stays.
        if (id.isNull() || QFileInfo::exists(sessionPath(id)) || QFileInfo::exists(recordPath(id)))
            continue;
        RecoveryLock lock(info.filePath());
        if (lock.tryLock() && !LockHolder::mayBeHeldElsewhere(lock.holderMachine(), info.lastModified()))
            lock.removeFile();
    }
}

void RecoveryStore::discard(const RecoveryCopy &copy)
{
    QFile::remove(copy.sessionPath);
    QFile::remove(copy.recordPath);
    removeFreeLock(copy.lockPath);
}

QString RecoveryStore::setAside(const RecoveryCopy &copy) const
{
    QDir dir(m_folder);
    dir.mkpath(QStringLiteral("damaged"));
    const QDir damaged(dir.filePath(QStringLiteral("damaged")));
    // The record goes first: orphans() looks for records, so once it has moved the copy is not
    // listed again, even if moving the copy itself fails.
    moveInto(copy.recordPath, damaged);
    const QString moved = moveInto(copy.sessionPath, damaged);
    removeFreeLock(copy.lockPath);
    return moved;
}
