/*
 * Copies matching files one at a time: each is read whole into memory, written through a replacing
 * save and given fixed permissions. A failure with one file is logged and does not stop the rest.
 */
#include "preferences/copyfilesreplacing.h"

#include "base/logger.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <spdlog/logger.h>

namespace {

bool copyReplacing(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    // readAll gives an empty or short array on a read error, just as it does for an empty file, so
    // error() must be asked before the target is touched.
    if (in.error() != QFileDevice::NoError)
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.commit())
        return false;
    // Sets the bits anew, because QSaveFile takes over those of a file it replaces.
    return QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                             QFileDevice::WriteUser);
}

} // namespace

void copyFilesReplacing(const QString &sourceFolder, const QString &targetFolder, const QStringList &nameFilters)
{
    const QDir source(sourceFolder);
    const QDir target(targetFolder);
    for (const QString &name : source.entryList(nameFilters, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        const std::string from = source.filePath(name).toStdString();
        const std::string to = target.filePath(name).toStdString();
        if (copyReplacing(source.filePath(name), target.filePath(name)))
            Logger()->info("Copied {} to {}", from, to);
        else
            Logger()->info("There was a problem copying {} to {}", from, to);
    }
}
