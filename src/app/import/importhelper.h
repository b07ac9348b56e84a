#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

#include <mutex>

class ImportedLaserLogFile;

// The program's one import service: data files, laser logs and saved sessions into the session
// without the import window.
class ImportHelper : public QObject
{
    Q_OBJECT

public:
    static ImportHelper *instance();
    ~ImportHelper() override;

    // Imports one data file on the calling thread with the importer that reads it; throws
    // std::runtime_error("No importer found for file") when none does.
    static void importFile(const QString &path);

    void autoSyncLaserLog(QSharedPointer<ImportedLaserLogFile> log);
    void createAutomaticSelections(QSharedPointer<ImportedLaserLogFile> log, bool makeBaselines, bool replace);
    void createSelectionsFromSampleMetaData(const QString &fileName);
    void importLiveFile(const QString &path);
    void openSession(const QString &path);
    QSharedPointer<ImportedLaserLogFile> importLaserLogData(const QStringList &paths);
    void importTestLaserInfo(const QString &path);
    static bool isTestLaserInfoFile(const QString &path);
    // Imports every data file and laser log of the folder in one step on a worker (GUI thread
    // only); a call during a run is kept (the latest folder) and run when that run ends.
    void smartImport(const QString &path);

Q_SIGNALS:
    void smartImportFinished();
    void newDataAvailable();

private:
    ImportHelper();

    // Held by the one-step folder import's worker for its whole run.
    std::mutex m_mutex;
    bool m_smartImportRunning = false;
    bool m_smartImportPending = false;
    QString m_pendingFolder;
};
