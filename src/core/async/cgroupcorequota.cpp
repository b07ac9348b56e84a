#include "async/cgroupcorequota.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cmath>

namespace async {

namespace {

// The smaller of two quotas, 0 standing for none.
int tighter(int a, int b)
{
    return a > 0 && b > 0 ? std::min(a, b) : std::max(a, b);
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(256).trimmed();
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

int unifiedQuota(const QString &folder)
{
    const QList<QByteArray> fields = readSmallFile(folder + QStringLiteral("/cpu.max")).split(' ');
    return fields.size() == 2 ? coresFor(fields[0], fields[1]) : 0;
}

int controllerQuota(const QString &folder)
{
    return coresFor(readSmallFile(folder + QStringLiteral("/cpu.cfs_quota_us")),
                    readSmallFile(folder + QStringLiteral("/cpu.cfs_period_us")));
}

// The tightest quota from the group up to the mount. A group path that is not below the mount (a
// container that sees its host's paths) is taken to be the mount itself.
int tightestUpTo(const QString &mount, const QByteArray &groupPath, int (*quotaOf)(const QString &))
{
    // No ".." leads out of the mount.
    const QStringList parts = QString::fromUtf8(groupPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder = QDir::cleanPath(mount + QLatin1Char('/') + parts.join(QLatin1Char('/')));
    if (parts.contains(QLatin1String("..")) || !QFileInfo(folder).isDir())
        folder = mount;
    int tightest = 0;
    while (true) {
        tightest = tighter(tightest, quotaOf(folder));
        if (folder.size() <= mount.size())
            break;
        folder = QFileInfo(folder).path();
    }
    return tightest;
}

} // namespace

int cgroupCoreQuota(const QString &root, const QByteArray &selfCgroup)
{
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
            tightest = tighter(tightest, tightestUpTo(root, path, unifiedQuota));
        } else if (controllers.split(',').contains("cpu")) {
            const QString mount = root + QLatin1Char('/') + QString::fromLatin1(controllers);
            tightest = tighter(tightest, tightestUpTo(mount, path, controllerQuota));
        }
    }
    return tightest;
}

int processCoreQuota()
{
    static const int quota = [] {
        QFile self(QStringLiteral("/proc/self/cgroup"));
        if (!self.open(QIODevice::ReadOnly))
            return 0;
        return cgroupCoreQuota(QStringLiteral("/sys/fs/cgroup"), self.readAll());
    }();
    return quota;
}

} // namespace async
