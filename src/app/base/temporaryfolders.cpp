/*
 * Collects folder paths under a mutex and deletes the folders together when asked.
 */
#include "base/temporaryfolders.h"

#include <QDir>
#include <QStringList>

#include <mutex>

namespace {

std::mutex s_mutex;

QStringList &folders()
{
    static QStringList list;
    return list;
}

} // namespace

void TemporaryFolders::removeAtExit(const QString &path)
{
    // QDir takes an empty path as the current directory, which removeAll would then delete.
    if (path.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(s_mutex);
    folders().append(path);
}

void TemporaryFolders::removeAll()
{
    QStringList taken;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // Taking the list under the lock and deleting after it keeps slow disk work from blocking
        // removeAtExit.
        taken.swap(folders());
    }
    for (const QString &path : qAsConst(taken))
        QDir(path).removeRecursively();
}
