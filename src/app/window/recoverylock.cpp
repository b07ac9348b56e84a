#include "window/recoverylock.h"

#include "base/lockholder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

RecoveryLock::RecoveryLock(const QString &path) : m_path(path) {}

RecoveryLock::~RecoveryLock()
{
    unlock();
}

bool RecoveryLock::tryLock()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    // An owner removes the file while it still holds the lock; a lock taken on a file removed meanwhile
    // is worth nothing, so it is taken again on the file now at the path.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
    }
    return false;
}

bool RecoveryLock::removeFile()
{
    if (m_fd < 0)
        return false;
    const bool removed = QFile::remove(m_path);
    unlock();
    return removed;
}

QString RecoveryLock::thisMachine()
{
    return LockHolder::thisMachine();
}

bool RecoveryLock::nameHolder()
{
    return m_fd >= 0 && LockHolder::write(m_fd);
}

QString RecoveryLock::holderMachine() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return LockHolder::machineIn(file.read(512));
}

void RecoveryLock::unlock()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}
