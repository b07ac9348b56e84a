/*
 * Builds and caches one curve per pair of selection group and channel, sampled on the session's
 * index time. spline compares a stored hash with the current one and goes through update when the
 * curve is missing or stale; update and updateSpline both end in computeSpline. That method
 * gathers one row per selection, cleans and sorts the rows, splits them at discontinuities, has
 * calculateSpline evaluate each segment and stores the result. The cache m_splines is guarded by
 * the session's m_splinesMutex, while the held preferences have their own mutex in the manager.
 */
#include "splines/splinemanager.h"
#include "helpers/notanumber.h"

#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/akimasplineinterpolator.h"
#include "splines/linearfitinterpolator.h"
#include "splines/meaninterpolator.h"
#include "splines/nearestinterpolator.h"
#include "splines/newsplineinterpolator.h"
#include "splines/nodatainterpolator.h"
#include "splines/parallelblocks.h"
#include "splines/stepaverageinterpolator.h"
#include "splines/stepbackwardinterpolator.h"
#include "splines/stepforwardinterpolator.h"
#include "splines/steplinearinterpolator.h"
#include "splines/weightedlinearfitinterpolator.h"
#include "store/datamanager.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaEnum>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// valueToKey returns null for a number that no enumerator has, which a cast from a stored integer
// can produce.
bool inEnumeration(Interpolator::InterpolatorType type)
{
    return QMetaEnum::fromType<Interpolator::InterpolatorType>().valueToKey(int(type)) != nullptr;
}

// One row per included selection.
struct Row
{
    // x is the selection's mid time. weight holds one standard error, not an inverse variance, and
    // median is filled only for MeanMedian.
    double x, start, end, value, weight, median;
};

} // namespace

SplineManager::SplineManager(QObject *parent) : QObject(parent) {}

SplineManager::~SplineManager() = default;

// Returns the cached curve or computes it first. The result is null when nothing could be stored
// for the pair, for instance because update skips the channel or the index time has no points.
QSharedPointer<TimeSeriesData> SplineManager::spline(QSharedPointer<SelectionGroup> group,
                                                     QSharedPointer<TimeSeriesData> channel)
{
    if (!group || !channel)
        throw std::runtime_error("Attempted to get a spline with a null group or time series object.");
    const Key key(group->name(), channel->name());
    std::mutex &lock = Session().m_splinesMutex;

    bool present = false;
    QSharedPointer<TimeSeriesData> stored;
    {
        // The lock covers just the lookup. It has to be released before update, because
        // computeSpline takes the same non-recursive mutex to store its result.
        std::lock_guard<std::mutex> guard(lock);
        const auto it = m_splines.constFind(key);
        present = it != m_splines.constEnd();
        if (present)
            stored = it.value();
    }
    bool recompute = !present || !stored;
    if (!recompute) {
        const uint current = channel->hash(0) + group->hash(0);
        // The sum must be formed exactly as in computeSpline, which writes this property;
        // otherwise curves would be recomputed on each request.
        recompute = stored->property("SplineHash").toUInt() != current;
    }
    if (recompute)
        update({group}, {channel});

    std::lock_guard<std::mutex> guard(lock);
    // For a key that is still absent, operator[] inserts a null entry. The test of stored above
    // treats such an entry as missing, so the next request tries again.
    return m_splines[key];
}

// An empty list stands for everything the data manager has: empty groups with one channel
// recomputes that channel for each group. Curves are computed without comparing hashes, so this
// also serves as a forced refresh.
void SplineManager::update(QList<QSharedPointer<SelectionGroup>> groups, QList<QSharedPointer<TimeSeriesData>> channels)
{
    Q_EMIT updateStart();
    DataManager *data = Session().data();
    if (groups.isEmpty())
        groups = data->selectionGroups();
    if (channels.isEmpty())
        channels = data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap());
    // Read once for the whole batch, so its curves share the same break settings even if the
    // preferences change meanwhile.
    const Discontinuities breaks = discontinuities();
    for (const auto &group : groups) {
        for (const auto &channel : channels) {
            if (channel->name().contains(QStringLiteral("InternalStandard")))
                continue;
            computeSpline(group, channel, breaks);
        }
    }
    Q_EMIT updateFinished();
}

SplineManager::Discontinuities SplineManager::Discontinuities::fromSettings()
{
    QSettings settings;
    Discontinuities read;
    read.mode = settings.value(QStringLiteral("Splines/Discontinuities/Mode"), QStringLiteral("None")).toString();
    // The stored number is multiplied by 60 to get seconds: the default 60.0 becomes 3600.
    read.gapSeconds = settings.value(QStringLiteral("Splines/Discontinuities/Gap"), 60.0).toDouble() * 60.0;
    return read;
}

// While at least one PreferencesHold exists, the copy taken by the first hold is returned;
// otherwise the settings are read anew. The mutex is released before that read.
SplineManager::Discontinuities SplineManager::discontinuities()
{
    {
        std::lock_guard<std::mutex> guard(m_holdMutex);
        if (m_holds > 0)
            return m_held;
    }
    return Discontinuities::fromSettings();
}

// Freezes the discontinuity settings for as long as the object lives. Holds may nest or overlap
// across threads: the first reads the settings and later ones just raise the count. A null manager
// makes the hold do nothing.
SplineManager::PreferencesHold::PreferencesHold(SplineManager *manager) : m_manager(manager)
{
    if (!m_manager)
        return;
    std::lock_guard<std::mutex> guard(m_manager->m_holdMutex);
    if (m_manager->m_holds++ == 0)
        m_manager->m_held = Discontinuities::fromSettings();
}

// Changed settings take effect once the last hold is gone. The manager is used here, so it must
// outlive its holds.
SplineManager::PreferencesHold::~PreferencesHold()
{
    if (!m_manager)
        return;
    std::lock_guard<std::mutex> guard(m_manager->m_holdMutex);
    --m_manager->m_holds;
}

// Recomputes one pair without the updateStart and updateFinished signals and without the name test
// that update applies.
void SplineManager::updateSpline(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel)
{
    computeSpline(group, channel, discontinuities());
}

// Computes one curve and replaces the cached one. It returns without touching the cache when the
// index time stays empty, so an earlier curve then remains in place.
void SplineManager::computeSpline(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel,
                                  const Discontinuities &discontinuities)
{
    // Both hashes before anything is read, so a change made while computing leaves the spline stale.
    const uint hash = channel->hash(0) + group->hash(0);
    const Interpolator::InterpolatorType type = group->splineType();
    const QString groupName = group->name();
    const QString channelName = channel->name();
    ResultsManager *results = Session().results();
    DataManager *data = Session().data();

    std::vector<Row> rows;
    // Smallest weight allowed, relative to the channel's size: a maximum of 5e6 gives 5e-6. It
    // keeps a zero uncertainty from giving a point unlimited influence in a weighted fit.
    const double floor = std::abs(channel->dataMax()) * 1e-12;
    for (const auto &selection : group->selections()) {
        // A selection that has links but is not itself the linked one is left out; the linked one
        // contributes its linked start and end times instead.
        if (selection->hasLinks() && !selection->isLinked())
            continue;
        const Result r = results->result(selection, channel);
        Row row;
        row.x = selection->midTimestamp();
        const bool linked = selection->isLinked();
        row.start = linked ? selection->linkedStartTimestamp() : selection->startTimestamp();
        row.end = linked ? selection->linkedEndTimestamp() : selection->endTimestamp();
        row.value = r.value();
        row.median = type == Interpolator::MeanMedian ? channel->median(selection) : 0.0;
        // Halving the two-standard-error figure gives one standard error.
        row.weight = r.uncertaintyAs2SE() * 0.5;
        // isnormal is false for zero, subnormal, infinite and NaN values, so a point without a
        // usable uncertainty is kept with the floor as its weight.
        if (!std::isnormal(row.weight) || row.weight < floor)
            row.weight = floor;
        rows.push_back(row);
    }

    // Duplicate times: the first row of each finite x (in the group's order) stays.
    {
        std::vector<size_t> order;
        // NaN has no place in an ordering and would break the sort, so rows with a non-finite x
        // are left out here and removed further down.
        for (size_t i = 0; i < rows.size(); ++i)
            if (std::isfinite(rows[i].x))
                order.push_back(i);
        // Sorting indices leaves rows in the group's order, and stability puts the earliest row of
        // equal times first. For x = 5, 3, 5 the order is 1, 0, 2, and row 2 is dropped.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows[a].x < rows[b].x; });
        std::vector<bool> drop(rows.size(), false);
        int removed = 0;
        for (size_t k = 1; k < order.size(); ++k) {
            if (rows[order[k]].x == rows[order[k - 1]].x) {
                drop[order[k]] = true;
                ++removed;
            }
        }
        if (removed > 0) {
            std::vector<Row> kept;
            for (size_t i = 0; i < rows.size(); ++i)
                if (!drop[i])
                    kept.push_back(rows[i]);
            rows.swap(kept);
            MiLog().debugWithOrigin(
                QStringLiteral("Removed %1 duplicate selections for %2 spline calculation for group %3")
                    .arg(removed)
                    .arg(channelName, groupName),
                QString::fromUtf8(Q_FUNC_INFO));
        }
    }

    // Runs after the duplicates are gone, so if the first row of a time has a non-finite value,
    // that time contributes no point.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const Row &r) {
                                  return !std::isfinite(r.x) || !std::isfinite(r.value) || !std::isfinite(r.weight);
                              }),
               rows.end());
    // Time order is what the gap search below relies on when it compares neighbouring rows.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.x < b.x; });

    // Breaks between segments fitted separately.
    std::vector<double> breaks;
    {
        const QString &mode = discontinuities.mode;
        // The empty branch leaves breaks empty, giving a single segment. A mode that matches none
        // of the words ends the same way.
        if (mode.contains(QStringLiteral("None"))) {
        } else if (mode.contains(QStringLiteral("time"))) {
            const double gap = discontinuities.gapSeconds;
            // With a gap of 3600 s and rows at 0, 100 and 5000, the one break lies at (100 + 5000)
            // / 2 = 2550. A distance equal to the gap does not split.
            for (size_t i = 1; i < rows.size(); ++i)
                if (rows[i].x - rows[i - 1].x > gap)
                    breaks.push_back((rows[i - 1].x + rows[i].x) / 2.0);
        } else if (mode.contains(QStringLiteral("data")) || mode.contains(QStringLiteral("log"))) {
            std::vector<std::pair<double, double>> spans;
            if (mode.contains(QStringLiteral("data"))) {
                for (const auto &file : data->importedMassSpecFiles())
                    spans.emplace_back(file->startTimestamp(), file->endTimestamp());
            } else {
                for (const auto &file : data->importedLaserLogFiles())
                    spans.emplace_back(file->startTimestamp(), file->endTimestamp());
            }
            std::stable_sort(spans.begin(), spans.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            // Breaks lie halfway between the end of one file and the start of the next, so three
            // files give two breaks and a single file none.
            for (size_t i = 1; i < spans.size(); ++i)
                breaks.push_back((spans[i - 1].second + spans[i].first) / 2.0);
        }
    }

    Column x(rows.size()), y(rows.size()), w(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        // Step curves change at a selection's edge, so StepForward places the point at its start
        // and StepBackward at its end; the others use the mid time.
        x[i] = type == Interpolator::StepForward ? r.start : type == Interpolator::StepBackward ? r.end : r.x;
        y[i] = type == Interpolator::MeanMedian ? r.median : r.value;
        w[i] = r.weight;
    }

    const QString name = QStringLiteral("%1_%2").arg(channelName, groupName);
    ColumnPtr t = data->indexTime();
    // An empty index time is built on demand and then fetched again. dataChanged is emitted only
    // after that has produced points.
    if (t->is_empty()) {
        data->calculateTotalBeam();
        t = data->indexTime();
        if (t->is_empty()) {
            MiLog().warningWithOrigin(
                QStringLiteral("Could not compute spline \"%1\" due to an IndexTime issue (no points)").arg(name),
                QString::fromUtf8(Q_FUNC_INFO));
            return;
        }
        Q_EMIT data->dataChanged();
    }
    // The last index time closes the final segment, so breaks has at least one element and a size
    // of 1 means the curve is not split.
    breaks.push_back(t->back());

    ColumnPtr values;
    if (breaks.size() == 1) {
        // The unsplit case uses every row, including points after the last index time, which the
        // segment test below would exclude.
        values = calculateSpline(x, y, w, interpolatorAdjustedForAvailableData(int(rows.size()), type), t);
    } else {
        // Starts as NaN, so samples that fall in no segment stay marked as having no value.
        values.reset(new Column(t->n_elem, arma::fill::value(kNaN)));
        double lo = 0.0;
        for (const double hi : breaks) {
            // Both comparisons are strict: a point exactly on a break belongs to neither
            // neighbour.
            const arma::uvec inside = arma::find(x > lo && x < hi);
            // Samples lo < t <= hi, found by binary search on the ascending index time.
            const auto first = std::upper_bound(t->begin(), t->end(), lo) - t->begin();
            const auto last = std::upper_bound(t->begin(), t->end(), hi) - t->begin();
            if (last > first) {
                const ColumnPtr at(new Column(t->subvec(arma::uword(first), arma::uword(last - 1))));
                const ColumnPtr fitted =
                    calculateSpline(x.elem(inside), y.elem(inside), w.elem(inside),
                                    interpolatorAdjustedForAvailableData(int(inside.n_elem), type), at);
                values->subvec(arma::uword(first), arma::uword(last - 1)) = *fitted;
            }
            lo = hi;
        }
    }

    // On the channel's own time column its time bounds are taken over instead of scanning the column again,
    // and the values' bounds are taken in blocks side by side.
    QSharedPointer<TimeSeriesData> result;
    bool finite = true;
    // Compares the pointers, not the contents: the channel's bounds can be taken over only if it
    // shares this very column.
    if (channel->time() == t) {
        const ColumnBounds bounds = parallelblocks::dataBounds(*values, &finite);
        result = TimeSeriesData::onTimeOf(*channel, name, TimeSeriesData::tsSpline, values, bounds);
    }
    // Also catches a result from onTimeOf that is null or sits on another time column. The finite
    // flag is then worked out again for the plain series.
    if (!result || result->time() != t) {
        result.reset(new TimeSeriesData(name, TimeSeriesData::tsSpline, t, values));
        finite = values->is_finite();
    }
    // One non-finite sample is enough for the message, and the curve is stored all the same.
    // Without rows NaN is the expected outcome, so nothing is logged.
    if (!finite && !rows.empty())
        MiLog().error(QStringLiteral("The spline for group %1 and channel %2 was null. You should change the spline "
                                     "type, or adjust your spline settings in mirelo's Stats Preferences.")
                          .arg(groupName, channelName));
    result->setProperty("SplineHash", QVariant::fromValue<uint>(hash));

    // Locked only for the insertion, so other threads can read cached curves during the
    // computation. insert replaces an existing entry, while callers holding the old curve keep it
    // alive through their shared pointer.
    std::lock_guard<std::mutex> guard(Session().m_splinesMutex);
    m_splines.insert(Key(groupName, channelName), result);
}

// Builds the interpolator for the type, evaluates it at the given times and returns the values in
// a new column of that length. A null `at` means the whole index time. The interpolator lives only
// for this call.
SplineManager::ColumnPtr SplineManager::calculateSpline(const Column &x, const Column &y, const Column &w,
                                                        Interpolator::InterpolatorType type, ColumnPtr at)
{
    if (!at)
        at = Session().data()->indexTime();
    std::unique_ptr<Interpolator> interpolator;
    switch (type) {
    case Interpolator::NoData:
        interpolator.reset(new NoDataInterpolator());
        break;
    case Interpolator::MeanMean:
    // Both mean types share one interpolator, because computeSpline has already put the medians
    // into y for MeanMedian.
    case Interpolator::MeanMedian:
        interpolator.reset(new MeanInterpolator(x, y));
        break;
    case Interpolator::LinearFit:
        interpolator.reset(new LinearFitInterpolator(x, y));
        break;
    case Interpolator::WeightedLinearFit:
        interpolator.reset(new WeightedLinearFitInterpolator(x, y, w));
        break;
    case Interpolator::StepLinear:
        interpolator.reset(new StepLinearInterpolator(x, y));
        break;
    case Interpolator::StepForward:
        interpolator.reset(new StepForwardInterpolator(x, y));
        break;
    case Interpolator::StepBackward:
        interpolator.reset(new StepBackwardInterpolator(x, y));
        break;
    case Interpolator::StepAverage:
        interpolator.reset(new StepAverageInterpolator(x, y));
        break;
    case Interpolator::Nearest:
        interpolator.reset(new NearestInterpolator(x, y));
        break;
    case Interpolator::Akima:
        interpolator.reset(new AkimaSplineInterpolator(x, y));
        break;
    case Interpolator::Spline_NoSmoothing:
        interpolator.reset(new NewSplineInterpolator(x, y, w, 0.0));
        break;
    case Interpolator::Spline_Smooth1:
    case Interpolator::Spline_Smooth2:
    case Interpolator::Spline_Smooth3:
    case Interpolator::Spline_Smooth4:
    case Interpolator::Spline_Smooth5:
    case Interpolator::Spline_Smooth6:
    case Interpolator::Spline_Smooth7:
    case Interpolator::Spline_Smooth8:
    case Interpolator::Spline_Smooth9: {
        static const double factors[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
        // Indexing by distance from Spline_Smooth1 needs the nine enumerators to stay consecutive
        // and in this order: Spline_Smooth3 gives index 2 and the factor 0.3.
        interpolator.reset(new NewSplineInterpolator(x, y, w, factors[int(type) - int(Interpolator::Spline_Smooth1)]));
        break;
    }
    case Interpolator::Spline_Smooth10:
        interpolator.reset(new NewSplineInterpolator(x, y, w, 0.999999999));
        break;
    case Interpolator::Spline_AutoSmooth:
        interpolator.reset(new NewSplineInterpolator(x, y, w, -1.0));
        break;
    }
    // The switch has no default, so a number outside the enumeration arrives here with a null
    // pointer and gets the mean.
    if (!interpolator) {
        qDebug() << Q_FUNC_INFO << "Warning: splineType defaulted to MeanMean.";
        interpolator.reset(new MeanInterpolator(x, y));
    }
    return ColumnPtr(new Column(interpolator->eval(*at)));
}

// Replaces types that need more points than there are. For Akima: 0 points give NoData, 1 gives
// MeanMean, 2 give LinearFit, 3 give StepLinear, and from 4 on it is kept.
Interpolator::InterpolatorType SplineManager::interpolatorAdjustedForAvailableData(int points,
                                                                                   Interpolator::InterpolatorType type)
{
    using I = Interpolator;
    if (points == 0)
        return I::NoData;
    // A number outside the enumeration is left to calculateSpline, which averages with a warning.
    if (!inEnumeration(type))
        return type;
    // With a single point the mean is that point's value, a constant curve.
    if (points == 1)
        return (type == I::NoData || type == I::MeanMean || type == I::MeanMedian) ? type : I::MeanMean;
    if (points == 2 || points == 3) {
        switch (type) {
        case I::MeanMean:
        case I::MeanMedian:
        case I::LinearFit:
        case I::WeightedLinearFit:
        case I::StepLinear:
        case I::StepAverage:
        case I::StepBackward:
        case I::StepForward:
        case I::Nearest:
        case I::NoData:
            return type;
        default:
            // Reached by Akima and the spline types, which are not in the list above.
            return points == 2 ? I::LinearFit : I::StepLinear;
        }
    }
    if (points < 0 || points <= 5)
        return type == I::Spline_AutoSmooth ? I::Spline_Smooth5 : type;
    return type;
}

// Drops the cached curves of one channel across the groups; the channel name is the second half of
// the key.
void SplineManager::pruneChannel(const QString &name)
{
    std::lock_guard<std::mutex> guard(Session().m_splinesMutex);
    for (auto it = m_splines.begin(); it != m_splines.end();) {
        if (it.key().second == name)
            it = m_splines.erase(it);
        else
            ++it;
    }
}

// The counterpart for a group, whose name is the first half of the key. A later request for such a
// pair computes the curve anew.
void SplineManager::pruneGroup(const QString &name)
{
    std::lock_guard<std::mutex> guard(Session().m_splinesMutex);
    for (auto it = m_splines.begin(); it != m_splines.end();) {
        if (it.key().first == name)
            it = m_splines.erase(it);
        else
            ++it;
    }
}

// Empties the cache; curves still held by callers stay valid through their shared pointers.
void SplineManager::clear()
{
    std::lock_guard<std::mutex> guard(Session().m_splinesMutex);
    m_splines = QHash<Key, QSharedPointer<TimeSeriesData>>();
}
