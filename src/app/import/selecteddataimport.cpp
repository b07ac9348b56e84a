/*
 * Puts the data files and laser logs chosen by the user into the session's store. A data file
 * becomes input channels plus a file record and a sample record, after which the channel bounds
 * and the total beam are computed anew. A laser log becomes sample records and a file record, from
 * which automatic selections are made; the user's group choices are then applied to the resulting
 * groups. Group settings therefore depend on the selections being made first, and the standards
 * are set only on input channels already in the store.
 */
#include "import/selecteddataimport.h"

#include "channels/timeseriesdata.h"
#include "import/importhelper.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "records/importedlaserlogfile.h"
#include "records/importedmassspecfile.h"
#include "records/laserlogsample.h"
#include "records/mirelosamplemetadata.h"
#include "schemes/dataprocessor.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

#include <cmath>

namespace {

// Rounds to the nearest millisecond instead of cutting off: 1.0006 s is 1000.6 ms and becomes
// 1001.
QDateTime atSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)));
}

} // namespace

bool SelectedDataImport::importDataFile(const DataFilesModel::DataFile &file)
{
    // front() and back() below need at least one time point, so a file without any is refused
    // before the store is touched.
    if (!file.time || file.time->is_empty()) {
        MiLog().warning(QStringLiteral("The data file %1 has no time points and was not imported.").arg(file.path));
        return false;
    }
    DataManager *data = Session().data();
    const QDateTime start = atSeconds(file.time->front());
    const QDateTime end = atSeconds(file.time->back());
    QHash<QString, MireloArray *> channels;
    // The map borrows raw pointers from file, which keeps ownership. "TotalBeam" is left out
    // because the store calculates its own further down; channels without an array are skipped.
    for (auto it = file.data.cbegin(); it != file.data.cend(); ++it)
        if (it.key() != QLatin1String("TotalBeam") && it.value())
            channels.insert(it.key(), it.value().data());
    const int points = int(file.time->n_elem);
    const QString machine = file.importer ? file.importer->machineName() : QString();
    // On refusal no file or sample record is added, so the store lists no file whose data it did
    // not take.
    if (!data->addRawDataToInputData(file.sampleNames.join(QLatin1Char(',')), file.channelNames, channels,
                                     file.time.data(), start, end, points, machine, QList<float>(),
                                     QList<QPair<QString, QString>>(), QStringList()))
        return false;

    QSharedPointer<ImportedMassSpecFile> record(
        new ImportedMassSpecFile(start, end, QDir(file.path), QDateTime::currentDateTime(), points, file.channelNames));
    record->setListOfSamples(file.sampleNames);
    record->setMachineName(machine);
    data->appendFileToFileList(record);
    // The file gets a single sample record however many names it has: the first name, or else the
    // file name without its last suffix, so "run.01.csv" gives "run.01".
    const QString sampleName =
        file.sampleNames.isEmpty() ? QFileInfo(file.path).completeBaseName() : file.sampleNames.first();
    data->appendSampleToSampleList(
        QSharedPointer<MireloSampleMetaData>(new MireloSampleMetaData(sampleName, start, end, QDir(file.path))));

    // Covers all input channels, not just the new ones. Each call works on its own channel, and
    // blockingMap returns only when the last is done, so the bounds are ready before the total
    // beam and the signal.
    const auto inputs = data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap());
    QtConcurrent::blockingMap(inputs, [](const QSharedPointer<TimeSeriesData> &channel) {
        channel->calculateDataBounds();
        channel->calculateTimeBounds();
    });
    data->calculateTotalBeam();
    emit data->dataChanged();
    return true;
}

void SelectedDataImport::importLogFile(const LogSamplesModel::LogFile &log, const QList<GroupsModel::Group> &groups,
                                       Interpolator::InterpolatorType baselineType)
{
    DataManager *data = Session().data();
    QList<QSharedPointer<LaserLogSample>> records;
    // Excluded samples get no record and so do not reach the file record's sample list. The offset
    // is added to both ends: start 100 and end 140 with offset 2.5 are stored as 102.5 and 142.5,
    // and the offset itself is stored beside them.
    for (const LogSample &sample : log.samples) {
        if (sample.excluded)
            continue;
        QSharedPointer<LaserLogSample> record(new LaserLogSample(
            sample.name, sample.start + sample.offset, sample.end + sample.offset, QDir(log.path),
            sample.rectangular ? QStringLiteral("rect") : QStringLiteral("circle"), sample.spotHeight, sample.spotWidth,
            sample.repRate, sample.scanSpeed, sample.angle, sample.offset));
        // Set before the record is handed to the store, so whoever finds it there also finds its
        // destination and crops.
        record->setProperty("Destination", sample.destination);
        record->setProperty("StartCrop", sample.startCrop);
        record->setProperty("EndCrop", sample.endCrop);
        data->appendLogSampleToLogSampleList(record);
        records << record;
    }
    // Takes the full sample list, including the excluded ones that were left out of the records.
    const auto arrays = LogSamplesModel::laserData(log.samples);
    QSharedPointer<ImportedLaserLogFile> file(new ImportedLaserLogFile(
        double(log.start.toMSecsSinceEpoch() / 1000), double(log.end.toMSecsSinceEpoch() / 1000), QDir(log.path),
        QDateTime::currentDateTime(), records, 0.0, arrays));
    data->appendFileToFileList(file);
    ImportHelper::instance()->createAutomaticSelections(file, true, true);

    // Looked up after the automatic selections, so a baseline group made by that step gets the
    // spline type too.
    if (const auto baselines = data->firstBaselineGroup())
        baselines->setSplineType(baselineType);

    // Also read after the selections: a chosen group for which the store has no selection group is
    // passed over, along with its standard settings.
    const QStringList names = data->selectionGroupNames();
    for (const GroupsModel::Group &group : groups) {
        if (!names.contains(group.name))
            continue;
        // A group chosen as a reference material holds reference material, whatever its name.
        const auto made = data->selectionGroup(group.name);
        // Only a group still typed as a sample is changed. A PrimaryUPb choice turns it into
        // reference material; a Sample or Baseline choice leaves it, and groups of another type
        // keep theirs.
        if (made && made->type() == SelectionGroup::sgSample && group.type != GroupsModel::Sample &&
            group.type != GroupsModel::Baseline)
            made->setType(SelectionGroup::sgReferenceMaterial);
        // The trace-element default and the channels' own property are set to the same name. With
        // several groups of this type, the last in the list wins.
        if (group.type == GroupsModel::PrimaryTraceElements) {
            DataProcessor::instance()->traceElements()->setSetting(QStringLiteral("DefaultRefMat"), group.name);
            for (const auto &channel : data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
                channel->setProperty("External standard", group.name);
        } else if (group.type == GroupsModel::PrimaryUPb) {
            DataProcessor::instance()->uPbGeochronology()->setSetting(QStringLiteral("ReferenceMaterial"), group.name);
        }
    }
}
