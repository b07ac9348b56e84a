/*
 * Sorts the files of a folder tree into laser logs and data files, asks importers whether they
 * recognise the data, and can gather the data files in one flat folder. The scan walks first, then
 * probes only what it classed as data. Extraction takes such a data file list and a folder like
 * the one makeExtractionFolder returns, unpacking archives and copying the rest. Exceptions from
 * importers and archives end here as a debug message and a negative or partial result.
 */
#include "import/folderscanner.h"

#include "base/temporaryfolders.h"
#include "import/importhelper.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "zip/ziparchive.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <exception>
#include <memory>

QStringList FolderScanner::nameFilters()
{
    QStringList filters = Plugins().getListOfImportFileTypes().split(QLatin1Char(' '), Qt::KeepEmptyParts);
    filters.removeAll(QStringLiteral("*.mi4"));
    // No importer reads laser experiment archives; the scan opens them itself.
    if (!filters.contains(QStringLiteral("*.lax")))
        filters << QStringLiteral("*.lax");
    return filters;
}

QStringList FolderScanner::walk(const QString &folder, const QStringList &filters)
{
    QStringList paths;
    // An empty path would walk the working folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || filters.isEmpty())
        return paths;
    QDirIterator it(folder, filters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    return paths;
}

FolderScanner::Findings FolderScanner::scan(const QString &folder)
{
    Findings findings;
    for (const QString &path : walk(folder, nameFilters())) {
        const QString name = QFileInfo(path).fileName();
        // Names starting with a dot or a tilde are dropped before sorting, so they reach neither
        // list and are never probed.
        if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('~')))
            continue;
        if (ImportHelper::isTestLaserInfoFile(path))
            findings.laserLogs << path;
        else
            findings.dataFiles << path;
    }
    // The probes need the complete data file list, so they run after the loop. Laser logs are not
    // in it and cannot trigger a finding.
    findings.timeOfFlight = probeAny(findings.dataFiles, QStringLiteral(".h5"), QStringLiteral("ICPTOFImporter"));
    findings.vitesse = probeAny(findings.dataFiles, QStringLiteral(".vit"), QStringLiteral("VitesseText"));
    for (const QString &path : findings.dataFiles)
        if (path.endsWith(QStringLiteral(".lax"), Qt::CaseInsensitive))
            findings.archive = true;
    return findings;
}

bool FolderScanner::probe(const QString &importerName, const QString &path)
{
    // An importer that throws while checking the file counts as one that does not accept it, so
    // one unreadable file does not end the scan.
    try {
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(importerName));
        if (!importer)
            return false;
        // The importer judges the file it was given, so the name must be set before the format
        // check.
        importer->setFileName(path);
        return importer->correctFormat();
    } catch (const std::exception &e) {
        qDebug() << e.what();
        return false;
    }
}

bool FolderScanner::probeAny(const QStringList &paths, const QString &suffix, const QString &importerName)
{
    // The cheap suffix test comes first, so an importer is created only for plausible files, and
    // the first accepted file ends the search.
    for (const QString &path : paths)
        if (path.endsWith(suffix) && probe(importerName, path))
            return true;
    return false;
}

QString FolderScanner::makeExtractionFolder()
{
    // An unusable temporary location reads as an empty path, which would put the folder in the root.
    const QString location = QDir::tempPath();
    if (location.isEmpty() || !QFileInfo(location).isDir())
        return QString();
    // This object is destroyed on return. With its automatic removal left on, the caller would
    // receive the path of a folder that is already gone. The X characters are replaced to give
    // each call its own folder.
    QTemporaryDir dir(location + QStringLiteral("/mirelo-plenar-lax-XXXXXX"));
    if (!dir.isValid())
        return QString();
    // Read after this call; removed at the program's end.
    dir.setAutoRemove(false);
    TemporaryFolders::removeAtExit(dir.path());
    qDebug() << "Temp dir: " << dir.path();
    return dir.path();
}

QString FolderScanner::flattenedName(const QString &entry)
{
    // Extraction writes into a single folder without subfolders: "ScanData/run1/a.csv" becomes
    // "ScanData_run1_a.csv".
    QString name = entry;
    return name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

bool FolderScanner::isExtractedEntry(const QString &entry)
{
    // Zip archives list folders as entries ending in a slash; they hold no data to extract.
    if (entry.endsWith(QLatin1Char('/')))
        return false;
    // The prefixes are case-sensitive but the ending is not: "ScanData/a.CSV" is taken,
    // "scandata/a.csv" is not.
    const bool wanted =
        entry.startsWith(QStringLiteral("ScanData")) || entry.startsWith(QStringLiteral("TavrelData/LaserLog"));
    return wanted && entry.endsWith(QStringLiteral("csv"), Qt::CaseInsensitive);
}

void FolderScanner::extractArchive(const QString &archivePath, const QString &folder)
{
    // Declared outside the try block because the loop below still needs the open archive.
    std::unique_ptr<ZipArchive> archive;
    try {
        archive = std::make_unique<ZipArchive>(archivePath);
    } catch (const std::exception &) {
        qDebug() << "Could not open LAX file: " << archivePath;
        return;
    }
    for (const QString &entry : archive->entryNames()) {
        qDebug() << entry;
        if (!isExtractedEntry(entry))
            continue;
        const QString name = flattenedName(entry);
        const QString target = QDir(folder).filePath(name);
        qDebug() << "Extracting: " << name << "to" << target;
        // Caught per entry, so a failed entry is skipped and the remaining ones are still
        // extracted.
        try {
            archive->extract(entry, target);
        } catch (const std::exception &) {
            qDebug() << "Could not extract: " << entry;
        }
    }
}

void FolderScanner::extractInto(const QStringList &dataFiles, const QString &folder)
{
    for (const QString &path : dataFiles) {
        if (path.endsWith(QStringLiteral(".lax"), Qt::CaseInsensitive)) {
            extractArchive(path, folder);
            continue;
        }
        // Only the file name is kept, so files from subfolders land side by side. A target that
        // already exists is left as it is.
        const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
        if (!QFileInfo::exists(target))
            QFile::copy(path, target);
    }
}
