#include "async/cgroupcorequota.h"

#include <QFile>
#include <QList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace async {

namespace {

// The smaller of two quotas, 0 standing for none.
int tighter(int a, int b)
{
    return a > 0 && b > 0 ? std::min(a, b) : std::max(a, b);
}

// Read with the system's calls: a few small files, early in a run, with nothing of Qt's files needed.
QByteArray readFile(const char *path, int limit = 1 << 16)
{
    QByteArray text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char bytes[4096];
    ssize_t got = 0;
    while (text.size() < limit && (got = ::read(fd, bytes, sizeof(bytes))) > 0)
        text.append(bytes, int(got));
    ::close(fd);
    return text;
}

QByteArray readSmallFile(const QByteArray &path)
{
    return readFile(path.constData(), 512).trimmed();
}

bool isFolder(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Cores for quota µs in every period µs; 0 for none or nonsense.
int coresFor(const QByteArray &quota, const QByteArray &period)
{
    bool quotaOk = false;
    bool periodOk = false;
    const double q = quota.toDouble(&quotaOk);
    const double p = period.toDouble(&periodOk);
    if (!quotaOk || !periodOk || q <= 0 || p <= 0)
        return 0;
    return int(std::min(4096.0, std::ceil(q / p)));
}

int unifiedQuota(const QByteArray &folder)
{
    const QList<QByteArray> fields = readSmallFile(folder + "/cpu.max").split(' ');
    return fields.size() == 2 ? coresFor(fields[0], fields[1]) : 0;
}

int controllerQuota(const QByteArray &folder)
{
    return coresFor(readSmallFile(folder + "/cpu.cfs_quota_us"), readSmallFile(folder + "/cpu.cfs_period_us"));
}

// The tightest quota from the group up to the mount. A group path that is not below the mount (a
// container that sees its host's paths) is taken to be the mount itself.
int tightestUpTo(const QByteArray &mount, const QByteArray &groupPath, int (*quotaOf)(const QByteArray &))
{
    QByteArray folder = mount;
    bool outside = false;
    for (const QByteArray &part : groupPath.split('/')) {
        if (part == "..")
            outside = true; // no way out of the mount
        else if (!part.isEmpty() && part != ".")
            folder += '/' + part;
    }
    if (outside || !isFolder(folder))
        folder = mount;
    int tightest = 0;
    while (true) {
        tightest = tighter(tightest, quotaOf(folder));
        if (folder.size() <= mount.size())
            break;
        folder.truncate(folder.lastIndexOf('/'));
    }
    return tightest;
}

} // namespace

int cgroupCoreQuota(const QString &root, const QByteArray &selfCgroup)
{
    const QByteArray mountRoot = QFile::encodeName(root);
    int tightest = 0;
    for (const QByteArray &line : selfCgroup.split('\n')) {
        // id:controllers:path, where the path may itself hold colons.
        const int first = line.indexOf(':');
        const int second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const QByteArray path = line.mid(second + 1);
        if (line.left(first) == "0" && controllers.isEmpty()) {
            tightest = tighter(tightest, tightestUpTo(mountRoot, path, unifiedQuota));
        } else if (controllers.split(',').contains("cpu")) {
            tightest = tighter(tightest, tightestUpTo(mountRoot + '/' + controllers, path, controllerQuota));
        }
    }
    return tightest;
}

int processCoreQuota()
{
    static const int quota = cgroupCoreQuota(QStringLiteral("/sys/fs/cgroup"), readFile("/proc/self/cgroup"));
    return quota;
}

} // namespace async
