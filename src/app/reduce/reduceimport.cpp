/*
 * Brings the data files and laser logs of a run into the session's DataManager. run() first checks
 * the paths and picks an importer for each file, so bad input is mostly found before anything is
 * imported. It then settles the date format per kind of importer, imports the files one by one,
 * refreshes the channels and total beam, and only then adds the laser logs, which are aligned with
 * that signal. Single files that fail become warnings; a non-empty error in the Outcome means that
 * the run stopped.
 */
#include "reduce/reduceimport.h"

#include "base/settings.h"
#include "import/automaticselections.h"
#include "import/channelrefresh.h"
#include "import/importerchoice.h"
#include "import/laserlogsync.h"
#include "import/onestepimport.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "records/importedlaserlogfile.h"
#include "reduce/reduceprogress.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSet>

#include <memory>
#include <vector>

// Keeps the order of the inputs, with the files of a folder sorted by name. A missing input ends
// the search with an empty list; since a folder without data files also gives an empty list, the
// caller has to test error.
QStringList ReduceImport::dataFiles(const QStringList &inputs, QStringList &subfolders, QString &error)
{
    const QStringList filters = Plugins().getListOfImportFileTypes().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList files;
    for (const QString &input : inputs) {
        const QFileInfo info(input);
        if (!info.exists()) {
            error = QObject::tr("the input %1 does not exist").arg(input);
            return {};
        }
        // A file named directly skips the name filters; whether it can be read is left to the
        // choice of importer in run().
        if (!info.isDir()) {
            files << info.absoluteFilePath();
            continue;
        }
        QDir folder(info.absoluteFilePath());
        folder.setNameFilters(filters);
        for (const QFileInfo &entry : folder.entryInfoList(QDir::Files, QDir::Name))
            files << entry.absoluteFilePath();
        // Built from the input as the user typed it, not from the absolute path, so the message in
        // run() can offer names to pass on: input "data" holding "day1" gives "data/day1".
        for (const QString &name : folder.entryList(QStringList(), QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            subfolders << QDir(input).filePath(name);
    }
    return files;
}

ReduceImport::Outcome ReduceImport::run(const QStringList &inputs, const QStringList &laserLogs,
                                        const QVariantMap &dateFormats, ReduceProgress &progress)
{
    Outcome outcome;
    // Checked before the import, so a mistyped log name does not surface only after all data files
    // were read. A folder is refused as well.
    for (const QString &log : laserLogs)
        if (!QFileInfo(log).isFile()) {
            outcome.error = QObject::tr("the laser log %1 does not exist").arg(log);
            return outcome;
        }
    QStringList subfolders;
    const QStringList paths = dataFiles(inputs, subfolders, outcome.error);
    if (!outcome.error.isEmpty())
        return outcome;

    QStringList logs;
    for (const QString &log : laserLogs)
        logs << QFileInfo(log).absoluteFilePath();
    std::vector<std::pair<QString, std::unique_ptr<AbstractImporter>>> importers;
    QStringList unread;
    for (const QString &path : paths) {
        // All importers are chosen before the first import, so the return for "nothing readable"
        // below leaves the session's data unchanged. The unique_ptr owns the importer until run()
        // returns.
        std::unique_ptr<AbstractImporter> importer(chooseImporter(path, QStringLiteral("Session")));
        if (importer)
            importers.emplace_back(path, std::move(importer));
        else
            unread << QFileInfo(path).fileName();
    }
    if (importers.empty()) {
        // Folders are not searched: data kept one level down is named as an input.
        const QString inside = subfolders.isEmpty()
                                   ? QString()
                                   : QObject::tr(" (the folders in it are not read; name them as inputs: %1)")
                                         .arg(subfolders.join(QStringLiteral(", ")));
        // Tells two cases apart: no file was found at all, where the subfolders serve as a hint,
        // or files were found but no importer takes them.
        outcome.error = paths.isEmpty()
                            ? QObject::tr("no data files in %1").arg(inputs.join(QStringLiteral(", "))) + inside
                            : QObject::tr("no readable data files in %1 (no importer reads %2)")
                                  .arg(inputs.join(QStringLiteral(", ")), unread.join(QStringLiteral(", ")));
        return outcome;
    }
    for (const QString &name : qAsConst(unread))
        outcome.warnings << QObject::tr("%1: no importer reads it; left out").arg(name);

    DataManager *data = Session().data();
    // One run's files come from one instrument: the date format is checked on the first file of each
    // importer (a guess runs over thousands of formats, and without a laser log every file is far
    // from the reference time, now).
    QSet<QString> checked;
    QHash<QString, QString> guesses;
    // Pairs the config's key with the importer's "task_title". The title has to match exactly,
    // since it is what marks the kind as checked and keeps the guess from running.
    const QList<std::pair<QString, QString>> given{{QStringLiteral("agilent"), QStringLiteral("Agilent Importer")},
                                                   {QStringLiteral("xseries"), QStringLiteral("X Series Importer")}};
    for (const auto &format : given) {
        if (!dateFormats.contains(format.first))
            continue;
        const QString key = format.first == QLatin1String("agilent") ? QStringLiteral("agilentDateFormat")
                                                                     : QStringLiteral("xSeriesDateFormat");
        Settings::instance()->setValue(key, dateFormats.value(format.first));
        checked.insert(format.second);
    }
    for (const auto &entry : importers) {
        progress.step(QObject::tr("importing %1").arg(QFileInfo(entry.first).fileName()));
        const QString kind = entry.second->property("task_title").toString();
        if (!checked.contains(kind)) {
            // Runs once per kind, before the first import of that kind. The formats it finds are
            // collected in guesses and handed to the importers as properties below.
            checkImportDateFormat(entry.first, *entry.second, logs, &guesses);
            checked.insert(kind);
        }
        // A first file's guess reads the later files of its importer too.
        for (auto guess = guesses.cbegin(); guess != guesses.cend(); ++guess)
            entry.second->setProperty(guess.key().toLatin1().constData(), guess.value());
        // Success is judged by whether the list of imported files grew, so an importer that adds
        // nothing gives a warning and the loop goes on.
        const int before = data->importedMassSpecFiles().size();
        entry.second->importData(true);
        if (data->importedMassSpecFiles().size() == before)
            outcome.warnings << QObject::tr("%1: the importer read nothing").arg(QFileInfo(entry.first).fileName());
    }
    outcome.files = data->importedMassSpecFiles().size();
    // Single failures were only warnings; without one imported file there is no signal for the
    // steps below.
    if (outcome.files == 0) {
        outcome.error = QObject::tr("none of the data files could be read");
        return outcome;
    }
    // Needs all data files in place and has to come before the laser logs, which are synchronised
    // with the signal.
    refreshInputChannelsAndTotalBeam();

    for (const QString &path : qAsConst(logs)) {
        progress.step(QObject::tr("laser log %1").arg(QFileInfo(path).fileName()));
        const QSharedPointer<ImportedLaserLogFile> log = data->importLaserLog(path, 0.0);
        if (!log) {
            outcome.error = QObject::tr("the laser log %1 could not be read").arg(path);
            return outcome;
        }
        // The log is aligned first because the selections are made from it; in the other order
        // they would be created from times not yet matched to the signal.
        autoSyncLaserLog(log);
        createAutomaticSelections(log, true, false);
        ++outcome.laserLogs;
    }
    return outcome;
}
