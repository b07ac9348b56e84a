#include "import/importhelper.h"

#include "import/automaticselections.h"
#include "import/channelrefresh.h"
#include "import/importerchoice.h"
#include "import/laserlogbatch.h"
#include "import/laserlogsync.h"
#include "import/samplemetadataselections.h"
#include "import/sessionopening.h"
#include "import/testlaserinfo.h"
#include "plugins/abstractimporter.h"

#include <memory>
#include <stdexcept>

ImportHelper::ImportHelper() = default;

ImportHelper::~ImportHelper() = default;

ImportHelper *ImportHelper::instance()
{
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

void ImportHelper::createAutomaticSelections(QSharedPointer<ImportedLaserLogFile> log, bool makeBaselines,
                                             bool replace)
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
