/*
 * Resolves relative paths against the folder of the running executable instead of the working
 * directory.
 */
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString testPath(const char *path)
{
    const QString given = QString::fromUtf8(path);
    if (QDir::isAbsolutePath(given))
        return given;
    // Found once, through the Linux /proc link, which needs no application object.
    static const QString programFolder =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    QString absolute = QDir::cleanPath(programFolder + QLatin1Char('/') + given);
    // cleanPath drops a trailing slash, so it is put back for callers that append a file name:
    // from /b/tests, "../shots/" becomes "/b/shots/".
    if (given.endsWith(QLatin1Char('/')))
        absolute += QLatin1Char('/');
    return absolute;
}
