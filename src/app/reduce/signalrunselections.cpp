/*
 * Turns the signal of one channel into selections, file by file, and sorts them into groups.
 * make() fixes a single set of finder parameters, cuts the channel's time and signal to the span
 * of an imported file, and hands that piece to SignalAblationFinder. The spans that come back are
 * collected per group in memory and reach the groups only after the last file. What goes wrong
 * with one file becomes a message, while a missing channel or a run without ablations becomes the
 * error of the Outcome.
 */
#include "reduce/signalrunselections.h"

#include "records/importedmassspecfile.h"
#include "selections/ablationnames.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QFileInfo>
#include <QObject>

#include <QHash>
#include <QList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A group that already has the name is returned with the type it has; the type asked for counts
// only when the group is created here.
QSharedPointer<SelectionGroup> groupNamed(const QString &name, SelectionGroup::SelectionGroupType type)
{
    DataManager *data = Session().data();
    if (data->selectionGroupNames().contains(name))
        return data->selectionGroup(name);
    return data->createSelectionGroup(name, type);
}

} // namespace

SignalRunSelections::Outcome SignalRunSelections::make(const ReduceConfig &config)
{
    Outcome outcome;
    DataManager *data = Session().data();
    const auto channel = data->timeSeries(config.selectionChannel, TimeSeriesData::AllTimeSeriesTypes);
    if (!channel || !channel->time() || !channel->data()) {
        outcome.error =
            QObject::tr("no channel %1 to find the ablations in (selections.channel)").arg(config.selectionChannel);
        return outcome;
    }
    const arma::vec &time = *channel->time();
    const arma::vec &signal = *channel->data();
    // A copy, since the threshold may be filled in. A threshold that is not finite means that none
    // was given; the default then comes from the whole signal, before it is cut into files, so
    // that files are judged alike.
    SignalAblationFinder::Parameters parameters = config.finder;
    if (!std::isfinite(parameters.threshold))
        parameters.threshold = SignalAblationFinder::defaultThreshold(signal);
    const SignalAblationFinder finder(parameters);

    // The time column ascends: a file's points lie between two binary searches.
    const double *const first = time.memptr();
    const double *const last = first + time.n_elem;

    auto files = data->importedMassSpecFiles();
    std::stable_sort(files.begin(), files.end(),
                     [](const auto &a, const auto &b) { return a->startTimestamp() < b->startTimestamp(); });
    // Each group gets its selections at once, in the order the groups were first met: a group sorts its
    // list at every addition, and one at a time made a long run quadratic.
    std::vector<QSharedPointer<SelectionGroup>> order;
    // Keyed by the bare pointer; the shared pointers in order keep the groups alive until the
    // lists are handed over.
    QHash<SelectionGroup *, QList<QSharedPointer<Selection>>> made;
    const auto add = [&](const QSharedPointer<SelectionGroup> &group, QSharedPointer<Selection> selection) {
        auto &list = made[group.data()];
        // A list is empty only at the group's first selection, because an append follows at once;
        // so a group enters order once.
        if (list.isEmpty())
            order.push_back(group);
        list << std::move(selection);
    };
    const auto baseline = groupNamed(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    for (const auto &file : qAsConst(files)) {
        const QString name = QFileInfo(file->fileName()).completeBaseName();
        // Both ends of the file count. With times 0, 1, 2, 3, 4 and a file from 1 to 3, from is 1
        // and to is 4, which takes the points 1 to 3. subvec() includes its last index, hence to -
        // 1, and a file without points must not get there.
        const std::size_t from = std::size_t(std::lower_bound(first, last, file->startTimestamp()) - first);
        const std::size_t to = std::size_t(std::upper_bound(first, last, file->endTimestamp()) - first);
        const arma::vec t = to > from ? arma::vec(time.subvec(from, to - 1)) : arma::vec();
        const arma::vec s = to > from ? arma::vec(signal.subvec(from, to - 1)) : arma::vec();
        const SignalAblationFinder::Result found = finder.find(t, s);
        // A message ends the work on this file, so it adds no baselines either.
        if (!found.message.isEmpty()) {
            outcome.messages << QStringLiteral("%1: %2").arg(name, found.message);
            continue;
        }
        for (int k = 0; k < found.selections.size(); ++k) {
            const QString ablation = AblationNames::ablationName(name, k, found.selections.size());
            const ReduceConfig::GroupRule *rule = config.ruleFor(ablation);
            const bool material = rule && !rule->material.isEmpty();
            // A rule's reference material wins over its group, and the file's stem serves when no
            // rule matches. Only the first case asks for a reference-material group.
            const QString groupName = material ? rule->material : rule ? rule->group : AblationNames::groupStem(name);
            const auto group =
                groupNamed(groupName, material ? SelectionGroup::sgReferenceMaterial : SelectionGroup::sgSample);
            const SignalAblationFinder::Span &span = found.selections.at(k);
            auto selection = QSharedPointer<Selection>::create(group, span.start, span.end, false);
            selection->setName(ablation);
            add(group, std::move(selection));
            ++outcome.ablations;
        }
        for (const SignalAblationFinder::Span &span : found.baselines)
            add(baseline, QSharedPointer<Selection>::create(baseline, span.start, span.end, false));
    }
    for (const auto &group : order)
        group->addSelections(made.value(group.data()));
    // Messages of single files stay in the outcome even when other files gave ablations; they
    // become part of an error only when the count is 0.
    if (outcome.ablations == 0)
        outcome.error = QObject::tr("no ablations found in the signal of %1: %2")
                            .arg(config.selectionChannel, outcome.messages.join(QStringLiteral("; ")));
    return outcome;
}
