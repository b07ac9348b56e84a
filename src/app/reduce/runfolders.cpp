#include "reduce/runfolders.h"

#include "base/lockholder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char *const RunFolders::lockName = ".run.lock";

namespace {

constexpr int kNameTail = 6; // the XXXXXX of a temporary folder's pattern
constexpr qint64 kUnlockedAge = 3600;

std::mutex s_mutex;

QHash<QString, int> &held()
{
    static QHash<QString, int> locks;
    return locks;
}

QByteArray lockPath(const QString &folder)
{
    return QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(RunFolders::lockName)));
}

// The folder's lock taken without waiting; the descriptor, or -1 when the file is missing or held.
int tryLock(const QString &folder, bool create)
{
    const int fd = ::open(lockPath(folder).constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QString holderMachine(int fd)
{
    char bytes[512];
    const ssize_t got = ::pread(fd, bytes, sizeof(bytes), 0);
    return got > 0 ? LockHolder::machineIn(QByteArray(bytes, int(got))) : QString();
}

bool isOwnFolder(const QByteArray &path, struct stat &info)
{
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

} // namespace

bool RunFolders::claim(const QString &folder)
{
    const int fd = tryLock(folder, true);
    if (fd < 0)
        return false;
    // Locked even when the name cannot be written: then a sweep takes it for a folder of this machine.
    static_cast<void>(LockHolder::write(fd));
    const std::lock_guard<std::mutex> guard(s_mutex);
    const int earlier = held().value(folder, -1);
    if (earlier >= 0)
        ::close(earlier);
    held().insert(folder, fd);
    return true;
}

void RunFolders::release(const QString &folder)
{
    const std::lock_guard<std::mutex> guard(s_mutex);
    const auto found = held().find(folder);
    if (found == held().end())
        return;
    ::close(found.value());
    held().erase(found);
}

int RunFolders::sweep(const QString &parent, const QString &prefix)
{
    const QDir dir(parent);
    int removed = 0;
    const QStringList names =
        dir.entryList({prefix + QString(kNameTail, QLatin1Char('?'))}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString &name : names) {
        const QString folder = dir.filePath(name);
        struct stat info {};
        if (!isOwnFolder(QFile::encodeName(folder), info))
            continue;
        {
            const std::lock_guard<std::mutex> guard(s_mutex);
            if (held().contains(folder))
                continue;
        }
        const int fd = tryLock(folder, false);
        if (fd < 0 && (QFileInfo::exists(QFile::decodeName(lockPath(folder))) || now - info.st_mtime < kUnlockedAge))
            continue;
        if (fd >= 0) {
            // A lock on a shared file system may hold only on the machine that took it.
            if (LockHolder::mayBeHeldElsewhere(holderMachine(fd), QDateTime::fromSecsSinceEpoch(info.st_mtime))) {
                ::close(fd);
                continue;
            }
        }
        // Held while it goes: a run that comes to it meanwhile finds it held, or gone.
        if (QDir(folder).removeRecursively())
            ++removed;
        if (fd >= 0)
            ::close(fd);
    }
    return removed;
}
