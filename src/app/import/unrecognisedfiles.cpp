/*
 * Explains in one sentence why an import found no data, from the files left over in the chosen
 * folder. in() walks the folder tree and returns the paths the caller does not already know. That
 * list then goes to noDataFilesText(), which joins it with two counts from the caller. The
 * functions keep no state, and the texts go through translation before numbers are filled in.
 */
#include "import/unrecognisedfiles.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("UnrecognisedFiles", text);
}

// The count with the singular or the plural text.
QString counted(int n, const char *one, const char *many)
{
    // One takes the singular and other counts, zero included, take the plural.
    return tr(n == 1 ? one : many).arg(n);
}

// "2 .txt, 1 without suffix": each kind with its count, the most common first, then by name.
QString kindsText(const QStringList &paths)
{
    QMap<QString, int> counts;
    for (const QString &path : paths) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        // Kinds ignore case and use the last suffix: a.TXT, b.txt and c give ".txt" 2 and an empty
        // key 1.
        counts[suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix] += 1;
    }
    // The map hands the kinds over sorted by name, and the stable sort keeps that order among
    // equal counts. The empty key would come first there, so the comparison moves it back.
    std::vector<std::pair<QString, int>> kinds(counts.keyValueBegin(), counts.keyValueEnd());
    // The most common first; among equals by name, files without a suffix last.
    std::stable_sort(kinds.begin(), kinds.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        return !a.first.isEmpty() && b.first.isEmpty();
    });
    QStringList parts;
    for (const auto &kind : kinds)
        parts << (kind.first.isEmpty() ? tr("%1 without suffix").arg(kind.second)
                                       : QStringLiteral("%1 %2").arg(kind.second).arg(kind.first));
    return parts.join(QStringLiteral(", "));
}

} // namespace

QStringList UnrecognisedFiles::in(const QString &folder, const QStringList &known)
{
    QStringList found;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return found;
    QSet<QString> skip;
    // Both sides are compared as absolute paths, so a relative path in known still matches.
    for (const QString &path : known)
        skip.insert(QFileInfo(path).absoluteFilePath());
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('~')))
            continue;
        if (!skip.contains(QFileInfo(path).absoluteFilePath()))
            found << path;
    }
    return found;
}

QString UnrecognisedFiles::noDataFilesText(const QStringList &unrecognised, int unreadable, int laserLogs)
{
    QStringList parts;
    if (!unrecognised.isEmpty())
        parts << counted(unrecognised.size(), "%1 file not recognised", "%1 files not recognised") +
                     QStringLiteral(" (%1)").arg(kindsText(unrecognised));
    if (unreadable > 0)
        parts << counted(unreadable, "%1 file that could not be read (see its row)",
                         "%1 files that could not be read (see their rows)");
    if (laserLogs > 0)
        parts << counted(laserLogs, "%1 laser log without data", "%1 laser logs without data");
    if (parts.isEmpty())
        return tr("No data files found: the folder holds no files.");
    return tr("No data files found: %1.").arg(parts.join(QStringLiteral("; ")));
}
