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

private:
    QString m_path;
    int m_fd = -1;
};
