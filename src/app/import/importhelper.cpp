/*
 * Gathers the window-less ways of importing behind one object. Most methods hand straight over to
 * free functions; importFile() picks an importer, runs it on the calling thread and then refreshes
 * the channels and the total beam. smartImport() is the asynchronous one: a worker does the
 * import, and a continuation on the application's thread cleans up, reports and starts a waiting
 * run.
 */
#include "import/importhelper.h"

#include "async/guardedrun.h"
#include "import/automaticselections.h"
#include "import/channelrefresh.h"
#include "import/importerchoice.h"
#include "import/laserlogbatch.h"
#include "import/laserlogsync.h"
#include "import/onestepimport.h"
#include "import/samplemetadataselections.h"
#include "import/sessionopening.h"
#include "import/spentimporters.h"
#include "import/testlaserinfo.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <memory>
#include <stdexcept>

// Made on first use, possibly by a worker: it lives on the application's thread all the same, so
// queued calls (a folder watcher's smartImport) reach it.
ImportHelper::ImportHelper()
{
    // Without an application object there is no thread to move to, and the helper stays on the
    // thread that made it.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

ImportHelper::~ImportHelper() = default;

ImportHelper *ImportHelper::instance()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static ImportHelper helper;
    return &helper;
}

void ImportHelper::importFile(const QString &path)
{
    AbstractImporter *importer = chooseImporter(path);
    if (!importer)
        throw std::runtime_error("No importer found for file");
    // Released once the bounds and the total beam are done.
    std::unique_ptr<AbstractImporter> owner(importer);
    importer->importData(true);
    refreshInputChannelsAndTotalBeam();
}

void ImportHelper::autoSyncLaserLog(QSharedPointer<ImportedLaserLogFile> log)
{
    ::autoSyncLaserLog(log);
}

void ImportHelper::createAutomaticSelections(QSharedPointer<ImportedLaserLogFile> log, bool makeBaselines, bool replace)
{
    ::createAutomaticSelections(log, makeBaselines, replace);
}

void ImportHelper::createSelectionsFromSampleMetaData(const QString &fileName)
{
    ::createSelectionsFromSampleMetaData(fileName);
}

void ImportHelper::importLiveFile(const QString &path)
{
    ::importLiveFile(path);
}

void ImportHelper::openSession(const QString &path)
{
    openSessionFile(path);
}

QSharedPointer<ImportedLaserLogFile> ImportHelper::importLaserLogData(const QStringList &paths)
{
    return importLaserLogBatch(paths);
}

void ImportHelper::importTestLaserInfo(const QString &path)
{
    ::importTestLaserInfo(path);
}

bool ImportHelper::isTestLaserInfoFile(const QString &path)
{
    return ::isTestLaserInfoFile(path);
}

void ImportHelper::smartImport(const QString &path)
{
    // Calls during a run overwrite one another: with A running, calls for B and then C leave C to
    // run next, and B is dropped.
    if (m_smartImportRunning) {
        m_smartImportPending = true;
        m_pendingFolder = path;
        return;
    }
    m_smartImportRunning = true;
    qDebug() << "void ImportHelper::smartImport(const QString &path)" << QThread::currentThread()
             << QCoreApplication::instance()->thread();
    // Shared by both lambdas: the worker fills it and the continuation empties it.
    auto spent = std::make_shared<SpentImporters>();
    async::runThen([this, path, spent] { runOneStepImport(path, m_mutex, *spent); }, QCoreApplication::instance(),
                   [this, path, spent](std::exception_ptr error) {
                       // The importers' queued task reports have been handled by now: they go here.
                       spent->take();
                       if (error)
                           MiLog().warning(
                               QStringLiteral("One-step import of %1 failed: %2").arg(path, async::describe(error)));
                       qDebug() << "DONE!";
                       // Cleared before the signal and the restart below; while it is set,
                       // smartImport() would merely note the folder again.
                       m_smartImportRunning = false;
                       emit smartImportFinished();
                       if (m_smartImportPending) {
                           m_smartImportPending = false;
                           smartImport(m_pendingFolder);
                       }
                   });
}
