#pragma once

#include <QString>
#include <QStringList>

// The widget-free half of the import window's folder scan: which files of a folder are data files
// and which laser logs, what the two probes find, and the extraction of laser experiment archives.
class FolderScanner
{
public:
    struct Findings
    {
        QStringList dataFiles;
        QStringList laserLogs;
        // A time-of-flight data set, or a Vitesse text data set, was recognised.
        bool timeOfFlight = false;
        bool vitesse = false;
        // Some data file is a laser experiment archive.
        bool archive = false;
    };

    // The patterns of the loaded importers, without the session pattern "*.mi4", and the archives' "*.lax".
    static QStringList nameFilters();
    // Every file under folder (subfolders too, no hidden files, no links to folders followed) whose
    // name matches a filter, ignoring case, in the order of the walk. Nothing for a path that is no
    // existing folder.
    static QStringList walk(const QString &folder, const QStringList &filters);
    // The walk, sorted into laser logs and data files, with the probes' findings.
    static Findings scan(const QString &folder);
    // Whether the named importer accepts the file; false when no plug-in has that name.
    static bool probe(const QString &importerName, const QString &path);
    // The first path ending with suffix (case-sensitive) that the named importer accepts.
    static bool probeAny(const QStringList &paths, const QString &suffix, const QString &importerName);

    // A folder "mirelo-plenar-lax-XXXXXX" in the temporary location, never removed by the
    // program; empty when it cannot be made.
    static QString makeExtractionFolder();
    // Fills folder from the data files: each archive's "ScanData" and "TavrelData/LaserLog" CSV
    // entries under their flattened names, every other file copied under its own name.
    static void extractInto(const QStringList &dataFiles, const QString &folder);
    // The file name an archive entry is extracted to: "/" becomes "_".
    static QString flattenedName(const QString &entry);
    // Whether an archive entry is one that extraction takes.
    static bool isExtractedEntry(const QString &entry);

private:
    static void extractArchive(const QString &archivePath, const QString &folder);
};
