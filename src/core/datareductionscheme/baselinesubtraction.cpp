/*
 * Subtracts a baseline spline from a list of channels in parallel and registers the results as new
 * intermediate channels. run() settles what the steps have in common in one Shared object, then
 * maps Step over the channels. Each step calls subtract(), which brings the channel onto the index
 * time, takes off the baseline, applies the mask and wraps the column with outputChannel().
 * Failures travel back inside an Outcome, and run() registers the new channels only after finding
 * no error in any of them.
 */
#include "datareductionscheme/baselinesubtraction.h"

#include "async/handover.h"
#include "async/mapeach.h"
#include "channels/timeseriesdata.h"
#include "datareductionscheme/datareductionscheme.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/parallelblocks.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

// A channel whose property of this name is true has its baseline removed already and is not
// subtracted again.
const char *const kFlag = "BackgroundSubtracted";

// Holds either the finished channel or the exception that stopped it, never both.
struct Outcome
{
    BaselineSubtraction::ChannelPtr channel;
    std::exception_ptr error;
};

// What every step of one call shares.
struct Shared
{
    DataReductionScheme *scheme = nullptr;
    QSharedPointer<SelectionGroup> group;
    BaselineSubtraction::ColumnPtr mask;
    BaselineSubtraction::ColumnPtr indexTime;
    // When true, the splines are not touched and the group may be null.
    bool allFlagged = false;
    // The index time is finite and strictly ascending, with at least two points.
    bool indexAscending = false;
    // The part of the scheme's progress scale that this call covers.
    int progressStart = 0;
    int progressEnd = 0;
    int count = 0;
    QString drs;
    // Output channels are made on the workers and handed to this thread.
    QThread *home = nullptr;
    // Written by several workers at once, hence atomic. They also make the struct non-copyable, so
    // steps share it by pointer.
    std::atomic<int> done{0};
    std::atomic<qint64> lastReport{0};
};

BaselineSubtraction::ChannelPtr outputChannel(const TimeSeriesData &input, BaselineSubtraction::ColumnPtr data,
                                              BaselineSubtraction::ColumnPtr indexTime, const QString &drs)
{
    // A channel on the index time takes its time bounds over instead of scanning the shared column again.
    const QString name = input.name() + QStringLiteral("_CPS");
    BaselineSubtraction::ChannelPtr out;
    // The shortcut needs the very same column object, not just equal times, since the pointers are
    // compared.
    if (indexTime && input.time() == indexTime)
        out =
            TimeSeriesData::onTimeOf(input, name, TimeSeriesData::tsIntermediate, data,
                                     data ? parallelblocks::dataBounds(*data) : ColumnBounds(ColumnBounds::DataValues));
    // Also catches a shortcut result that is null or sits on some other time column, so the output
    // is on the index time either way.
    if (!out || out->time() != indexTime)
        out = BaselineSubtraction::ChannelPtr::create(name, TimeSeriesData::tsIntermediate, indexTime, data);
    out->setProperty("DRSType", QStringLiteral("BaselineSubtracted"));
    for (const char *name : {"Element", "Mass", "Machine Name", "Units", "External standard"}) {
        const QVariant value = input.property(name);
        if (value.isValid())
            out->setProperty(name, value);
    }
    out->setProperty("Calculated from", input.name());
    out->setProperty("DRS", drs);
    out->setProperty("Dwell Time (ms)", input.dwellTimeInMSecs());
    const QVariantMap properties = input.properties();
    // These two are copied whenever the key exists, whereas the ones above need a valid value.
    for (const char *name : {"Post-shift mass", "Pre-shift mass"}) {
        const auto it = properties.constFind(QString::fromLatin1(name));
        if (it != properties.constEnd())
            out->setProperty(name, it.value());
    }
    return out;
}

// Limits signals to about one per 300 ms over all workers together, because they share lastReport.
// It starts at zero, so the first call gets through. With a range of 20 to 60 and 3 of 12 channels
// done, the value is 20 + 40 * 3 / 12 = 30. The signals are emitted on the thread that runs the
// step.
void report(Shared &shared, const QString &name)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - shared.lastReport.load() <= 300)
        return;
    shared.lastReport = now;
    const double value = shared.progressStart + double(shared.progressEnd - shared.progressStart) *
                                                    double(shared.done.load()) / double(shared.count);
    emit shared.scheme->progress(value);
    emit shared.scheme->message(DataReductionScheme::tr("Baseline subtracting %1").arg(name));
}

bool finiteAscending(const BaselineSubtraction::Column &time)
{
    const double *t = time.memptr();
    const arma::uword n = time.n_elem;
    // Checking the two ends is enough: a NaN fails every comparison below, and an infinity between
    // finite ends can't be part of a strictly ascending run.
    if (n < 2 || !std::isfinite(t[0]) || !std::isfinite(t[n - 1]))
        return false;
    bool ascending = true;
    // Equal neighbours count as a failure, so 0, 1, 1, 2 is rejected.
    for (arma::uword i = 1; i < n; ++i)
        ascending &= t[i - 1] < t[i];
    return ascending;
}

// Linear interpolation of y from the index time onto itself, less the baseline and times the mask (either
// may be null), in one pass. Each point is what interp1 gives it at an exact knot (its value plus zero
// times the next one, so a NaN or infinity after it still spoils it), then the subtraction and the mask.
void onOwnTime(const BaselineSubtraction::Column &y, const double *baseline, const double *mask,
               BaselineSubtraction::Column &out)
{
    // Baseline and mask must hold at least n values; the caller checks their lengths.
    const arma::uword n = y.n_elem;
    out.set_size(n);
    const double *v = y.memptr();
    double *o = out.memptr();
    for (arma::uword i = 0; i < n; ++i) {
        // The last point has no successor and uses itself, so an infinity there becomes NaN. The
        // product with zero must not be simplified away.
        double x = v[i] + 0.0 * v[i + 1 < n ? i + 1 : i];
        if (baseline)
            x -= baseline[i];
        if (mask)
            x *= mask[i];
        o[i] = x;
    }
}

BaselineSubtraction::ChannelPtr subtract(Shared &shared, const BaselineSubtraction::ChannelPtr &channel)
{
    report(shared, channel->name());
    SplineManager *splines = Session().splines();
    // The spline must be brought up to date before baseline() looks it up below.
    if (!shared.allFlagged)
        splines->update({shared.group}, {channel});

    const BaselineSubtraction::ColumnPtr time = channel->time();
    const BaselineSubtraction::ColumnPtr data = channel->data();
    const BaselineSubtraction::Column empty;
    const bool subtractBaseline = !shared.allFlagged && !BaselineSubtraction::isFlagged(*channel);
    // Called at most once per channel, and only if a baseline is due. A spline without data yields
    // an empty column instead of null, because null in values means "not looked up yet".
    auto baseline = [&]() {
        const QSharedPointer<TimeSeriesData> spline = splines->spline(shared.group, channel);
        if (!spline)
            throw std::runtime_error(QStringLiteral("No baseline spline for %1.").arg(channel->name()).toStdString());
        const BaselineSubtraction::ColumnPtr values = spline->data();
        return values ? values : BaselineSubtraction::ColumnPtr::create();
    };
    auto out = BaselineSubtraction::ColumnPtr::create();
    const arma::uword points = shared.indexTime ? shared.indexTime->n_elem : 0;
    BaselineSubtraction::ColumnPtr values;
    bool done = false;
    // The fast path needs an ascending index time, the same time object and one data value per
    // index point. If one of these fails, the general interpolation below does the work.
    if (shared.indexAscending && time == shared.indexTime && data && data->n_elem == points) {
        // Already on the index time: no search, and the subtraction and mask in the same pass.
        if (subtractBaseline)
            values = baseline();
        // A baseline of another length is left to the general path, which reuses the column
        // fetched here.
        if (!values || values->n_elem == points) {
            // A mask whose length doesn't match is ignored, here and in the general path alike.
            const bool masked = shared.mask && shared.mask->n_elem == points;
            onOwnTime(*data, values ? values->memptr() : nullptr, masked ? shared.mask->memptr() : nullptr, *out);
            done = true;
        }
    }
    if (!done) {
        // The "*" form relies on ascending times and skips the check. Index points outside the
        // channel's own time range get 0.0 before the baseline comes off.
        arma::interp1(time ? *time : empty, data ? *data : empty, shared.indexTime ? *shared.indexTime : empty, *out,
                      "*linear", 0.0);
        if (subtractBaseline && !values)
            values = baseline();
        if (values)
            *out -= *values;
        if (shared.mask && shared.mask->n_elem == out->n_elem)
            *out %= *shared.mask;
    }
    BaselineSubtraction::ChannelPtr result = outputChannel(*channel, out, shared.indexTime, shared.drs);
    // Qt lets an object be pushed only from the thread it lives in, so this must happen on the
    // worker and not later in run().
    result->moveToThread(shared.home);
    // Reached only on success, so a failed channel doesn't advance the progress.
    ++shared.done;
    return result;
}

// Small enough to be copied freely; the Shared object it points to must outlive the mapping.
struct Step
{
    Shared *shared;

    Outcome operator()(const BaselineSubtraction::ChannelPtr &channel) const
    {
        // The counterpart of handOver() in run(); it has to come before the first read of the
        // shared fields.
        async::takeOver(shared);
        Outcome outcome;
        try {
            outcome.channel = subtract(*shared, channel);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    }
};

} // namespace

// The group may be null, in which case run() chooses one if a baseline is needed. The scheme must
// not be null, since run() reads its name.
BaselineSubtraction::BaselineSubtraction(DataReductionScheme *scheme, QSharedPointer<SelectionGroup> group,
                                         ColumnPtr mask, int progressStart, int progressEnd)
    : m_scheme(scheme), m_group(std::move(group)), m_mask(std::move(mask)), m_progressStart(progressStart),
      m_progressEnd(progressEnd)
{
}

// A property that is present but false doesn't count as flagged.
bool BaselineSubtraction::isFlagged(const TimeSeriesData &channel)
{
    return channel.properties().contains(QString::fromLatin1(kFlag)) && channel.property(kFlag).toBool();
}

// Call this on the thread that is to own the new channels. It blocks until every step has finished
// and throws if a group is lacking or a step failed.
void BaselineSubtraction::run(const QList<ChannelPtr> &channels)
{
    QElapsedTimer clock;
    clock.start();
    DataManager *data = Session().data();

    // For this test a name containing "TotalBeam" counts as flagged. An empty list leaves the
    // value true, so no baseline group is demanded.
    bool allFlagged = true;
    for (const ChannelPtr &channel : channels)
        allFlagged = allFlagged && (isFlagged(*channel) || channel->name().contains(QStringLiteral("TotalBeam")));
    qDebug() << "DataReductionScheme::baselineSubtract all channels flagged:" << allFlagged;

    if (!m_group && !allFlagged) {
        const QList<QSharedPointer<SelectionGroup>> baselines = data->selectionGroups(SelectionGroup::sgBaseline);
        if (baselines.isEmpty())
            throw std::runtime_error("Could not find a baseline selection group to use for baseline subtraction.");
        // Stored in the member, so a later run() on this object keeps using the same group.
        m_group = baselines.first();
    }
    if (m_group && !allFlagged && m_group->count() < 1)
        throw std::runtime_error(QStringLiteral("The baseline selection group %1 contains no selections.")
                                     .arg(m_group->name())
                                     .toStdString());

    // Lives on this stack frame, which is sound because the mapping below blocks until the steps
    // are done.
    Shared shared;
    shared.scheme = m_scheme;
    shared.group = m_group;
    shared.mask = m_mask;
    shared.indexTime = data->indexTime();
    shared.indexAscending = shared.indexTime && finiteAscending(*shared.indexTime);
    shared.allFlagged = allFlagged;
    shared.progressStart = m_progressStart;
    shared.progressEnd = m_progressEnd;
    shared.count = channels.size();
    shared.drs = m_scheme->drsName();
    shared.home = QThread::currentThread();

    // The group's hash settled before the workers read it, so that none stores a spline under a stale one.
    if (m_group && !allFlagged)
        m_group->hash(0);
    // Qt turns a foreign exception into one without its text: each step keeps its own. The steps read
    // their channels from the list after its hand-over, not in QtConcurrent's kernel before it.
    async::handOver(&shared);
    const QList<Outcome> outcomes = async::blockingMappedEach(channels, Step{&shared});
    // This pass must finish before the registration loop, so that one failed channel keeps the
    // others from being registered too. Of several errors, the first in the list is thrown.
    for (const Outcome &outcome : outcomes)
        if (outcome.error)
            std::rethrow_exception(outcome.error);

    for (const Outcome &outcome : outcomes)
        data->registerTimeSeries(TimeSeriesData::tsIntermediate, outcome.channel, true);
    qDebug() << "Baseline subtract took" << clock.elapsed();
}
