#pragma once

#include <QString>

// An advisory lock on a file (flock): held while the object lives and by the system released when the
// process ends, however it ends.
class RecoveryLock
{
public:
    explicit RecoveryLock(const QString &path);
    ~RecoveryLock();
    RecoveryLock(const RecoveryLock &) = delete;
    RecoveryLock &operator=(const RecoveryLock &) = delete;

    // False when another open of the file (in this process or another) holds it.
    bool tryLock();
    bool isLocked() const { return m_fd >= 0; }
    void unlock();
    // Removes the file while the lock is held, then unlocks; false when not held or not removed.
    bool removeFile();
    // While held: writes this machine's name and the process id into the file, for those who find the
    // lock free on a file system shared with other machines, where it may not be seen.
    bool nameHolder();
    // The machine named in the file by its last holder; empty when none is named.
    QString holderMachine() const;
    static QString thisMachine();

private:
    QString m_path;
    int m_fd = -1;
};
