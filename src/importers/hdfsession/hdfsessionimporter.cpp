/*
 * Replaces the open session with one read from an HDF5 file, or leaves an empty store when that
 * fails. correctFormat decides whether to claim a file; importData then empties the store, checks
 * the file for damage, runs restore and, with the file closed again, finishRestore. The restore
 * steps fill the global Session() in a fixed order, since later ones build on earlier ones. Steps
 * for secondary state log a failed read and go on, while the others let the exception reach
 * importData, which empties the store again. Warnings gather in m_warnings and are emitted after a
 * successful import.
 */
#include "hdfsessionimporter.h"

#include "attributeconverter.h"
#include "channelgroupreader.h"
#include "datareductionscheme/datareductionscheme.h"
#include "h5/fileprobe.h"
#include "h5/h5file.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "results/resultsmanager.h"
#include "session/sessionmanager.h"
#include "sessionchecksum.h"
#include "sessionlayout.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QUuid>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

const char *const s_origin = "HDFSessionImporter::importData";

// The line comes from the caller, because __LINE__ used in here would name this function instead
// of the place that logs.
QString origin(int line)
{
    return LogEntry::sourceOrigin(__FILE__, line, QString::fromLatin1(s_origin));
}

// An exception from the HDF5 wrapper passes through; the restore step that asked decides whether
// to absorb it or to end the import.
QString readText(const h5::Group &group, const QString &attribute)
{
    return group.getAttribute(attribute).readString();
}

// Text that does not parse, or holds something other than an object, gives an empty object without
// an error, so callers then see absent keys. Only the HDF5 access itself can throw.
QJsonObject readJsonObject(const h5::Group &group, const QString &attribute)
{
    return QJsonDocument::fromJson(readText(group, attribute).toUtf8()).object();
}

// Each member of a record group is one JSON text; name order is list order.
QList<QJsonObject> readRecords(const h5::Group &root, const QString &groupName)
{
    // A member that does not parse still adds an empty object, so the list keeps its length; file
    // records go through the stricter readFileRecord instead.
    const h5::Group group = root.getGroup(groupName);
    QList<QJsonObject> records;
    for (const QString &member : group.listObjectNames())
        records << QJsonDocument::fromJson(group.getDataSet(member).readString().toUtf8()).object();
    return records;
}

// A file record that does not parse, or names no file type, cannot be placed: it ends the restore.
QJsonObject readFileRecord(const h5::Group &group, const QString &member)
{
    const QString name = QStringLiteral("%1/%2").arg(SessionLayout::files(), member);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(group.getDataSet(member).readString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error(
            QStringLiteral("the file record %1 does not parse: %2").arg(name, error.errorString()).toStdString());
    const QJsonValue type = document.object().value(SessionLayout::fileTypeKey());
    // An absent key yields an undefined value, which isString() turns down as well. The exception
    // ends in importData, which discards what was restored so far.
    if (!type.isString() || type.toString().isEmpty())
        throw std::runtime_error(QStringLiteral("the file record %1 has no file type").arg(name).toStdString());
    return document.object();
}

// Accepts the forms a method may be stored in: an enum key as text, a number as text, or a JSON
// number. Anything else, including an absent key, falls back to smMeanNoOutlierRejection.
TimeSeriesData::StatsMethod statsMethod(const QJsonValue &value)
{
    bool ok = false;
    int number = 0;
    if (value.isString()) {
        const QMetaEnum meta = QMetaEnum::fromType<TimeSeriesData::StatsMethod>();
        number = meta.keyToValue(value.toString().toLatin1().constData(), &ok);
        // Text that is no enum key may still be a number: "2" fails as a key and then gives 2.
        if (!ok)
            number = value.toString().toInt(&ok);
    } else if (value.isDouble()) {
        number = value.toInt();
        // toInt() returns 0 for a number that is not whole, so 2.5 gives 0, which differs from 2.5
        // and is rejected, while 2.0 gives 2 and passes.
        ok = double(number) == value.toDouble();
    }
    // The range test keeps a number outside the enum from being cast below. It relies on
    // smMeanNoOutlierRejection being the lowest and Default the highest accepted value.
    if (!ok || number < TimeSeriesData::smMeanNoOutlierRejection || number > TimeSeriesData::Default)
        return TimeSeriesData::smMeanNoOutlierRejection;
    return TimeSeriesData::StatsMethod(number);
}

// A QObject belongs to the thread that created it, and its queued slots run in that thread's event
// loop. Objects made during an import outlive it, so they are handed to the application's thread.
// Qt lets only the owning thread push an object away, and only one without a parent, so call this
// right after creation on the same thread.
template <typename T> QSharedPointer<T> onApplicationThread(QSharedPointer<T> object)
{
    if (QCoreApplication::instance())
        object->moveToThread(QCoreApplication::instance()->thread());
    return object;
}

} // namespace

HDFSessionImporter::HDFSessionImporter()
    : AbstractImporter(QString()),
      PluginInterface(MireloPlugin::PluginMetaData(
          MireloPlugin::Importer, QStringLiteral("HDFSessionImporter"), QStringLiteral("Imports data in hdf format"),
          QStringLiteral("1.0"), QStringLiteral("mirelo-software"), QStringLiteral("support@mirelo-software.invalid"),
          QStringLiteral("None"), QString(), QString(), true, false, true))
{
    setProperty("task_title", QStringLiteral("Session Importer"));
}

HDFSessionImporter::~HDFSessionImporter() = default;

QObject *HDFSessionImporter::newInstance()
{
    return new HDFSessionImporter;
}

QString HDFSessionImporter::fileExtensions()
{
    return QStringLiteral(".h5;.mi4");
}

bool HDFSessionImporter::correctFormat()
{
    const QString name = fileName();
    if (!name.endsWith(QLatin1String(".h5")) && !name.endsWith(QLatin1String("mi4")))
        return false;
    // Not opened here before it is checked; a damaged file is claimed, so that importData refuses it,
    // and says why in its "damage" property.
    if (const QString damage = damageBeforeOpening(); !damage.isEmpty()) {
        setProperty("damage", damage);
        return true;
    }
    h5::Lock lock;
    try {
        const h5::File file(name, h5::File::ReadOnly);
        const h5::Group root = file.root();
        // A file with an empty root group cannot be a session and is left to other importers.
        if (root.memberCount() == 0)
            return false;
        bool ok = false;
        const int version =
            AttributeConverter::toVariant(root.getAttribute(SessionLayout::fileFormatVersion())).toInt(&ok);
        // Only the exact format version is claimed. A missing version attribute arrives in the
        // handler below as an exception and also leads to false.
        return ok && version == SessionLayout::formatVersion;
    } catch (const h5::Exception &error) {
        qDebug().noquote() << QStringLiteral("HDFSessionImporter: ") + QString::fromUtf8(error.what());
    }
    return false;
}

void HDFSessionImporter::importData(bool addToSession)
{
    Q_UNUSED(addToSession)
    std::optional<h5::Lock> lock;
    // Optional so that each way out can release it by hand before finished() is emitted; slots
    // called directly by that signal then do not run under the lock.
    lock.emplace();
    setProperty("task_not_animated", true);
    emit task(QStringLiteral("HDF Session Importer"));
    emit progress(0);
    emit message(QStringLiteral("Clearing old data..."));

    // Stays null while nothing has failed. An exception with an empty text still makes it
    // non-null, which is why isNull() and not isEmpty() is tested below.
    QString failure;
    // Cleared so that a second import by this object does not repeat the warnings of the first.
    m_warnings.clear();
    try {
        // Comes before the damage check, so a refused file leaves an empty store too, and refuse
        // can be called directly without the reset in failRestore.
        Session().data()->reset();
        if (const QString damage = damageBeforeOpening(); !damage.isEmpty()) {
            refuse(QStringLiteral("The session file is damaged (%1) and was not opened.").arg(damage));
            lock.reset();
            emit finished();
            return;
        }
        // Lives only inside the try block, so the file is closed before finishRestore or
        // failRestore runs.
        const h5::File file(fileName(), h5::File::ReadOnly);
        restore(file);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        // Exceptions of other types end here as well, so that the store is emptied, the lock
        // released and finished() emitted for them too.
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isNull()) {
        failRestore(failure);
        lock.reset();
        emit finished();
        return;
    }
    // An error while the results are updated counts as a failed import: failRestore empties the
    // store although all of the file was read.
    try {
        finishRestore();
    } catch (const std::exception &error) {
        failRestore(QString::fromUtf8(error.what()));
        lock.reset();
        emit finished();
        return;
    }
    // Reached only on success; a failed import reports its error alone, without the warnings
    // gathered on the way.
    for (const QString &warning : qAsConst(m_warnings))
        emit importWarning(warning);
    emit progress(100);
    emit message(m_warnings.isEmpty() ? QStringLiteral("Session Import Complete")
                                      : QStringLiteral("Session Import Complete with warnings. Check messages."));
    lock.reset();
    emit finished();
}

// Returns the reason for refusing the file, or an empty string when it may be opened. Both
// correctFormat and importData call it before they construct an h5::File.
QString HDFSessionImporter::damageBeforeOpening() const
{
    // A marked file is checked by its checksum alone; an unmarked HDF5 file by the probe.
    switch (SessionChecksum::verify(fileName())) {
    case SessionChecksum::Matches:
        return QString();
    case SessionChecksum::Differs:
        return QStringLiteral("its checksum does not match");
    case SessionChecksum::Unmarked:
        break;
    }
    // An unmarked file that is not HDF5 is not called damaged here; the attempt to open it
    // decides.
    return FileProbe::isHdf5(fileName()) ? FileProbe::checkOnce(fileName(), FileProbe::SessionFile) : QString();
}

void HDFSessionImporter::failRestore(const QString &error)
{
    // Nothing of a session that could not be read stays in the store: it is the empty one the
    // restore started from.
    Session().data()->reset();
    refuse(QStringLiteral("Couldn't open session: %1, %2").arg(fileName(), error));
}

// Reports to the log, to listeners of importError and to the progress display. It leaves
// finished() to importData, which must release the lock first.
void HDFSessionImporter::refuse(const QString &text)
{
    MiLog().warning(text);
    emit importError(text);
    emit message(QStringLiteral("Couldn't open session. Check messages."));
    emit progress(100);
}

// The order matters in places: laser log samples are attached to files restored before them, and
// the total beam is calculated from restored channels. Plugin states come last, when the session
// they may refer to is in place. An exception that a step does not absorb skips all the steps
// after it.
void HDFSessionImporter::restore(const h5::File &file)
{
    const h5::Group root = file.root();
    restoreIdentity(root);
    restoreStatsMethods(root);
    emit progress(1);
    emit message(QStringLiteral("Restoring selection groups..."));
    restoreSelectionGroups(root);
    emit progress(10);
    emit message(QStringLiteral("Restoring files data..."));
    restoreFiles(root);
    emit progress(15);
    emit message(QStringLiteral("Restoring samples data..."));
    restoreSamples(root);
    restoreLaserLogSamples(root);
    emit progress(20);
    emit message(QStringLiteral("Restoring messages..."));
    restoreMessages(root);
    emit progress(25);
    emit message(QStringLiteral("Restoring time series data..."));
    restoreChannels(root);
    emit message(QStringLiteral("Restoring DRS settings..."));
    restoreDRSSettings(root);
    restoreViewStates(root);
    emit progress(75);
    emit message(QStringLiteral("Restoring notes..."));
    restoreNotes(root);
    restoreRMData(root);
    emit progress(93);
    emit message(QStringLiteral("Calculating total beam..."));
    // The exporter leaves the total beam out of the file, so it has to be calculated here, after
    // restoreChannels.
    Session().data()->calculateTotalBeam();
    emit message(QStringLiteral("Plugin states..."));
    restorePluginStates(root);
}

void HDFSessionImporter::restoreIdentity(const h5::Group &root)
{
    // A session without a readable identifier is still worth opening, so the failure is only
    // logged.
    try {
        Session().setUuid(QUuid(readText(root, SessionLayout::uuid())));
    } catch (const std::exception &error) {
        qDebug().noquote() << error.what();
    }
}

void HDFSessionImporter::restoreStatsMethods(const h5::Group &root)
{
    try {
        // Read in full before either setter runs, so a missing attribute leaves both methods as
        // they were. A missing key inside it goes to the fallback in statsMethod.
        const QJsonObject methods = readJsonObject(root, SessionLayout::statsMethods());
        DataManager *data = Session().data();
        data->setBaselineStatsMethod(statsMethod(methods.value(SessionLayout::baselineKey())));
        data->setNormalStatsMethod(statsMethod(methods.value(SessionLayout::normalKey())));
    } catch (const std::exception &error) {
        qDebug().noquote() << error.what();
    }
}

void HDFSessionImporter::restoreSelectionGroups(const h5::Group &root)
{
    DataManager *data = Session().data();
    for (const QJsonObject &json : readRecords(root, SessionLayout::selectionGroups())) {
        const QString name = json.value(SessionLayout::nameKey()).toString();
        auto group = onApplicationThread(QSharedPointer<SelectionGroup>::create(data, name, SelectionGroup::sgSample));
        // The group joins the store before it is filled. Its signal is emitted by hand after
        // read(), so that listeners meet it with its contents.
        data->addSelectionGroup(group, false);
        group->read(json);
        emit data->selectionGroupCreated(group);
    }
}

void HDFSessionImporter::restoreFiles(const h5::Group &root)
{
    DataManager *data = Session().data();
    const h5::Group files = root.getGroup(SessionLayout::files());
    for (const QString &member : files.listObjectNames()) {
        // Throws on the first record that cannot be placed, so an import does not succeed with
        // part of its file list missing.
        const QJsonObject json = readFileRecord(files, member);
        // Any other type that readFileRecord lets through is taken for a laser log.
        if (json.value(SessionLayout::fileTypeKey()).toString() == SessionLayout::massSpecFileType()) {
            auto record = onApplicationThread(QSharedPointer<ImportedMassSpecFile>::create());
            record->read(json);
            data->appendFileToFileList(record);
        } else {
            auto record = onApplicationThread(QSharedPointer<ImportedLaserLogFile>::create());
            record->read(json);
            data->appendFileToFileList(record);
        }
    }
}

void HDFSessionImporter::restoreSamples(const h5::Group &root)
{
    DataManager *data = Session().data();
    for (const QJsonObject &json : readRecords(root, SessionLayout::samples())) {
        auto sample = onApplicationThread(QSharedPointer<MireloSampleMetaData>::create());
        sample->read(json);
        data->appendSampleToSampleList(sample);
    }
}

// Must run after restoreFiles: each sample is added to the list of all samples and also to the
// imported log file it came from, which has to exist by then.
void HDFSessionImporter::restoreLaserLogSamples(const h5::Group &root)
{
    DataManager *data = Session().data();
    for (const QJsonObject &json : readRecords(root, SessionLayout::laserLogSamples())) {
        auto sample = onApplicationThread(QSharedPointer<LaserLogSample>::create());
        sample->read(json);
        data->appendLogSampleToLogSampleList(sample);
        const QList<QSharedPointer<ImportedLaserLogFile>> logFiles = data->importedLaserLogFiles();
        // The lock is held for the matching loop only; fetching the list and appending the sample
        // to the store happen before it.
        data->lockImportedFilesList();
        for (const QSharedPointer<ImportedLaserLogFile> &file : logFiles) {
            // The source file name is the link. A sample without a matching file stays in the
            // sample list only, and with several files of that name each receives it.
            if (file && file->fileName() == sample->sourceFileName())
                file->appendSample(sample);
        }
        data->unlockImportedFilesList();
    }
}

void HDFSessionImporter::restoreMessages(const h5::Group &root)
{
    const QJsonObject messages = readJsonObject(root, SessionLayout::messages());
    // Without the entries key this passes an empty array, while a missing attribute has already
    // thrown and ends the restore.
    MiLog().read(messages.value(SessionLayout::logEntriesKey()).toArray());
}

TimeSeriesData::ColumnPtr HDFSessionImporter::readIndexTime(const h5::Group &root, ColumnBounds &bounds)
{
    // Unlike a missing "Special", an unreadable index time would leave every channel at the epoch:
    // both end the restore.
    TimeSeriesData::ColumnPtr indexTime;
    try {
        const h5::DataSet dataSet = root.getGroup(SessionLayout::special()).getDataSet(SessionLayout::indexTime());
        indexTime = ChannelGroupReader::readColumn(dataSet, bounds);
    } catch (const std::exception &error) {
        qDebug().noquote() << error.what();
        qDebug().noquote() << "Warning: Couldn't read index time from session file.";
        // The error is logged for the developer and passed on unchanged, so importData reports the
        // original cause.
        throw;
    }
    return indexTime;
}

void HDFSessionImporter::restoreChannels(const h5::Group &root)
{
    QList<h5::Group> groups;
    // Groups and name lists are all fetched before anything is registered, so a missing one ends
    // the restore before the first channel is read.
    for (const SessionLayout::ChannelGroup &entry : SessionLayout::channelGroups)
        groups << root.getGroup(QLatin1String(entry.name));
    QStringList names;
    for (const h5::Group &group : groups)
        names << readText(group, SessionLayout::names());

    // Filled while the index time is read and handed to the reader, so the bounds of the shared
    // column are at hand for the channels that use it.
    ColumnBounds indexBounds(ColumnBounds::TimeValues);
    const TimeSeriesData::ColumnPtr indexTime = readIndexTime(root, indexBounds);
    DataManager *data = Session().data();
    // The channels on the index time are to share this very column, so the store and the reader
    // get the same pointer. The exporter recognises such channels by that pointer when it saves
    // again.
    data->setIndexTime(indexTime);

    const ChannelGroupReader reader(data, indexTime, indexBounds);
    // One value for each entry of channelGroups, in its order: 30 after the first group, 70 after
    // the fifth. Adding a group to the table needs another value here, or the index runs past the
    // end.
    static const int progressAfter[] = {30, 45, 55, 65, 70};
    for (int i = 0; i < groups.size(); ++i) {
        reader.read(groups.at(i), SessionLayout::channelGroups[size_t(i)].type, names.at(i));
        emit progress(progressAfter[i]);
    }

    // Channel lists that read as empty beside stored channels: damage the restore cannot see.
    if (data->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes) > 0)
        return;
    // Counts channels, not members: a channel with its own times has two members, its values and a
    // time column with the suffix, and adds 1. A total beam member adds 0, since it is not
    // restored from the file.
    int stored = 0;
    for (const h5::Group &group : groups)
        for (const QString &member : group.listObjectNames())
            stored += member.endsWith(SessionLayout::timeSuffix()) || member == SessionLayout::totalBeam() ? 0 : 1;
    if (stored == 0)
        return;
    const QString text = QStringLiteral("The session file %1 stores %2 channels, but none was restored: its channel "
                                        "lists are empty or damaged.")
                             .arg(fileName())
                             .arg(stored);
    // The restore still counts as successful: the text is logged now and emitted by importData at
    // the end.
    MiLog().warningWithOrigin(text, origin(__LINE__));
    m_warnings << text;
}

void HDFSessionImporter::restoreDRSSettings(const h5::Group &root)
{
    const QVariantMap settings = readJsonObject(root, SessionLayout::drsSettings()).toVariantMap();
    // Only the file's: a scheme it does not name starts from its defaults.
    Session().replaceDRSSettings(settings);
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        // One try for each scheme, so a failure costs only that scheme's associated results and
        // the loop goes on.
        try {
            // A null result, for settings whose scheme cannot be created, is passed over without a
            // warning.
            if (DataReductionScheme *scheme = Plugins().createDRS(it.key())) {
                // The scheme is needed only to register its results and is deleted at the end of
                // this block.
                std::unique_ptr<DataReductionScheme> owned(scheme);
                owned->registerAssociatedResults();
            }
        } catch (const std::exception &) {
            MiLog().warningWithOrigin(QStringLiteral("Could not re-establish associated results for %1").arg(it.key()),
                                      origin(__LINE__));
        }
    }
}

void HDFSessionImporter::restoreViewStates(const h5::Group &root)
{
    try {
        emit progress(72);
        emit message(QStringLiteral("Restoring time series state..."));
        Session().setTimeSeriesState(readJsonObject(root, SessionLayout::timeSeriesState()).toVariantMap());
    } catch (const std::exception &error) {
        MiLog().debugWithOrigin(QStringLiteral("Could not restore time series view state: %1").arg(error.what()),
                                origin(__LINE__));
    }
    // Has its own try, so that unreadable time series state does not keep the QA/QC state from
    // being restored.
    try {
        emit progress(73);
        emit message(QStringLiteral("Restoring QA/QC state..."));
        const QString text = readText(root, SessionLayout::qaqcState());
        Session().setQAQCState(QJsonDocument::fromJson(text.toUtf8()).array().toVariantList());
    } catch (const std::exception &error) {
        // Set to empty explicitly, so that no state of the session open before stays behind.
        Session().setQAQCState(QList<QVariant>());
        MiLog().debugWithOrigin(QStringLiteral("Could not restore QA/QC state: %1").arg(error.what()),
                                origin(__LINE__));
    }
    // Written since the program keeps the state of its maps with the session; older files lack it.
    QVariantMap appStates;
    if (root.hasAttribute(SessionLayout::appStates()))
        appStates = readJsonObject(root, SessionLayout::appStates()).toVariantMap();
    // Set even when the file has none, so that the empty map replaces the state of the previous
    // session.
    Session().setAppStates(appStates);
}

void HDFSessionImporter::restoreNotes(const h5::Group &root)
{
    // The notes are not optional: if the attribute cannot be read, the exception ends the restore.
    Session().setNotes(readText(root, SessionLayout::notes()));
    emit Session().notesRestored();
}

void HDFSessionImporter::restoreRMData(const h5::Group &root)
{
    try {
        const QVariantMap rmData = readJsonObject(root, SessionLayout::rmData()).toVariantMap();
        // The materials are not built here. The map, from material name to its record, is left on
        // the session as a dynamic property to be picked up from there.
        Session().setProperty("IncomingSessionRMData", rmData);
    } catch (const h5::Exception &) {
        qDebug().noquote() << "Couldn't get session RM data";
    }
}

void HDFSessionImporter::restorePluginStates(const h5::Group &root)
{
    const QMap<QString, UIPlugin *> plugins = Plugins().uiPluginInstances();
    // Declared outside the try so that only the lookup is guarded; a file without this group
    // simply restores no plugin state.
    h5::Group states;
    try {
        states = root.getGroup(SessionLayout::uiPlugins());
    } catch (const h5::Exception &) {
        qDebug().noquote() << "Couldn't get UIPlugins HDF5 group.";
        return;
    }
    const QStringList members = states.listObjectNames();
    for (UIPlugin *plugin : plugins) {
        if (!plugin)
            continue;
        const QString name = plugin->property("metadata").value<MireloPlugin::PluginMetaData>().name;
        // The exporter keeps a group only for plugins that stored something, so an absent name is
        // an ordinary case and needs no message.
        if (!members.contains(name))
            continue;
        h5::Group group;
        try {
            group = states.getGroup(name);
        } catch (const h5::Exception &) {
            qDebug().noquote() << "Couldn't get group for UIPlugin" << name;
            continue;
        }
        // Outside the try above, so an exception thrown by a plugin here is not absorbed and fails
        // the whole import.
        if (plugin->restoreState(group))
            qDebug().noquote() << "... restored state for" << name;
        else
            qDebug().noquote() << "... didn't restore anything for" << name;
    }
}

// Announces the restored contents once, after all the steps, and then updates the results. It runs
// with the session file closed but while importData still holds the lock, so directly connected
// slots run under it.
void HDFSessionImporter::finishRestore()
{
    DataManager *data = Session().data();
    emit data->logsChanged();
    emit data->dataChanged();
    emit data->selectionGroupsChanged();
    emit data->selectionsChanged();
    emit progress(95);
    emit message(QStringLiteral("Updating results..."));
    Session().results()->update(QList<QSharedPointer<SelectionGroup>>(), QList<QSharedPointer<TimeSeriesData>>());
}
