/*
 * Turns the samples of an imported laser log into selections, and on request the gaps before and
 * between them into baselines. A key built from file name, sample name and index is stored on the
 * selection, and a later run recognises its own work by it. A sample whose key is already in its
 * group is skipped, while a baseline found by key is moved to the new times. Replacing removes the
 * earlier selections before new ones are made. Spans wholly outside the data's index time are not
 * created.
 */
#include "import/automaticselections.h"

#include "helpers/textmatching.h"
#include "import/importsettings.h"
#include "records/importedlaserlogfile.h"
#include "records/laserlogsample.h"
#include "refmat/referencematerialmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDebug>
#include <QHash>
#include <QThread>

#include <algorithm>

namespace {

using SelectionPtr = QSharedPointer<Selection>;
using GroupPtr = QSharedPointer<SelectionGroup>;

const char *const s_importId = "ImportId";

QString importId(const SelectionPtr &selection)
{
    // A selection without the property gives an empty text, which equals none of the keys built
    // here, so hand-made selections do not match.
    return selection->property(QLatin1String(s_importId)).toString();
}

SelectionPtr findByImportId(const QList<SelectionPtr> &selections, const QString &key)
{
    for (const SelectionPtr &selection : selections)
        if (selection && importId(selection) == key)
            return selection;
    return SelectionPtr();
}

// The key of the baseline before sample k.
QString baselineKey(const QString &fileName, const QList<QSharedPointer<LaserLogSample>> &samples, int k)
{
    // The index keeps equal sample names apart: file "run.csv", sample "glass" and k = 2 give
    // "run.csvglass2".
    return fileName + samples.at(k)->sampleName() + QString::number(k);
}

SelectionPtr makeSelection(const GroupPtr &group, double start, double end, const QString &key)
{
    // An object can be moved to another thread only from the one it lives in, so this happens
    // right after construction, before a group holds it.
    SelectionPtr selection(new Selection(group, start, end, false));
    // Workers have no event loop: the session's thread owns what enters the session.
    selection->moveToThread(Session().thread());
    selection->setProperty(QLatin1String(s_importId), key);
    return selection;
}

// Removes what an earlier call made for this log: its sample selections in every group and its
// baselines, leaving other logs' and hand-made selections alone.
void removeEarlierSelections(DataManager *data, const QString &fileName,
                             const QList<QSharedPointer<LaserLogSample>> &samples)
{
    // Baselines are recognised by their exact keys, rebuilt from the present samples, so name and
    // index must still agree. Sample selections need only the file prefix, whatever their name or
    // index.
    QStringList baselineKeys;
    for (int k = 0; k < samples.size(); ++k)
        baselineKeys << baselineKey(fileName, samples, k);
    const QString samplePrefix = fileName + QStringLiteral("||");
    for (const QString &name : data->selectionGroupNames()) {
        const GroupPtr group = data->selectionGroup(name);
        if (!group)
            continue;
        const bool baselines = group->type() == SelectionGroup::sgBaseline;
        // Gathered first and removed in one call, so the group does not change while its
        // selections are walked.
        QList<SelectionPtr> earlier;
        for (const SelectionPtr &selection : group->selections()) {
            if (!selection)
                continue;
            const QString key = importId(selection);
            if (key.startsWith(samplePrefix) || (baselines && baselineKeys.contains(key)))
                earlier << selection;
        }
        if (!earlier.isEmpty())
            group->removeSelections(earlier);
    }
}

// Strictly before the first or after the last index time; with no index time, every span is outside.
bool outsideIndexTime(double start, double end, const arma::Col<double> &indexTime)
{
    // Expects ascending index times. A span that only touches or partly overlaps the range counts
    // as inside: with times 10 to 50, a span 5 to 10 passes and 2 to 9 does not.
    return indexTime.is_empty() || end < indexTime.front() || start > indexTime.back();
}

void createSampleSelections(DataManager *data, const QString &fileName,
                            const QList<QSharedPointer<LaserLogSample>> &samples)
{
    const QStringList materials = Session().RMs()->referenceMaterialNames();
    const auto indexTime = data->indexTime();
    // Keeps the groups in order of first use, which the hash would not, and holds them alive while
    // the hash knows them by plain pointer.
    QList<GroupPtr> receivers;
    QHash<SelectionGroup *, QList<SelectionPtr>> made;
    for (int i = 0; i < samples.size(); ++i) {
        const QSharedPointer<LaserLogSample> &sample = samples.at(i);
        const QString name = sample->sampleName();
        QString destination = sample->property("Destination").toString();
        // A destination set on the sample wins. Otherwise the name is matched against the
        // reference materials and the current groups, including those made for earlier samples in
        // this loop; with no match, the sample's own name is used.
        if (destination.isEmpty()) {
            destination = MireloHelpers::bestMatch(name, materials + data->selectionGroupNames(), 0.5);
            if (destination.isEmpty())
                destination = name;
        }
        // The type is chosen only when the group is created; an existing group keeps the one it
        // has.
        if (!data->selectionGroupNames().contains(destination))
            data->createSelectionGroup(destination, materials.contains(destination)
                                                        ? SelectionGroup::sgReferenceMaterial
                                                        : SelectionGroup::sgSample);
        const GroupPtr group = data->selectionGroup(destination);
        const QString key = fileName + QStringLiteral("||") + name + QStringLiteral("||") + QString::number(i);
        // The existing selection stays as it is, so changed times or crops take effect only after
        // a replacing run.
        if (findByImportId(group->selections(), key))
            continue;
        if (outsideIndexTime(sample->startTimestamp(), sample->endTimestamp(), *indexTime)) {
            qDebug().noquote() << QStringLiteral("Skipped creating a selection that would have been out of bounds: ") +
                                      name;
            continue;
        }
        // A missing crop property reads as 0. A sample from 10 to 40 with crops 2 and 3 gives 12
        // to 37.
        const double start = sample->startTimestamp() + sample->property("StartCrop").toDouble();
        const double end = sample->endTimestamp() - sample->property("EndCrop").toDouble();
        // Written as a negation so that a NaN time is rejected too, along with empty and reversed
        // spans.
        if (!(end > start)) {
            qDebug().noquote() << QStringLiteral("Skipped creating a selection with no time left after cropping: ") +
                                      name;
            continue;
        }
        const SelectionPtr selection = makeSelection(group, start, end, key);
        selection->setName(name);
        // Must come before the hash access below, which creates the entry; otherwise the group
        // would never be listed.
        if (!made.contains(group.data()))
            receivers << group;
        made[group.data()] << selection;
        qDebug() << "Added selection" << selection->name() << "to group" << group->name();
    }
    for (const GroupPtr &group : receivers)
        group->addSelections(made.value(group.data()));
}

// A candidate gap in milliseconds, while selections and index times are in seconds. The flag only
// picks the wording of the log messages.
struct Baseline
{
    bool initial;
    double startMs;
    double endMs;
    QString key;
};

void treatBaseline(const Baseline &baseline, const GroupPtr &group, const QList<SelectionPtr> &existing,
                   const arma::Col<double> &indexTime, double minTime)
{
    const double duration = baseline.endMs - baseline.startMs;
    // The minimum is in seconds, so 2 means 2000 ms. Wash times wider than the gap make the
    // duration negative, which also ends here for a minimum of zero or more.
    if (duration < minTime * 1000.0) {
        qDebug().noquote() << QStringLiteral("Tried to create a baseline with ") + QString::number(duration) +
                                  QStringLiteral(" ms duration, which is less than the minimum allowed: ") +
                                  QString::number(minTime);
        return;
    }
    const double start = baseline.startMs / 1000.0;
    const double end = baseline.endMs / 1000.0;
    if (outsideIndexTime(start, end, indexTime)) {
        qDebug() << (baseline.initial ? "Skipped creating first baseline because it would be outside of index time"
                                      : "Skipped making a baseline that would be out of bounds");
        return;
    }
    // Reached only by a gap that passed both tests, so an existing baseline keeps its old times
    // when the new gap fails one.
    if (const SelectionPtr selection = findByImportId(existing, baseline.key)) {
        qDebug() << (baseline.initial ? "Updating existing initial baseline selection..."
                                      : "Updating existing baseline selection...");
        selection->setStartTimestamp(start);
        selection->setEndTimestamp(end);
        return;
    }
    qDebug().noquote() << (baseline.initial ? QStringLiteral("Creating initial baseline selection of duration ")
                                            : QStringLiteral("Creating baseline selection of duration ")) +
                              QString::number(duration);
    group->addSelection(makeSelection(group, start, end, baseline.key));
}

void createBaselines(DataManager *data, const QString &fileName, const QList<QSharedPointer<LaserLogSample>> &samples)
{
    QSettings *settings = Settings::instance();
    // These settings become milliseconds here; the minimum stays in seconds because treatBaseline
    // converts it.
    const double washin = Settings::WashinTime(settings) * 1000.0;
    const double washout = Settings::WashoutTime(settings) * 1000.0;
    const double minTime = Settings::MinTime(settings);
    const double maxTime = Settings::MaxTime(settings) * 1000.0;

    // No sample to bound a gap: no group left empty for a scheme to stumble on.
    if (samples.isEmpty())
        return;
    // An existing baseline group is used whatever its name; "Baselines" is created only when there
    // is none.
    if (!data->haveBaselineGroup())
        data->createSelectionGroup(QStringLiteral("Baselines"), SelectionGroup::sgBaseline);
    const GroupPtr group = data->firstBaselineGroup();
    const QList<SelectionPtr> existing = group->selections();
    const auto indexTime = data->indexTime();

    // Pass k handles the gap after sample k, and the first pass also the one before sample 0.
    // Nothing is made after the last sample.
    for (int k = 0; k < samples.size(); ++k) {
        qDebug().noquote() << QStringLiteral("SampleName: ") + samples.at(k)->sampleName();
        if (k == 0) {
            const double start0 = samples.at(0)->startTimestamp() * 1000.0;
            // The maximum counts back from the sample's start, not from the baseline's end. With a
            // start at 60 s, wash-in 1 s, maximum 20 s and data from 0, the baseline runs from 40
            // to 59 s.
            treatBaseline({true, std::max(start0 - maxTime, data->globalStartTimeInMilliSec()), start0 - washin,
                           baselineKey(fileName, samples, 0)},
                          group, existing, *indexTime, minTime);
        }
        if (k + 1 < samples.size()) {
            const double nextStart = samples.at(k + 1)->startTimestamp() * 1000.0;
            const double end = samples.at(k)->endTimestamp() * 1000.0;
            // Keyed by the sample that follows the gap. For an end at 100 s, next start at 130 s,
            // washout 5 s, wash-in 1 s and maximum 20 s, it runs from 110 to 129 s; a maximum of
            // 40 s would start it at 105 s.
            treatBaseline({false, std::max(nextStart - maxTime, end + washout), nextStart - washin,
                           baselineKey(fileName, samples, k + 1)},
                          group, existing, *indexTime, minTime);
        }
    }
}

} // namespace

void createAutomaticSelections(const QSharedPointer<ImportedLaserLogFile> &log, bool makeBaselines, bool replace)
{
    DataManager *data = Session().data();
    const QString fileName = log->fileName();
    const QList<QSharedPointer<LaserLogSample>> samples = log->samples();
    // Earlier baselines go as well, even when no new ones are asked for.
    if (replace)
        removeEarlierSelections(data, fileName, samples);
    createSampleSelections(data, fileName, samples);
    if (makeBaselines)
        createBaselines(data, fileName, samples);
}
