/*
 * Imports a folder in one blocking run on the calling thread. A plan is made first, sorting the
 * listed files into laser logs and data files with their importers; date formats are then checked,
 * the data is read into the session's store, and the laser logs are synchronised and turned into
 * selections. The order matters: a guessed date format must be on the importer before it reads,
 * and the logs are matched against data that must already be loaded. The plan owns the importers
 * until the end of the run, when they are handed over for deletion.
 */
#include "import/onestepimport.h"

#include "base/settings.h"
#include "import/automaticselections.h"
#include "import/channelrefresh.h"
#include "import/dateformatdetection.h"
#include "import/importerchoice.h"
#include "import/laserlogsync.h"
#include "import/spentimporters.h"
#include "import/testlaserinfo.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "records/importedlaserlogfile.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace {

// 12 hours in seconds (12 * 3600), the furthest a data file may start before the reference time.
constexpr qint64 s_guessAfterSeconds = 43200;

// What the listing decided, read by the later steps. It owns the importers, so it can be moved but
// not copied.
struct Plan
{
    QString folder;
    QStringList laserLogs;
    // Data file path -> its importer, in listing order.
    std::vector<std::pair<QString, std::unique_ptr<AbstractImporter>>> importers;
};

// The suffixes of the session reader, whose files a watched folder never imports.
QStringList sessionSuffixes()
{
    // The reader is created only to ask for its suffixes and is deleted on return; without one the
    // list is empty and no file counts as a session file. The suffixes are expected with their
    // leading dot, since makePlan compares them with "." plus the file's suffix.
    std::unique_ptr<AbstractImporter> reader(Plugins().sessionImporter());
    QStringList suffixes;
    if (reader) {
        for (const QString &suffix : reader->fileExtensions().split(QLatin1Char(';'), Qt::SkipEmptyParts))
            suffixes << suffix.trimmed().toLower();
    }
    return suffixes;
}

// Drops what an earlier import loaded from this file, so that importing the folder again does not
// leave the same log in the store twice. path must be absolute, as it is compared with absolute
// paths.
void unloadLogsOf(const QString &path)
{
    DataManager *data = Session().data();
    for (const auto &log : data->importedLaserLogFiles()) {
        if (!log || QFileInfo(log->fileName()).absoluteFilePath() != path)
            continue;
        qDebug().noquote() << QStringLiteral("__ Removing __ log file: ") + log->fileName();
        data->unloadLaserLogFile(QFileInfo(log->fileName()).absoluteFilePath());
    }
}

Plan makePlan(const QString &folder)
{
    Plan plan;
    plan.folder = folder;
    QDir dir(folder);
    dir.setNameFilters(Plugins().getListOfImportFileTypes().split(QLatin1Char(' ')));
    // The isDir check matters for an empty folder name: QDir would take it as the working
    // directory, while QFileInfo reports no directory and the list stays empty.
    const QFileInfoList entries = QFileInfo(folder).isDir() ? dir.entryInfoList() : QFileInfoList();
    QStringList names;
    for (const QFileInfo &entry : entries)
        names << entry.fileName();
    qDebug() << "Files in the folder:" << names;

    const QStringList skipped = sessionSuffixes();
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        unloadLogsOf(path);
        // Tested before an importer is chosen, so a laser log does not end up among the data
        // files.
        if (isTestLaserInfoFile(path)) {
            plan.laserLogs << path;
            continue;
        }
        std::unique_ptr<AbstractImporter> importer(chooseImporter(path, QStringLiteral("Session")));
        // A file with neither an importer nor a session suffix is left out without a message.
        if (importer) {
            plan.importers.emplace_back(path, std::move(importer));
        } else if (skipped.contains(QLatin1Char('.') + entry.suffix().toLower())) {
            qDebug().noquote() << QStringLiteral("Not importing the session file in the watched folder: ") + path;
        }
    }
    return plan;
}

// Guesses the format again when none is stored, the stored one fails, or it puts the file more
// than 12 hours before the reference. The guess is given to the importer for its own read; the
// stored preference stays. An earlier guess of the run (in guesses) is tried before guessing again.
void checkDateFormat(AbstractImporter &importer, const QString &key, const QString &text, const QStringList &laserLogs,
                     bool agilent, QHash<QString, QString> *guesses)
{
    QSettings *settings = Settings::instance();
    const QString stored = settings->value(key).toString();
    if (agilent)
        qDebug().noquote() << QStringLiteral("STORED AGILENT FORMAT: ") + stored;
    const QDateTime reference = referenceTimeFromLaserLogs(laserLogs);
    // secsTo is positive when the file's date lies before the reference, so the limit works one
    // way: 13 hours before gives 46800 and fails, while a date after the reference gives a
    // negative number and passes. With an invalid reference secsTo returns 0, and any format that
    // parses the text fits.
    const auto fits = [&](const QString &format) {
        // Nothing stored is no failed conversion: it is not tried (nor logged) before the guess.
        const QDateTime date = format.isEmpty() ? QDateTime()
                               : agilent        ? AbstractImporter::convertTimeStamp(text, format)
                                                : QDateTime::fromString(text, format);
        return date.isValid() && date.secsTo(reference) <= s_guessAfterSeconds;
    };
    if (fits(stored))
        return;
    // The earlier guess came from another file's text, so it has to pass the same test here before
    // it is reused.
    const QString earlier = guesses ? guesses->value(key) : QString();
    if (!earlier.isEmpty() && fits(earlier)) {
        importer.setProperty(key.toLatin1().constData(), earlier);
        return;
    }
    const QDateTime again = referenceTimeFromLaserLogs(laserLogs);
    if (agilent)
        qDebug() << "Guessing Agilent time format...." << text << again;
    else
        qDebug() << "Guessing X-Series time format....";
    const QString guessed = guessDateFormat(text, again);
    qDebug().noquote() << QStringLiteral("Guessed date format, for this import only: ") + guessed;
    // Without a guess neither the importer nor the run's guesses are touched, and the file is
    // still read later.
    if (guessed.isEmpty())
        return;
    importer.setProperty(key.toLatin1().constData(), guessed);
    if (guesses)
        guesses->insert(key, guessed);
}

// The guesses live as long as this loop, so files of one run share them and the next run starts
// afresh.
void checkDateFormats(const Plan &plan)
{
    QHash<QString, QString> guesses;
    for (const auto &entry : plan.importers)
        checkImportDateFormat(entry.first, *entry.second, plan.laserLogs, &guesses);
}

// Reads the planned files one after another. The direct connections run the lambdas on the
// emitting thread during the read, so task reports reach the session without this thread needing
// an event loop.
void importData(const Plan &plan)
{
    for (const auto &entry : plan.importers) {
        AbstractImporter *importer = entry.second.get();
        qDebug() << importer->fileName() << importer;
        QObject::connect(
            importer, &AbstractImporter::task, importer, [importer] { Session().registerTask(importer); },
            Qt::DirectConnection);
        QObject::connect(
            importer, &AbstractImporter::message, importer,
            [importer](const QString &text) { Session().updateTaskMessage(text, importer); }, Qt::DirectConnection);
        QObject::connect(
            importer, &AbstractImporter::progress, importer,
            [importer](double value) { Session().updateTaskProgress(value, importer); }, Qt::DirectConnection);
        importer->importData(true);
    }
    // Done once after the last file, so it covers all the new channels, and before the laser logs,
    // which are synchronised with the total beam.
    refreshInputChannelsAndTotalBeam();
    const int channels = Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap()).size();
    qDebug().noquote() << QStringLiteral("Done importing data! Num of channels now loaded: ") +
                              QString::number(channels);
    if (channels <= 0)
        qDebug().noquote() << QStringLiteral("ERROR???? \t No channels in datamanager after loading file... ?");
}

// One laser log's step; its failure is reported and the run goes on.
void guarded(const QString &what, const std::function<void()> &step)
{
    // Only exceptions derived from std::exception stop here; anything else leaves the run and
    // reaches its caller.
    try {
        step();
    } catch (const std::exception &error) {
        MiLog().warning(
            QStringLiteral("Could not process the laser log %1: %2").arg(what, QString::fromUtf8(error.what())));
    }
}

// Works in two passes, then lets a "laser.log" in the folder override their outcome.
void processLaserLogs(const Plan &plan)
{
    DataManager *data = Session().data();
    for (const QString &path : plan.laserLogs) {
        qDebug() << "Processing log" << path;
        guarded(path, [&] {
            const auto log = data->importLaserLog(path, 0.0);
            if (!log) {
                qDebug().noquote() << QStringLiteral("The laser log was not read: ") + path;
                return;
            }
            autoSyncLaserLog(log);
        });
    }
    // Goes over all logs in the store, so logs loaded before this run are synchronised with the
    // new data too. Selections are made only in this pass, after the sync of the same log; if that
    // sync throws, guarded skips its selections.
    for (const auto &log : data->importedLaserLogFiles()) {
        if (!log)
            continue;
        guarded(log->fileName(), [&] {
            autoSyncLaserLog(log);
            createAutomaticSelections(log, true, false);
        });
    }

    const QFileInfo test(plan.folder + QStringLiteral("/laser.log"));
    qDebug() << test;
    if (!test.exists())
        return;
    qDebug() << "Removing earlier laser.log files...";
    // The list is fetched again after each removal. The count check prevents an endless loop: 3,
    // 2, 1, 0 ends normally, but a log that does not unload leaves the count unchanged and breaks
    // out.
    for (auto logs = data->importedLaserLogFiles(); !logs.isEmpty(); logs = data->importedLaserLogFiles()) {
        const int before = logs.size();
        data->unloadLaserLogFile(logs.first()->fileName());
        if (data->importedLaserLogFiles().size() >= before)
            break;
    }
    qDebug().noquote() << QStringLiteral("Processing TEST log: ") + test.absoluteFilePath();
    guarded(test.absoluteFilePath(), [&] {
        importTestLaserInfo(test.absoluteFilePath());
        // The test import is not asked for a result; its log is looked up in the store, which was
        // emptied for it just before.
        const auto logs = data->importedLaserLogFiles();
        if (logs.isEmpty() || !logs.first()) {
            qDebug().noquote() << QStringLiteral("The test log was not read: ") + test.absoluteFilePath();
            return;
        }
        createAutomaticSelections(logs.first(), true, false);
    });
}

} // namespace

// The importer's "task_title" property decides the kind of file, so renaming a title there turns
// this check off without an error.
void checkImportDateFormat(const QString &path, AbstractImporter &importer, const QStringList &laserLogs,
                           QHash<QString, QString> *guesses)
{
    const QString title = importer.property("task_title").toString();
    if (title == QLatin1String("Agilent Importer"))
        checkDateFormat(importer, QStringLiteral("agilentDateFormat"), agilentDateText(path), laserLogs, true, guesses);
    else if (title == QLatin1String("X Series Importer"))
        checkDateFormat(importer, QStringLiteral("xSeriesDateFormat"), xSeriesDateText(path), laserLogs, false,
                        guesses);
}

void runOneStepImport(const QString &folder, std::mutex &runLock, SpentImporters &spent)
{
    // Declared first and so released last: the importers are already handed over when another run
    // can take the lock.
    const std::lock_guard<std::mutex> lock(runLock);
    Plan plan = makePlan(folder);
    // However the run ends, its importers go to the GUI thread.
    struct HandOver
    {
        // Holds references only. As handOver is declared after plan, its destructor runs while the
        // plan's importers still exist, also when a later step throws.
        Plan &plan;
        SpentImporters &spent;
        ~HandOver()
        {
            QThread *gui = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
            for (auto &entry : plan.importers) {
                // A QObject can only be pushed to another thread from the one it lives in, so the
                // move happens here on the worker, before spent takes ownership. Without an
                // application object the importers are passed on unmoved.
                if (gui)
                    entry.second->moveToThread(gui);
                spent.add(std::move(entry.second));
            }
        }
    } handOver{plan, spent};
    checkDateFormats(plan);
    importData(plan);
    processLaserLogs(plan);
}
