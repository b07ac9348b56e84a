/*
 * Computes the results of selections on channels, caches them by selection and channel name, and
 * builds uncertainties and group statistics on them. A look-up that misses the cache runs
 * computeResult, on the channel's statistics or a derived rule, and then adds the
 * reference-material uncertainty; update does so for whole lists. m_mutex guards the result hash
 * for short steps. The recursive m_writerMutex is taken before it and held for longer sequences
 * that work through pointers into the hash. Storing a computed result calls changed(), and
 * groupStats reuses its own cached figures only while m_generation stands still.
 */
#include "results/resultsmanager.h"
#include "helpers/notanumber.h"

#include "channels/timeseriesdata.h"
#include "channels/timeseriessegment.h"
#include "channels/timeseriesstats.h"
#include "log/log.h"
#include "log/logentry.h"
#include "results/derivedresults.h"
#include "results/errorpropagation.h"
#include "results/groupstatistics.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/parallelblocks.h"
#include "store/datamanager.h"

#include <QDebug>
#include <QJsonObject>
#include <QUuid>
#include <QVariantHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using Lock = std::lock_guard<std::mutex>;
using WriterLock = std::unique_lock<std::recursive_mutex>;
using SelectionList = QList<QSharedPointer<Selection>>;
using ChannelList = QList<QSharedPointer<TimeSeriesData>>;
using GroupList = QList<QSharedPointer<SelectionGroup>>;

// Names of the channel properties that propagateErrors writes and computeResult reads back when a
// result is made again. The second is used exactly as written, with nothing put in for the %1.
const char *const s_excessChannel = "Excess error associated channel";
const char *const s_excessError = "Excess error %1s";

// Log entries gathered while a lock is held and written once it is released (the log signals).
class DeferredLog
{
public:
    // Writes what is left, so an early return loses no entry. Declare the object before the lock:
    // it is then destroyed after it, when the lock has been released.
    ~DeferredLog() { flush(); }
    void add(std::function<void()> entry) { m_entries.push_back(std::move(entry)); }
    void flush()
    {
        // The list is swapped out first, so an entry that calls add does not change the vector
        // being walked.
        std::vector<std::function<void()>> entries;
        entries.swap(m_entries);
        for (const auto &entry : entries)
            entry();
    }

private:
    std::vector<std::function<void()>> m_entries;
};

// The dwell time in seconds of a counting channel whose dwell time was not recorded, from its counts over a
// selection: counts per second are whole counts per dwell time, so the smallest step between distinct values is
// one count. NaN when the values are not such multiples (an analogue signal, too few distinct values).
double dwellFromCounts(const TimeSeriesData &channel, const QSharedPointer<Selection> &selection)
{
    const auto data = channel.data();
    if (!data)
        return kNaN;
    const arma::Col<quint64> index = channel.segment(selection).asuvec();
    std::vector<double> values;
    // Indices past the end of the data and values that are not finite are left out, as either
    // would spoil the steps.
    for (const quint64 i : index)
        if (i < data->n_elem && std::isfinite((*data)[i]))
            values.push_back((*data)[i]);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    // Two distinct values give a single step, and both figures could be multiples of it by chance.
    if (values.size() < 3)
        return kNaN;
    // Values of 100, 200 and 400 counts per second give a step of 100, which makes them 1, 2 and 4
    // counts and the dwell time 1 / 100 = 0.01 s.
    double step = kInf;
    for (size_t i = 1; i < values.size(); ++i)
        step = std::fmin(step, values[i] - values[i - 1]);
    if (!(step > 0.0) || !std::isfinite(step))
        return kNaN;
    // Rounded and dead-time corrected figures stay within a fraction of a count of a multiple.
    for (const double v : values) {
        const double counts = v / step;
        // The allowance is 0.05 of a count plus 0.2 percent: 0.07 at 10 counts. At 225 counts it
        // reaches 0.5, the largest distance there can be from a whole number, so larger values
        // pass.
        if (std::fabs(counts - std::round(counts)) > 0.05 + 0.002 * std::fabs(counts))
            return kNaN;
    }
    return 1.0 / step;
}

// Tests a figure before it serves as a divisor, when a channel's uncertainty is scaled by the
// ratio of propagated to plain uncertainty.
bool usable2SE(double x)
{
    return std::isfinite(x) && x != 0.0;
}

} // namespace

namespace {

// Numbers the managers from 1, so the 0 in an unused ServedGroupStats matches none, and a manager
// made later at the same address is not taken for an earlier one.
std::atomic<quint64> s_resultsManagers{0};

// The last group-statistics entry a thread was served from a memo, with what it was served for; copied
// only when a memo serves the same objects twice running, so that requests across many pairs copy nothing.
struct ServedGroupStats
{
    // The pair of the last memo hit. A second hit on it in a row fills the fields below.
    const void *seenGroup = nullptr;
    const void *seenChannel = nullptr;
    quint64 manager = 0;
    quint64 version = 0;
    // Weak, so this copy keeps no object alive. Once one is null, the address stored beside it may
    // belong to a new object and must not be trusted to match.
    QWeakPointer<SelectionGroup> group;
    QWeakPointer<TimeSeriesData> channel;
    const void *groupAddress = nullptr;
    const void *channelAddress = nullptr;
    quint32 groupHash = 0;
    quint64 channelModifications = 0;
    int rejection = 0;
    int average = 0;
    int form = 0;
    bool usePropagated = false;
    quint64 generation = 0;
    GroupStatsStruct stats;
};

// One per thread, so reading and filling it needs no lock.
thread_local ServedGroupStats t_servedGroupStats;

} // namespace

ResultsManager::ResultsManager(QObject *parent) : QObject(parent), m_instance(s_resultsManagers.fetch_add(1) + 1) {}

ResultsManager::~ResultsManager() = default;

// Null groups are skipped, but the selections are passed on as the groups hold them, so the
// callers test each for null.
QList<QSharedPointer<Selection>> ResultsManager::allSelections() const
{
    SelectionList out;
    for (const auto &group : Session().data()->selectionGroups())
        if (group)
            out += group->selections();
    return out;
}

// ---- look-ups

Result ResultsManager::result(const QSharedPointer<Selection> &s, const QSharedPointer<TimeSeriesData> &t)
{
    if (!s || !t)
        throw std::runtime_error(
            "[ResultsManager] Attempted to get a result with a null selection or time series object.");
    const QString name = t->name();
    {
        // The lock ends with this block, because computeResult takes the same non-recursive mutex
        // and would deadlock under it.
        Lock lock(m_mutex);
        const auto outer = m_results.constFind(s);
        if (outer != m_results.cend()) {
            const auto inner = outer->constFind(name);
            if (inner != outer->cend())
                return *inner;
        }
    }
    computeResult(s, t);
    // A disabled manager stores nothing, so the look-up below would miss again without end.
    if (m_enabled)
        addRefMatUncertsInQuad(SelectionList{s}, ChannelList{t});
    // Read back from the hash instead of using computeResult's return value, since the
    // reference-material step writes the total uncertainty into the stored entry only.
    Lock lock(m_mutex);
    QHash<QString, Result> &inner = m_results[s];
    // With a disabled manager nothing was stored, so the access below inserts a default result,
    // and that is a change to report.
    if (!inner.contains(name))
        changed();
    return inner[name];
}

// Works as result does, but returns the address of the cached entry so that the caller can write
// to it. The address ends with the entry, which clear and pruneChannel may remove. Hold
// m_writerMutex for as long as the address is used, and m_mutex around each read or write through
// it.
Result *ResultsManager::result_ptr(const QSharedPointer<Selection> &s, const QSharedPointer<TimeSeriesData> &t)
{
    if (!s || !t)
        throw std::runtime_error(
            "[ResultsManager] Attempted to get a result with a null selection or time serires object.");
    const QString name = t->name();
    {
        Lock lock(m_mutex);
        // A non-const find, since the address has to point into the hash's own data, not into data
        // shared with a copy.
        const auto outer = m_results.find(s);
        if (outer != m_results.end()) {
            const auto inner = outer->find(name);
            if (inner != outer->end())
                return &inner.value();
        }
    }
    computeResult(s, t);
    if (m_enabled)
        addRefMatUncertsInQuad(SelectionList{s}, ChannelList{t});
    Lock lock(m_mutex);
    QHash<QString, Result> &inner = m_results[s];
    if (!inner.contains(name))
        changed();
    return &inner[name];
}

double ResultsManager::value(const QSharedPointer<Selection> &s, const QSharedPointer<TimeSeriesData> &t)
{
    return result(s, t).value();
}

double ResultsManager::uncertainty(const QSharedPointer<Selection> &s, const QSharedPointer<TimeSeriesData> &t)
{
    return result(s, t).uncertainty();
}

// ---- computation

Result ResultsManager::computeResult(const QSharedPointer<Selection> &s, const QSharedPointer<TimeSeriesData> &t)
{
    if (!m_enabled)
        return Result();
    // Taken before the null check, so the failure branch below can store its NaN result under the
    // channel's name.
    const QString name = t ? t->name() : QString();
    try {
        if (!s || !t)
            throw std::runtime_error("null selection or channel");
        DataManager *data = Session().data();
        // A channel with a derived-result rule takes its result from its sources' results, made afresh
        // (an update may reach it before them).
        Result derived;
        DerivedResults::Rule rule;
        const bool isDerived = DerivedResults::instance().rule(name, rule);
        if (isDerived) {
            QVector<Result> sources;
            sources.reserve(rule.sources.size());
            for (const QString &source : qAsConst(rule.sources)) {
                // A rule that names its own channel would make this method call itself without
                // end.
                if (source == name)
                    throw std::runtime_error("a derived result cannot be its own source");
                // The call also stores the source's result. The function receives the sources in
                // the order in which the rule lists them.
                sources << computeResult(s, data->timeSeries(source, TimeSeriesData::AllTimeSeriesTypes));
            }
            derived = rule.function(sources);
        }
        const TimeSeriesStats st = isDerived ? TimeSeriesStats() : t->stats(s, TimeSeriesData::Default);

        Result previous;
        {
            Lock lock(m_mutex);
            const auto outer = m_results.constFind(s);
            if (outer != m_results.cend())
                previous = outer->value(name);
        }

        Result r = isDerived
                       ? derived
                       : Result(st.value, st.uncertainty, st.noOfPoints, st.noOfOutliers, st.numFinitePoints, st.sum);
        // A fresh result has no limits, so the earlier ones are carried over. They remain, for
        // example, when the channel has limits and a positive sensitivity but no baseline is
        // found.
        r.setLOD_Longerich(previous.LOD_Longerich());
        r.setLOD_Howell(previous.LOD_Howell());
        r.setLOD_Pettke(previous.LOD_Pettke());

        // Two spellings count as ppm. With another text the result keeps the units it has: unknown
        // if made from statistics, the rule's choice if derived.
        const QString units = t->property("Units").toString();
        if (units == QStringLiteral("\u00b5g.g-1") || units == QStringLiteral("ppm"))
            r.setUnits(Result::ppm);

        // Excess error written by the error propagation.
        try {
            // This step has its own try block, so a failure leaves the result without a propagated
            // uncertainty instead of turning it into the failed result below.
            const QString associated = t->property(s_excessChannel).toString();
            bool ok = false;
            const double w = t->property(s_excessError).toDouble(&ok);
            if (ok && !associated.isEmpty()) {
                if (associated == name) {
                    // The index channel itself: its own figures carry the excess.
                    const double F = std::sqrt(std::pow(r.value() * w, 2) + std::pow(r.uncertaintyAs2SE() / 2, 2));
                    // F is one standard error, the excess and the plain figure in quadrature. For
                    // a value of 100, w = 0.02 and a plain two-standard-error figure of 3, F is
                    // sqrt(4 + 2.25) = 2.5 and 5 is stored.
                    if (usable2SE(r.uncertaintyAs2SE()))
                        r.setPropagatedUncertainty(2 * F);
                } else {
                    const auto index = data->timeSeries(associated, TimeSeriesData::AllTimeSeriesTypes);
                    // Held from taking the pointer to the last write through it, so that clear and
                    // pruneChannel cannot remove the entry in between. result_ptr may take the
                    // same mutex again, which a recursive one allows.
                    WriterLock writer(m_writerMutex);
                    Result *p = result_ptr(s, index);
                    double v, e;
                    {
                        Lock lock(m_mutex);
                        v = p->value();
                        e = p->uncertaintyAs2SE();
                    }
                    const double F = std::sqrt(std::pow(v * w, 2) + std::pow(e / 2, 2));
                    {
                        Lock lock(m_mutex);
                        p->setPropagatedUncertainty(2 * F);
                    }
                    changed();
                    // The channel's uncertainty grows by the same factor as the index channel's:
                    // with e = 3 and F = 2.5, a figure of 0.6 becomes 5 / 3 * 0.6 = 1. An unusable
                    // e leaves the propagated figure as it was.
                    if (usable2SE(e))
                        r.setPropagatedUncertainty(2 * F / e * r.uncertaintyAs2SE());
                }
            }
        } catch (const std::exception &e) {
            qDebug() << e.what();
        }

        // Sensitivity of the channel's input channel for this selection.
        const QString key =
            QStringLiteral("%1%2").arg(t->property("Element").toString(), t->property("Mass").toString());
        // An external sensitivity goes before the plain one. Without either, E becomes 0 and the
        // limits end up infinite.
        bool sensitivityOk = false;
        double E = s->property(QStringLiteral("External Sensitivity %1").arg(key)).toDouble(&sensitivityOk);
        if (!sensitivityOk)
            E = s->property(QStringLiteral("Sensitivity %1").arg(key)).toDouble(&sensitivityOk);
        if (!sensitivityOk)
            E = 0.0;

        // isnormal turns away NaN and infinity as well as zero, since the sensitivity is a divisor
        // in the limits.
        if (hasLimitsOfDetection(name) && sensitivityOk && std::isnormal(E) && E > 0) {
            const GroupList baselines = data->selectionGroups(SelectionGroup::sgBaseline);
            // The baseline nearest after the selection's middle, without a copy of the group's list.
            const QSharedPointer<Selection> b = baselines.isEmpty()
                                                    ? QSharedPointer<Selection>()
                                                    : baselines.first()->firstFromMiddle(s->midTimestamp());
            if (b) {
                // The sensitivity is scaled by the relative yield over the selection. If that
                // channel cannot be had or evaluated, the plain sensitivity stands.
                double S = E;
                try {
                    const auto yield =
                        data->timeSeries(QStringLiteral("RelativeYield"), TimeSeriesData::AllTimeSeriesTypes);
                    S = E * yield->stats(s, TimeSeriesData::Default).value;
                } catch (const std::exception &) {
                    S = E;
                }

                // The baseline figures come from the input channel, named by element and mass, not
                // from the channel whose result is being made.
                const auto c = data->timeSeries(key, TimeSeriesData::AllTimeSeriesTypes);
                const TimeSeriesStats bst = c->stats(b, TimeSeriesData::Default);
                // The statistics give two standard deviations, the formulas take one.
                const double sigma = bst.uncertainty / 2;
                const double nb = bst.numFinitePoints;
                const double B = bst.value;
                const double ns = st.numFinitePoints;
                const double recorded = c->dwellTimeInMSecs() / 1000.0;
                // A recorded time of zero or less counts as not recorded. If the counts do not
                // reveal it either, tau is NaN and with it the Pettke limit; the other two do not
                // use it.
                const double tau = recorded > 0.0 ? recorded : dwellFromCounts(*c, b);
                // Joins the scatter of the selection's mean and the baseline's mean: 100 and 25
                // points give sqrt(0.01 + 0.04), about 0.224.
                const double root = std::sqrt(1.0 / ns + 1.0 / nb);
                r.setLOD_Longerich(3 * sigma * root / S);
                // A baseline without any spread would make the Howell limit zero, so a fixed
                // figure takes the place of sigma there.
                r.setLOD_Howell(3 * (sigma == 0.0 ? 7.0 : sigma) * root / S);
                // B * tau * ns is the baseline's counts over the selection, and the divisor turns
                // counts back into the channel's unit. With B = 50, tau = 0.01, both point counts
                // 100 and S = 10, the root is 10 and the limit (32.9 + 2.71) / 10 = 3.561.
                r.setLOD_Pettke((3.29 * std::sqrt(B * tau * ns * (1 + ns / nb)) + 2.71) / (ns * tau * S));
            }
        }
        // This includes a missing sensitivity, which was set to 0 above, and it overwrites the
        // limits carried over.
        if (E <= 0 || !hasLimitsOfDetection(name)) {
            r.setLOD_Longerich(kInf);
            r.setLOD_Howell(kInf);
            r.setLOD_Pettke(kInf);
        }

        {
            // The store also replaces the total uncertainty the entry held, so
            // addRefMatUncertsInQuad has to follow, as it does in the look-ups and in update.
            Lock lock(m_mutex);
            m_results[s][name] = r;
        }
        changed();
        return r;
    } catch (const std::exception &e) {
        // The failure is stored too, as NaN without points, so later look-ups are answered from
        // the cache instead of failing again.
        qDebug() << "Problem computing result for" << s << t << e.what();
        const Result failed(kNaN, kNaN, 0, 0, 0, kNaN);
        if (s) {
            Lock lock(m_mutex);
            m_results[s][name] = failed;
        }
        changed();
        return failed;
    }
}

// Makes the results anew even where they are cached. An empty list stands for all selections or
// all channels.
void ResultsManager::update(QList<QSharedPointer<Selection>> slist, QList<QSharedPointer<TimeSeriesData>> tlist)
{
    emit updateStart();
    DataManager *data = Session().data();
    if (slist.isEmpty())
        slist = allSelections();
    if (tlist.isEmpty())
        tlist = data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap());
    // Links and group types are looked up once per selection here, not again for each channel.
    struct Row
    {
        QSharedPointer<Selection> selection, linked;
        bool baseline;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(slist.size()));
    for (const auto &s : qAsConst(slist)) {
        if (!s)
            continue;
        const QSharedPointer<SelectionGroup> group = s->group();
        rows.push_back({s, s->hasLinks() ? s->linkedSelection() : QSharedPointer<Selection>(),
                        group && group->type() == SelectionGroup::sgBaseline});
    }
    auto compute = [this](const Row &row, const QSharedPointer<TimeSeriesData> &t, const QString &name) {
        // Selections of baseline groups get no results for these channels, and neither do the
        // selections linked to them.
        if (row.baseline && (name.contains(QLatin1String("ppm")) || name.contains(QLatin1String("InternalStandard"))))
            return;
        computeResult(row.selection, t);
        // The linked selection is refreshed along with its partner, even when it is not in the
        // list.
        if (row.linked)
            computeResult(row.linked, t);
    };

    // A result depends on its own selection and channel only, unless an excess error ties channels together:
    // then, and for repeated names, selection by selection. Associated results follow the channel results,
    // selection by selection in order.
    QStringList names;
    bool independent = m_enabled;
    for (const auto &t : qAsConst(tlist)) {
        if (!independent)
            break;
        if (!t)
            continue;
        const QString name = t->name();
        // Two channels of one name would store under the same key from two workers, and a channel
        // with an excess error writes to the index channel's result.
        independent = !names.contains(name) && !t->hasProperty(QString::fromLatin1(s_excessChannel));
        names << name;
    }
    if (independent && tlist.size() > 1) {
        // Each channel's results on one worker, in the order of the selections.
        parallelblocks::run(size_t(tlist.size()), [&](size_t i) {
            // The workers store under different names but into one hash, so they rely on
            // computeResult taking m_mutex for each store.
            const QSharedPointer<TimeSeriesData> &t = tlist.at(int(i));
            if (!t)
                return;
            const QString name = t->name();
            for (const Row &row : rows)
                compute(row, t, name);
        });
        // This runs after the workers, on the calling thread, because updateAssociatedResults
        // reads and writes its hashes without a lock.
        for (const Row &row : rows)
            updateAssociatedResults(associatedResultNames(), SelectionList{row.selection});
    } else {
        for (const Row &row : rows) {
            for (const auto &t : qAsConst(tlist))
                if (t)
                    compute(row, t, t->name());
            updateAssociatedResults(associatedResultNames(), SelectionList{row.selection});
        }
    }
    // Comes last, since the total uncertainty builds on the figures just computed and each
    // recomputation has dropped the earlier one.
    addRefMatUncertsInQuad(slist, tlist);
    emit updateFinished();
}

void ResultsManager::update(QList<QSharedPointer<SelectionGroup>> sglist, QList<QSharedPointer<TimeSeriesData>> tlist)
{
    SelectionList selections;
    for (const auto &group : qAsConst(sglist))
        if (group)
            selections += group->selections();
    // Groups without a single selection give an empty list, which the other overload takes as all
    // selections.
    update(selections, tlist);
}

// Drops the registered functions along with the results, so associated results need registering
// again afterwards.
void ResultsManager::clear()
{
    QHash<QSharedPointer<Selection>, QHash<QString, Result>> results;
    QHash<QString, QHash<QSharedPointer<Selection>, Result>> associated;
    QHash<QString, AssociatedResultFunction> functions;
    {
        // The writer mutex comes first and m_mutex second, here as in the other methods that hold
        // both; the reverse order could deadlock.
        WriterLock writer(m_writerMutex);
        Lock lock(m_mutex);
        results.swap(m_results);
        associated.swap(m_associatedResults);
        functions.swap(m_associatedResultFunctions);
        changed();
    }
    // The dropped entries (and perhaps the last references to their selections) go outside the locks.
}

// Takes the channel out of each selection's hash and keeps the hashes themselves. The writer lock
// waits for code that still works with a pointer from result_ptr.
void ResultsManager::pruneChannel(const QString &channelName)
{
    WriterLock writer(m_writerMutex);
    Lock lock(m_mutex);
    for (auto it = m_results.begin(); it != m_results.end(); ++it)
        it->remove(channelName);
    changed();
}

// Stops new computations only: results already in the cache are still served while the manager is
// disabled.
void ResultsManager::setEnabled(bool b)
{
    m_enabled = b;
}

bool ResultsManager::isEnabled() const
{
    return m_enabled;
}

// ---- reference-material uncertainties

void ResultsManager::addRefMatUncertsInQuad(QList<QSharedPointer<SelectionGroup>> sglist,
                                            QList<QSharedPointer<TimeSeriesData>> tlist)
{
    // Empty lists stand for all groups and for the output channels, where update would take all
    // channels.
    DataManager *data = Session().data();
    if (sglist.isEmpty())
        sglist = data->selectionGroups();
    if (tlist.isEmpty())
        tlist = data->timeSeriesList(TimeSeriesData::tsOutput, QVariantMap());
    SelectionList selections;
    for (const auto &group : qAsConst(sglist))
        if (group)
            selections += group->selections();
    addRefMatUncertsInQuad(selections, tlist);
}

void ResultsManager::addRefMatUncertsInQuad(QList<QSharedPointer<Selection>> sellist,
                                            QList<QSharedPointer<TimeSeriesData>> tlist)
{
    if (sellist.isEmpty())
        sellist = allSelections();
    if (tlist.isEmpty())
        tlist = Session().data()->timeSeriesList(TimeSeriesData::tsOutput, QVariantMap());
    for (const auto &c : qAsConst(tlist)) {
        if (!c || !c->hasProperty(QStringLiteral("Reference Material uncertainty")))
            continue;
        bool ok = false;
        // u is a relative uncertainty, since it is added to d / v below.
        const double u = c->property("Reference Material uncertainty").toDouble(&ok);
        if (!ok)
            continue;
        const QVariant material = c->property("Reference Material");
        for (const auto &s : qAsConst(sellist)) {
            if (!s)
                continue;
            const QSharedPointer<SelectionGroup> group = s->group();
            // The material's own selections get no total uncertainty from this step.
            if (material == QVariant(group ? group->name() : QString()))
                continue;
            WriterLock writer(m_writerMutex);
            // Called before m_mutex is taken, because it takes that mutex itself. If a look-up led
            // here, its entry is already stored, so this finds it and does not start over.
            Result *p = result_ptr(s, c);
            Lock lock(m_mutex);
            const double v = p->value();
            // The value is a divisor below; without a usable one the total uncertainty stays as it
            // is.
            if (std::isnan(v) || v == 0.0)
                continue;
            // Both branches give two standard deviations, the scale in which the total is stored;
            // the propagated figure is in standard errors and is multiplied up.
            const double d = p->hasPropagatedUncertainty()
                                 ? p->propagatedUncertainty() * std::sqrt(double(p->numFinitePoints()))
                                 : p->uncertainty();
            // Relative parts add in quadrature and are scaled back by the value: v = 200, d = 8
            // and u = 0.03 give 200 * sqrt(0.0016 + 0.0009) = 10.
            p->setTotalUncertainty(std::fabs(v) * std::sqrt(std::pow(d / v, 2) + u * u));
        }
    }
}

// ---- associated results

void ResultsManager::registerAssociatedResult(const QString &name, AssociatedResultFunction function)
{
    // Registering a name again replaces its function, while results stored under the name stay
    // until the next update.
    m_associatedResultFunctions.insert(name, std::move(function));
}

QStringList ResultsManager::associatedResultNames() const
{
    return m_associatedResultFunctions.keys();
}

void ResultsManager::updateAssociatedResults(QStringList names, QList<QSharedPointer<Selection>> selections)
{
    if (selections.isEmpty())
        selections = allSelections();
    if (names.isEmpty())
        names = associatedResultNames();
    for (const auto &s : qAsConst(selections)) {
        for (const QString &n : qAsConst(names)) {
            try {
                // A copy, so the function stays intact even if the call changes the registry.
                const AssociatedResultFunction function = m_associatedResultFunctions[n];
                const Result r = function(s);
                m_associatedResults[n][s] = r;
            } catch (const std::exception &e) {
                // One failure drops the function and the results stored under its name for all
                // selections, not only for the one that failed.
                m_associatedResults.remove(n);
                m_associatedResultFunctions.remove(n);
                MiLog().warningWithOrigin(
                    QStringLiteral("There was a problem calculating associated result '%1': %2.")
                        .arg(n, QString::fromUtf8(e.what())),
                    LogEntry::sourceOrigin(__FILE__, __LINE__,
                                           QStringLiteral("ResultsManager::updateAssociatedResults")),
                    QDateTime::currentDateTime());
            }
        }
    }
}

void ResultsManager::updateAssociatedResults(QStringList names, QList<QSharedPointer<SelectionGroup>> groups)
{
    SelectionList selections;
    for (const auto &group : qAsConst(groups))
        if (group)
            selections += group->selections();
    updateAssociatedResults(names, selections);
}

Result ResultsManager::associatedResult(QSharedPointer<Selection> s, const QString &name)
{
    const auto outer = m_associatedResults.constFind(name);
    if (outer != m_associatedResults.cend()) {
        const auto inner = outer->constFind(s);
        if (inner != outer->cend())
            return *inner;
    }
    updateAssociatedResults(QStringList{name}, SelectionList{s});
    // After a failed update nothing is stored under the name, and this access inserts and returns
    // a default result.
    return m_associatedResults[name][s];
}

// ---- JSON form

void ResultsManager::write(QJsonObject &json) const
{
    // Takes the figures afresh from the channels' statistics, not from the result cache, so
    // propagated and total uncertainties are not part of it. The nesting is group name, selection
    // UUID, channel name.
    DataManager *data = Session().data();
    const QStringList channels = data->channelList(TimeSeriesData::AllTimeSeriesTypes, QString());
    QVariantHash top;
    for (const auto &group : data->selectionGroups()) {
        if (!group)
            continue;
        QVariantHash groupHash;
        for (const auto &s : group->selections()) {
            if (!s)
                continue;
            // The property may hold a QUuid or its text; going through QUuid gives both the same
            // spelling as a key.
            const QVariant property = s->property(QStringLiteral("UUID"));
            const QUuid uuid =
                property.userType() == QMetaType::QUuid ? property.value<QUuid>() : QUuid(property.toString());
            QVariantHash selectionHash;
            for (const QString &name : channels) {
                QVariantHash leaf;
                // A channel that cannot be evaluated for this selection is marked err, and the
                // writing goes on with the next one.
                try {
                    const auto channel = data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
                    const TimeSeriesStats st = channel->stats(s, TimeSeriesData::Default);
                    leaf.insert(QStringLiteral("Average"), st.value);
                    leaf.insert(QStringLiteral("Uncertainty"), st.uncertainty);
                } catch (const std::exception &) {
                    leaf.insert(QStringLiteral("Average"), QStringLiteral("err"));
                    leaf.insert(QStringLiteral("Uncertainty"), QStringLiteral("err"));
                }
                selectionHash.insert(name, leaf);
            }
            groupHash.insert(uuid.toString(), selectionHash);
        }
        // Keyed by name, so of two groups with the same name the later one remains.
        top.insert(group->name(), groupHash);
    }
    json[QStringLiteral("Results")] = QJsonObject::fromVariantHash(top);
}

void ResultsManager::read(const QJsonObject &json)
{
    qDebug() << json.value(QStringLiteral("Results")).toObject().toVariantMap();
}

// ---- group statistics

GroupStatsStruct ResultsManager::groupStats(const QSharedPointer<SelectionGroup> &group,
                                            const QSharedPointer<TimeSeriesData> &channel,
                                            OutlierRejectionType rejection, AverageType average, UncertaintyType form,
                                            bool usePropagated)
{
    // Tries the cheapest source first: the thread's last served entry without a lock, then the
    // memo of the two objects, then the cache by its text key. Only when these fail are the
    // results collected and the statistics computed.
    if (!group || !channel)
        return GroupStatsStruct();
    // Read before the results, so a change made while they are read leaves the entry stale.
    const quint64 generation = m_generation.load(std::memory_order_acquire);
    const quint32 groupHash = group->hash(0);
    // The two addresses serve as the memo's key and spare building the text key. The memo's weak
    // pointers reveal an address that has passed to a new object.
    const auto objects = qMakePair(static_cast<const void *>(group.data()), static_cast<const void *>(channel.data()));
    {
        // The thread's last served entry, while nothing it was served from has changed: an unchanged channel
        // counter means an unchanged channel hash, an unchanged version the same memo and entry. The entry was
        // made for a group with selections; one emptied since has another hash (its size is part of it).
        const ServedGroupStats &last = t_servedGroupStats;
        // Both places that change memos or cache entries raise m_groupStatsVersion, so a copy
        // taken before such a change fails this test.
        if (last.manager == m_instance && last.version == m_groupStatsVersion.load(std::memory_order_acquire) &&
            last.groupAddress == objects.first && last.channelAddress == objects.second &&
            last.groupHash == groupHash && last.channelModifications == channel->modifications() &&
            last.rejection == rejection && last.average == average && last.form == form &&
            last.usePropagated == usePropagated && last.generation == generation && !last.group.isNull() &&
            !last.channel.isNull())
            return last.stats;
    }
    if (group->count() == 0)
        return GroupStatsStruct();
    // The call also fills in the modification count, which the thread's copy keeps and compares
    // next time instead of the hash.
    quint64 channelModifications = 0;
    const quint32 channelHash = channel->hash(channelModifications);
    // The hashes cover the objects; this covers the options and the generation, which are not part
    // of the key.
    const auto matches = [&](const GroupStatsTag &tag) {
        return tag.rejection == rejection && tag.average == average && tag.form == form &&
               tag.usePropagated == usePropagated && tag.generation == generation;
    };
    {
        // A live memo of the same objects with the same hashes (the group's covers its name) has the same key,
        // and its pointers are that key's entry in the cache.
        Lock lock(m_groupStatsMutex);
        const auto memo = m_groupStatsKeys.constFind(objects);
        if (memo != m_groupStatsKeys.cend() && memo->stats && memo->groupHash == groupHash &&
            memo->channelHash == channelHash && !memo->group.isNull() && !memo->channel.isNull() &&
            matches(*memo->tag)) {
            ServedGroupStats &last = t_servedGroupStats;
            if (last.seenGroup != objects.first || last.seenChannel != objects.second) {
                last.seenGroup = objects.first;
                last.seenChannel = objects.second;
                return *memo->stats;
            }
            last.manager = m_instance;
            // Relaxed order is enough, because the counter is raised only under the mutex held
            // here.
            last.version = m_groupStatsVersion.load(std::memory_order_relaxed);
            last.group = memo->group;
            last.channel = memo->channel;
            last.groupAddress = objects.first;
            last.channelAddress = objects.second;
            last.groupHash = groupHash;
            last.channelModifications = channelModifications;
            last.rejection = rejection;
            last.average = average;
            last.form = form;
            last.usePropagated = usePropagated;
            last.generation = generation;
            last.stats = *memo->stats;
            return last.stats;
        }
    }
    const QString channelName = channel->name();
    // Keys read group/channel/group hash/channel hash. The part before the hashes finds the
    // entries made for earlier states of the same pair.
    const QString prefix = QStringLiteral("%1/%2/").arg(group->name(), channelName);
    const QString key = prefix + QStringLiteral("%1/%2").arg(groupHash).arg(channelHash);
    {
        Lock lock(m_groupStatsMutex);
        // Raised before the memo is replaced, which retires the copies the threads hold.
        m_groupStatsVersion.fetch_add(1, std::memory_order_acq_rel);
        GroupStatsKeyMemo &memo =
            *m_groupStatsKeys.insert(objects, GroupStatsKeyMemo{group, channel, groupHash, channelHash, key});
        const auto tag = m_groupStatsTags.constFind(key);
        const auto entry = m_groupStatsCache.constFind(key);
        if (tag != m_groupStatsTags.cend() && entry != m_groupStatsCache.cend()) {
            memo.tag = &tag.value();
            memo.stats = &entry.value();
            // An entry with other options or an older generation is not served; the loop below
            // erases it with the rest of the pair's entries. So the cache holds one set of options
            // per pair, and calls that alternate between two sets compute each time.
            if (matches(*tag))
                return *entry;
        }
        bool erased = false;
        for (auto entry = m_groupStatsCache.begin(); entry != m_groupStatsCache.end();) {
            if (entry.key().startsWith(prefix)) {
                // The tag goes first, since the erase ends the key it is looked up by.
                m_groupStatsTags.remove(entry.key());
                entry = m_groupStatsCache.erase(entry);
                erased = true;
            } else {
                ++entry;
            }
        }
        // Memos of erased keys lose their pointers.
        if (erased) {
            // The pointers lead into the nodes just erased, and a later memo hit would read freed
            // memory through them.
            for (auto &other : m_groupStatsKeys) {
                if (other.stats && other.key.startsWith(prefix)) {
                    other.tag = nullptr;
                    other.stats = nullptr;
                }
            }
        }
    }

    // The mutex is released by now, because result may have to compute, which can take long and
    // uses other locks.
    std::vector<GroupStatistics::Row> rows;
    for (const auto &s : group->selections()) {
        // A selection that has a linked selection is left out, so it does not enter the
        // statistics.
        if (!s || s->linkedSelection())
            continue;
        const Result r = result(s, channel);
        rows.push_back({r.value(), r.uncertaintyAs2SE(), double(r.numFinitePoints()), r.propagatedUncertainty()});
    }
    const GroupStatistics::Outcome outcome = GroupStatistics::compute(rows, rejection, average, form, usePropagated);
    // Other outcomes are returned but not stored, so the next request computes them again.
    if (outcome.cacheable) {
        Lock lock(m_groupStatsMutex);
        m_groupStatsVersion.fetch_add(1, std::memory_order_acq_rel);
        // An insert over an existing key keeps its node, so memo pointers to it stay valid.
        const auto entry = m_groupStatsCache.insert(key, outcome.stats);
        const auto tag = m_groupStatsTags.insert(
            key, GroupStatsTag{int(rejection), int(average), int(form), usePropagated, generation});
        // Another thread may have replaced the memo in the meantime, so the pointers are set only
        // if it still carries this key.
        const auto memo = m_groupStatsKeys.find(objects);
        if (memo != m_groupStatsKeys.end() && memo->key == key) {
            memo->tag = &tag.value();
            memo->stats = &entry.value();
        }
    }
    return outcome.stats;
}

// Decided by the name alone: ppm anywhere in it, in lower case.
bool ResultsManager::hasLimitsOfDetection(const QString &channelName)
{
    return channelName.contains(QLatin1String("ppm"));
}

double ResultsManager::groupMean(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel)
{
    // Shares the cache entry of the pair with groupStats, so asking for the mean can displace
    // statistics made with other options.
    return groupStats(group, channel, None, Mean, TwoSDabsolute, true).average;
}

// ---- error propagation

void ResultsManager::propagateErrors(QList<QSharedPointer<SelectionGroup>> sglist,
                                     QList<QSharedPointer<TimeSeriesData>> tlist,
                                     QSharedPointer<TimeSeriesData> nonDriftCorrectedChannel, const QString &rmName)
{
    // Estimates the excess scatter of the reference material on the index channel, records it as
    // channel properties and then writes the propagated uncertainties into the results. The early
    // returns come before the properties are set, so a run that stops there leaves any earlier
    // excess in place.
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    DataManager *data = Session().data();
    if (sglist.isEmpty())
        sglist = data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample);
    // An empty channel list is an error here, although update takes it as all channels.
    if (tlist.isEmpty()) {
        MiLog().errorWithOrigin(QStringLiteral("Propagate errors failed because no channels were specified."), origin,
                                QDateTime::currentDateTime());
        return;
    }
    const QSharedPointer<TimeSeriesData> index = nonDriftCorrectedChannel;
    if (!index) {
        MiLog().errorWithOrigin(QStringLiteral("Propagate errors failed because no index channel was given."), origin,
                                QDateTime::currentDateTime());
        return;
    }

    const QSharedPointer<SelectionGroup> G = data->selectionGroup(rmName);
    SelectionList reference;
    for (const auto &s : G->selections())
        if (s && !s->isLinked())
            reference.append(s);
    // A first count of what the group holds; blank selections are found later, and the usable ones
    // are counted again.
    if (reference.size() < 8) {
        MiLog().warning(QStringLiteral("Propagate errors failed because there are too few selections (%1) in group %2; "
                                       "at least 8 are needed")
                            .arg(reference.size())
                            .arg(rmName),
                        QDateTime::currentDateTime());
        return;
    }

    SelectionList all;
    for (const auto &group : qAsConst(sglist))
        if (group)
            all += group->selections();
    // The figures below build on these results. The index channel may be missing from the list;
    // result_ptr computes it when needed.
    update(all, tlist);

    const QString groupName = G->name();
    const QString indexName = index->name();
    // The first and the last usable selection only serve their neighbours' residuals: 8 make 6 residuals.
    const auto tooFew = [groupName, indexName](std::size_t usable) {
        return QStringLiteral("Propagate errors failed because some selections for reference material %1 were blank "
                              "for the channel %2, leaving %3 usable selections where at least 8 are needed. Perhaps "
                              "check the selections for %1")
            .arg(groupName, indexName)
            .arg(usable);
    };

    double e = kNaN;
    {
        DeferredLog log;
        WriterLock writer(m_writerMutex);
        // The estimate works with neighbours in time, so the selections must be in time order,
        // whatever order the group keeps.
        std::sort(reference.begin(), reference.end(),
                  [](const QSharedPointer<Selection> &a, const QSharedPointer<Selection> &b) {
                      return a->midTimestamp() < b->midTimestamp();
                  });
        std::vector<double> tv, vv, rv;
        for (const auto &s : qAsConst(reference)) {
            Result *P = result_ptr(s, index);
            double v, r;
            {
                Lock lock(m_mutex);
                v = P->value();
                // One relative standard error: a value of 200 with a two-standard-error figure of
                // 4 gives 4 / 400 = 0.01. A value of 0 gives infinity or NaN and counts as blank.
                r = P->uncertaintyAs2SE() / std::fabs(2 * v);
            }
            if (!std::isfinite(v) || !std::isfinite(r)) {
                const QString message =
                    QStringLiteral("While propagating errors, mirelo found a blank %1 selection for channel %2 "
                                   "starting at %3 with name '%4'. You might want to check this selection...")
                        .arg(groupName, indexName,
                             s->startDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")), s->name());
                log.add([message] { MiLog().warning(message, QDateTime::currentDateTime()); });
                // An infinite entry would make every later figure NaN.
                continue;
            }
            // The three vectors grow together, so one index means the same selection in each.
            tv.push_back(s->midTimestamp());
            vv.push_back(v);
            rv.push_back(r);
        }
        if (vv.size() < 6) {
            const QString message = tooFew(vv.size());
            log.add([message, origin] { MiLog().warningWithOrigin(message, origin, QDateTime::currentDateTime()); });
            return;
        }
        const ErrorPropagation::Estimate estimate =
            ErrorPropagation::estimate(MireloArray(tv), MireloArray(vv), MireloArray(rv), G->splineType());
        if (estimate.usable < 6) {
            // Adding 2 puts the first and the last selection back into the count: 5 usable
            // residuals are reported as 7 selections.
            const QString message = tooFew(std::size_t(estimate.usable) + 2);
            log.add([message, origin] { MiLog().warningWithOrigin(message, origin, QDateTime::currentDateTime()); });
            return;
        }
        // From 6 to 12 residuals the propagation goes on with a warning; 13 of them correspond to
        // the suggested 15 selections.
        if (estimate.usable < 13) {
            const QString message = QStringLiteral("Propagate error warning - although excess uncertainties have been "
                                                   "calculated, only %1 usable selections were available (%2 once the "
                                                   "first and the last are set aside). The suggested minimum is 15.")
                                        .arg(estimate.usable + 2)
                                        .arg(estimate.usable);
            log.add([message, origin] { MiLog().warningWithOrigin(message, origin, QDateTime::currentDateTime()); });
        }
        if (!std::isfinite(estimate.excess)) {
            const QString message = QStringLiteral("Propagate errors failed because the excess uncertainty for channel "
                                                   "%1 is not a finite number.")
                                        .arg(indexName);
            log.add([message, origin] { MiLog().errorWithOrigin(message, origin, QDateTime::currentDateTime()); });
            return;
        }
        e = estimate.excess;
    }

    // Properties outside the lock: setting one sends an event to the channel.
    for (const auto &channel : qAsConst(tlist)) {
        if (!channel)
            continue;
        // From here on computeResult applies the excess by itself whenever one of these results is
        // made again.
        channel->setProperty(s_excessChannel, indexName);
        channel->setProperty(s_excessError, e);
    }
    // Set separately, since the index channel need not be in the list.
    index->setProperty(s_excessError, e);

    // Held over the whole loop, so that the pointers P and R stay valid between the short locks on
    // m_mutex.
    WriterLock writer(m_writerMutex);
    for (const auto &group : qAsConst(sglist)) {
        if (!group)
            continue;
        for (const auto &s : group->selections()) {
            if (!s)
                continue;
            Result *P = result_ptr(s, index);
            double twoU, p2se;
            {
                Lock lock(m_mutex);
                p2se = P->uncertaintyAs2SE();
                // The same sum in quadrature as in computeResult, so a result made again later
                // gets the same figure.
                twoU = 2 * std::sqrt(std::pow(P->value() * e, 2) + std::pow(p2se * 0.5, 2));
                P->setPropagatedUncertainty(twoU);
            }
            for (const auto &channel : qAsConst(tlist)) {
                if (!channel)
                    continue;
                Result *R = result_ptr(s, channel);
                Lock lock(m_mutex);
                // The index channel may be in the list as well. Its figure is set already, and an
                // unusable p2se would replace it with NaN below.
                if (R == P)
                    continue;
                // Scales by the index channel's growth: p2se = 3 and twoU = 5 turn 0.6 into 1. NaN
                // marks the propagated uncertainty as not set, which hasPropagatedUncertainty then
                // reports.
                R->setPropagatedUncertainty(usable2SE(p2se) ? R->uncertaintyAs2SE() * (twoU / p2se) : kNaN);
            }
        }
    }
    // Reported once, after the last write, since the loop changed entries in place.
    changed();
}
