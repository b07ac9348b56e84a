/*
 * Builds a laser-log record from the ablations found in the data files' signal. propose settles
 * one threshold for all files, runs the same finder over the included ones in time order and turns
 * the spans found into samples with names, crops and destinations. Files that yield nothing leave
 * a message instead. The record carries a fixed name, by which isSignalRecord and isSignalPath
 * know it again later.
 */
#include "import/signalselections.h"

#include "import/destinationmatcher.h"
#include "import/groupsmodel.h"
#include "selections/ablationnames.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <cmath>

namespace {

// Serves as both the record's name and the last part of its path. Records made under another name
// would not be recognised.
const QString s_recordName = QStringLiteral("Selections from signal");

} // namespace

arma::vec SignalSelections::combinedSignal(const QList<DataFilesModel::DataFile> &files, const QString &channel)
{
    return DataFilesModel::combinedChannel(files, channel).second;
}

double SignalSelections::defaultThreshold(const QList<DataFilesModel::DataFile> &files, const QString &channel)
{
    return SignalAblationFinder::defaultThreshold(combinedSignal(files, channel));
}

SignalSelections::Proposal SignalSelections::propose(const QList<DataFilesModel::DataFile> &files,
                                                     const QString &channel,
                                                     SignalAblationFinder::Parameters parameters,
                                                     const QStringList &materials, double matchCutoff)
{
    Proposal proposal;
    // Settled before the finder is built, since the finder takes its parameters at construction;
    // NaN or infinity asks for the default.
    if (!std::isfinite(parameters.threshold))
        parameters.threshold = defaultThreshold(files, channel);
    proposal.threshold = parameters.threshold;
    const SignalAblationFinder finder(parameters);

    // Sorts a copy by start time, with ties in the given order. The record's start and end are
    // later taken from the first and last sample, so this order matters.
    QList<DataFilesModel::DataFile> ordered = files;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &a, const auto &b) { return a.startTime < b.startTime; });
    DestinationMatcher matcher(materials, matchCutoff, true);
    QHash<QString, QString> destinations;
    for (const DataFilesModel::DataFile &file : qAsConst(ordered)) {
        if (file.excluded)
            continue;
        const QString name = QFileInfo(file.path).completeBaseName();
        const auto values = file.data.value(channel);
        if (!values || !file.time) {
            proposal.messages << QObject::tr("%1: no channel %2 to find ablations in.").arg(name, channel);
            continue;
        }
        const SignalAblationFinder::Result found = finder.find(*file.time, *values);
        if (!found.message.isEmpty()) {
            proposal.messages << QStringLiteral("%1: %2").arg(name, found.message);
            continue;
        }
        // Files with the same stem share one destination, settled by the first of them that has
        // ablations.
        const QString stem = AblationNames::groupStem(name);
        if (!destinations.contains(stem)) {
            const QString matched = matcher.destination(stem);
            // A match counts only if it is one of the materials; otherwise the stem itself becomes
            // the destination and gets a proposed type.
            const QString destination = materials.contains(matched) ? matched : stem;
            destinations.insert(stem, destination);
            if (!materials.contains(destination))
                proposal.types.insert(destination,
                                      AblationNames::looksLikeStandard(stem) ? GroupsModel::QAQC : GroupsModel::Sample);
        }
        for (int k = 0; k < found.ablations.size(); ++k) {
            const SignalAblationFinder::Span &edges = found.ablations.at(k);
            LogSample sample;
            sample.name = AblationNames::ablationName(name, k, found.ablations.size());
            sample.start = edges.start;
            sample.end = edges.end;
            // Start and end stay at the edges found and the trims go in as crops: edges 100 and
            // 130 with trims 2 and 1 give start 100, end 130, startCrop 2 and endCrop 1.
            sample.nameRowTime = edges.start;
            sample.nextNameRowTime = edges.end;
            sample.startCrop = parameters.startTrim;
            sample.endCrop = parameters.endTrim;
            sample.destination = destinations.value(stem);
            proposal.log.samples << sample;
            proposal.log.texts << sample.name;
        }
        proposal.baselines << found.baselines;
    }
    // Uses the first file as given, not the earliest, and does so even if it is excluded.
    const QString folder = files.isEmpty() ? QString() : QFileInfo(files.first().path).absolutePath();
    proposal.log.path = recordPath(folder);
    proposal.log.name = s_recordName;
    if (!proposal.log.samples.isEmpty()) {
        // Rounds to the nearest millisecond: 12.3456 s becomes 12346 ms.
        const auto at = [](double s) {
            return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(s * 1000.0)), Qt::UTC);
        };
        proposal.log.start = at(proposal.log.samples.first().start);
        proposal.log.end = at(proposal.log.samples.last().end);
        proposal.log.duration = proposal.log.samples.last().end - proposal.log.samples.first().start;
    }
    return proposal;
}

QString SignalSelections::recordPath(const QString &folder)
{
    return QDir(folder).filePath(s_recordName);
}

bool SignalSelections::isSignalRecord(const LogFileRecord &log)
{
    return log.name == s_recordName;
}

bool SignalSelections::isSignalPath(const QString &path)
{
    return QFileInfo(path).fileName() == s_recordName;
}
