/*
 * Turns counts into concentration channels, calibrated against external reference materials and,
 * in full-quant mode, against each selection's internal standard. runDRS drives a run: it prepares
 * index times, mask and baselines, gives the inputs their materials, then calls calculateSQ per
 * channel, or normalises each selection through calculateFQ or a RatioPlan. Planning does the
 * look-ups and may fail; fromRatios is arithmetic only, so plans can be carried out in parallel.
 * The caches are keyed by selection pointer or channel name and belong to one run, which holds
 * m_settingsMutex while it uses them.
 */
#include "traceelementsnext.h"

#include "channels/timeseriesdata.h"
#include "channels/timeseriessegment.h"
#include "dataprocessor.h"
#include "log/log.h"
#include "log/logentry.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/parallelblocks.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"
#include "traceelementsmath.h"
#include "traceelementspanelmaker.h"

#include <QAssociativeIterable>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

const QString kName = QStringLiteral("Trace Elements Next");
const QString kExceptions = QStringLiteral("exceptions");
const QString kExternal = QStringLiteral("External standard");

MireloPlugin::PluginMetaData metaDataOfScheme()
{
    return MireloPlugin::PluginMetaData(
        MireloPlugin::DRS, kName, QStringLiteral("Standard trace elements -- quantitative or semi-quantitative"),
        QStringLiteral("1.0"), QStringLiteral("mirelo-plenar developers"), QString(),
        SessionManager::references.value(SessionManager::Reference(1)), QString(), QString(), true, false, true);
}

// With no inputs loaded there is no first one, and TotalBeam is the name given.
QString firstInputName(DataManager *data)
{
    const auto inputs = data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap());
    return inputs.isEmpty() ? QStringLiteral("TotalBeam") : inputs.first()->name();
}

// Any associative value as a map with text keys; an empty map for anything else.
QVariantMap asMap(const QVariant &value)
{
    if (value.userType() == QMetaType::QVariantMap)
        return value.toMap();
    QVariantMap out;
    if (value.canConvert<QVariantMap>() && value.userType() != QMetaType::QString) {
        const QAssociativeIterable iterable = value.value<QAssociativeIterable>();
        for (auto it = iterable.begin(); it != iterable.end(); ++it)
            out.insert(it.key().toString(), it.value());
    }
    return out;
}

// False for zero, subnormal numbers, infinities and NaN. Negative numbers of ordinary size pass.
bool isNormal(double x)
{
    return std::isnormal(x);
}

// The first run of characters that are not digits: "Ca43" and "43Ca" both give "Ca". A name made
// of digits alone gives an empty text.
QString elementOf(const QString &name)
{
    static const QRegularExpression nonDigits(QStringLiteral("\\D+"));
    const QRegularExpressionMatch match = nonDigits.match(name);
    return match.hasMatch() ? match.captured(0) : QString();
}

// A spline the manager does not hold (a name with "InternalStandard", an empty index time): the run fails.
class MissingSpline : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Treats a missing spline and a spline without data alike. The error has a type of its own because
// planFromRatios skips a ratio on other errors but lets this one end the run.
TimeSeriesData::ColumnPtr splineData(SplineManager *splines, const QSharedPointer<SelectionGroup> &group,
                                     const QSharedPointer<TimeSeriesData> &channel)
{
    const QSharedPointer<TimeSeriesData> spline = splines->spline(group, channel);
    TimeSeriesData::ColumnPtr data = spline ? spline->data() : TimeSeriesData::ColumnPtr();
    if (!data)
        throw MissingSpline(
            QStringLiteral("Could not get the spline of %1 for %2.").arg(channel->name(), group->name()).toStdString());
    return data;
}

} // namespace

TraceElementsNext::TraceElementsNext() : DataReductionScheme(kName), MireloPlugin::PluginInterface(metaDataOfScheme())
{
    setProperty("task_title", QStringLiteral("Trace Elements"));
    // Looked up once, as the scheme is built; index and mask channel therefore start out as the
    // same channel.
    m_settings.insert(QStringLiteral("IndexChannel"), firstInputName(m_data));
    m_settings.insert(QStringLiteral("MaskChannel"), firstInputName(m_data));
    m_settings.insert(QStringLiteral("MaskResults"), false);
    m_settings.insert(QStringLiteral("MaskCutoff"), 1000.0);
    m_settings.insert(QStringLiteral("MaskTrim"), 0);
    m_settings.insert(QStringLiteral("MaskMethod"), QStringLiteral("Laser log"));
    m_settings.insert(QStringLiteral("Full-Quant"), true);
    m_settings.insert(QStringLiteral("Preserve"), false);
    m_settings.insert(QStringLiteral("UseRatios"), true);
}

TraceElementsNext::~TraceElementsNext() = default;

QWidget *TraceElementsNext::settingsWidget()
{
    return TraceElementsPanelMaker::make();
}

QWidget *TraceElementsNext::PTsettingsWidget()
{
    return TraceElementsPanelMaker::make();
}

QObject *TraceElementsNext::newInstance()
{
    return new TraceElementsNext();
}

bool TraceElementsNext::isRunning() const
{
    return m_running;
}

// The exceptions live in a map of their own and are added to the copy under their key, so the
// result can be handed back to restoreSettings as it is.
QVariantMap TraceElementsNext::settings()
{
    std::lock_guard<decltype(m_settingsMutex)> lock(m_settingsMutex);
    QVariantMap out = m_settings;
    out.insert(kExceptions, QVariant(QVariantMap(m_exceptions)));
    return out;
}

void TraceElementsNext::setSetting(QString name, QVariant value)
{
    if (name != kExceptions) {
        DataReductionScheme::setSetting(name, value);
        return;
    }
    // Entries are merged into those already there: setting one for Ca43 and later one for Sr88
    // leaves both. Only restoreSettings empties the map first.
    const QVariantMap entries = asMap(value);
    std::lock_guard<decltype(m_settingsMutex)> lock(m_settingsMutex);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        m_exceptions.insert(it.key(), it.value().toString());
}

void TraceElementsNext::restoreSettings(const QVariantMap &settings)
{
    QVariantMap plain = settings;
    // take removes the key from the copy, so the base class gets the plain settings only. Settings
    // without the key give an empty map, and the exceptions are then simply cleared.
    const QVariantMap entries = asMap(plain.take(kExceptions));
    {
        std::lock_guard<decltype(m_settingsMutex)> lock(m_settingsMutex);
        m_exceptions.clear();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            m_exceptions.insert(it.key(), it.value().toString());
    }
    DataReductionScheme::restoreSettings(plain);
}

// Asks for one input channel with an external standard and, for full quantification, one selection
// with all three internal properties; it does not look for them on every channel or selection.
// Those left incomplete are dealt with in the run: a channel without any material makes runDRS
// throw, and an incomplete selection is given zeros. On failure the reason is left in
// m_settingsError.
bool TraceElementsNext::settingsValid()
{
    bool external = false;
    for (const auto &channel : m_data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
        if (channel->property("External standard").isValid())
            external = true;
    if (!external) {
        m_settingsError = QStringLiteral("No external standards set.");
        return false;
    }
    const QVariantMap current = settings();
    if (!current.value(QStringLiteral("Full-Quant"), false).toBool())
        return true;

    bool internal = false;
    for (const auto &group : m_data->selectionGroups())
        for (const auto &selection : group->selections()) {
            if (selection->property(QStringLiteral("Internal element")).isValid() &&
                selection->property(QStringLiteral("Internal value")).isValid() &&
                selection->property(QStringLiteral("Internal units")).isValid())
                internal = true;
        }
    if (!internal) {
        m_settingsError = QStringLiteral("No internal standards set (element, value and units).");
        return false;
    }
    return true;
}

// Reads m_settings without locking, as does settingFlag, so the caller has to hold
// m_settingsMutex; runDRS does so for the length of its work.
QString TraceElementsNext::settingText(const QString &key) const
{
    return m_settings.value(key).toString();
}

bool TraceElementsNext::settingFlag(const QString &key) const
{
    return m_settings.value(key).toBool();
}

// Sensitivities and semi-quantitative concentrations

TraceElementsNext::ColumnPtr TraceElementsNext::sensitivity(ChannelPtr counts)
{
    QString rm = counts->property("External standard").toString();
    // A counts channel without a material takes the default one and keeps it as its property.
    if (rm.isEmpty()) {
        rm = settingText(QStringLiteral("DefaultRefMat"));
        counts->setProperty("External standard", rm);
    }
    const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(rm);
    SplineManager *splines = Session().splines();
    // The spline is brought up to date before splineData fetches it, so that the sensitivity
    // belongs to the counts of this run.
    splines->update({group}, {counts});
    return splineData(splines, group, counts);
}

// Semi-quantitative concentration over the whole index time: counts times the material's ppm
// value, divided by the sensitivity and multiplied by the mask. For channel Ca43 the element is Ca
// and the counts come from Ca43_CPS. With 500 counts, 40 ppm in the material and a sensitivity of
// 2000, a point with mask 1 comes to 500 × 40 / 2000 = 10 ppm.
TraceElementsNext::ColumnPtr TraceElementsNext::calculateSQ(ChannelPtr channel)
{
    const QString name = channel->name();
    const QString element = elementOf(name);
    const QString rm = channel->property("External standard").toString();
    if (rm.isEmpty())
        throw std::runtime_error(QStringLiteral("No external standard defined for %1").arg(name).toStdString());
    ReferenceMaterial *material = m_rms->referenceMaterial(rm);
    const QString countsName = name + QStringLiteral("_CPS");
    const ColumnPtr counts = m_data->timeSeries(countsName, TimeSeriesData::AllTimeSeriesTypes)->data();
    const ColumnPtr response = sensitivity(m_data->timeSeries(countsName, TimeSeriesData::AllTimeSeriesTypes));

    // Stays 0 when the material has no value for the element. A warning is logged and the run goes
    // on, with concentrations of zero wherever the sensitivity is finite and not zero. Exceptions
    // that are not runtime errors still end the run.
    double c = 0.0;
    try {
        c = material->result(element)->valueInUnits(Result::ppm);
    } catch (const std::runtime_error &) {
        MiLog().warningWithOrigin(
            QStringLiteral("Reference material (%1) does not contain information for %2.")
                .arg(material->name(), element),
            LogEntry::sourceOrigin(__FILE__, __LINE__, QStringLiteral("TraceElementsNext::calculateSQ")),
            QDateTime::currentDateTime());
    }
    return ColumnPtr::create(traceelements::semiQuantitative(*counts, c, *response, *m_mask));
}

// Internal-standard normalisation

QStringList TraceElementsNext::internalElements(const SelectionPtr &selection) const
{
    const QString text = selection->property(QStringLiteral("Internal element")).toString();
    // Splitting an empty text would give a list with one empty name, so it is turned into an empty
    // list, which normalisationOf refuses. "Ca43,Si29" gives two names; spaces around a comma
    // would stay part of the name.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

double TraceElementsNext::internalValue(const SelectionPtr &selection) const
{
    bool ok = false;
    const double value = selection->property(QStringLiteral("Internal value")).toDouble(&ok);
    // NaN fails the isNormal test in normalisationOf, so a value that is no number ends up as a
    // refused selection.
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

Result::Units TraceElementsNext::internalUnits(const SelectionPtr &selection) const
{
    const QVariant units = selection->property(QStringLiteral("Internal units"));
    if (units.isNull())
        return Result::unknown;
    bool ok = false;
    // The property holds the enumerator's name, which is looked up in Result::Units. A missing
    // property or a name the enum does not have gives Result::unknown, and normalisationOf refuses
    // that.
    const int value = QMetaEnum::fromType<Result::Units>().keyToValue(units.toString().toLatin1().constData(), &ok);
    return ok ? Result::Units(value) : Result::unknown;
}

// Remembers the answer per selection, so the warning about an incomplete standard is logged once
// in a run and not again for each channel. An internal value of zero counts as incomplete, because
// isNormal rejects it.
bool TraceElementsNext::hasInternalStandard(const SelectionPtr &selection)
{
    const auto found = m_internalStandardChecked.constFind(selection.data());
    if (found != m_internalStandardChecked.constEnd())
        return found.value();
    bool ok = false;
    const double x = selection->property(QStringLiteral("Internal value")).toDouble(&ok);
    const bool complete = !selection->property(QStringLiteral("Internal element")).isNull() &&
                          !selection->property(QStringLiteral("Internal value")).isNull() &&
                          !selection->property(QStringLiteral("Internal units")).isNull() && ok && isNormal(x);
    if (!complete)
        MiLog().warning(
            QStringLiteral("Incomplete internal standard information for selection %1").arg(selection->name()),
            QDateTime::currentDateTime());
    m_internalStandardChecked.insert(selection.data(), complete);
    return complete;
}

// The common start of both normalisations: false when the selection gets zeros. The same for every
// channel, so worked out once per selection and run.
bool TraceElementsNext::normalisationStart(const SelectionPtr &selection, Normalisation &out)
{
    const auto known = m_normalisations.constFind(selection.data());
    if (known != m_normalisations.constEnd()) {
        // out is filled for a refused selection too, since the callers take the number of zeros
        // from its n.
        out = known->second;
        return known->first;
    }
    const bool usable = normalisationOf(selection, out);
    m_normalisations.insert(selection.data(), {usable, out});
    return usable;
}

// Fills the fields first and judges them afterwards, so n is set even when the result is false.
// first is written only on the way to true, so a caller may read it only then.
bool TraceElementsNext::normalisationOf(const SelectionPtr &selection, Normalisation &out)
{
    out.n = m_indexChannel->numberOfPoints(selection);
    const bool complete = hasInternalStandard(selection);
    out.value = internalValue(selection);
    out.elements = internalElements(selection);
    out.units = internalUnits(selection);
    if (!complete || out.units == Result::unknown || !isNormal(out.value) || out.elements.isEmpty() || out.n <= 0)
        return false;
    const TimeSeriesSegment segment = indexSegment(selection);
    if (segment.ranges.isEmpty())
        return false;
    // Only the first range of the segment is used; runDRS places the result by the same range.
    out.first = segment.ranges.first().first;
    return true;
}

// Kept per selection, because the channels of a run share m_indexChannel and would otherwise
// repeat the search.
TimeSeriesSegment TraceElementsNext::indexSegment(const SelectionPtr &selection)
{
    const auto known = m_indexSegments.constFind(selection.data());
    if (known != m_indexSegments.constEnd())
        return known.value();
    const TimeSeriesSegment segment = m_indexChannel->segment(selection);
    m_indexSegments.insert(selection.data(), segment);
    return segment;
}

// Normalises semi-quantitative values to the internal standard: the channel's value times the
// known content, divided by the sum over the standard's elements. With 20 ppm for the channel,
// 200000 ppm measured for the standard and a known content of 400000 ppm, the result is 20 ×
// 400000 / 200000 = 40 ppm.
TraceElementsNext::ColumnPtr TraceElementsNext::calculateFQ(ChannelPtr channel, const SelectionPtr &selection)
{
    Normalisation w;
    // A refused selection gets zeros of its own length. max keeps a negative point count from
    // turning into a huge unsigned size.
    if (!normalisationStart(selection, w))
        return ColumnPtr::create(arma::vec(std::max(w.n, 0), arma::fill::zeros));
    const int n = w.n;
    const arma::uword first = w.first;

    // Each element is worked out over the whole index time the first time it is needed and kept by
    // name; later selections and channels only take a window of it.
    for (const QString &e : w.elements)
        if (!m_semiQuantByName.contains(e))
            m_semiQuantByName.insert(e, calculateSQ(m_data->timeSeries(e, TimeSeriesData::AllTimeSeriesTypes)));
    // The sum reuses the member's memory from one selection to the next, so two calls of this
    // method must not run at the same time.
    arma::vec &sum = m_sum;
    sum.zeros(arma::uword(n));
    // The sum is converted to the units of the internal value. Those units then cancel in the
    // quotient, and the result keeps the ppm of the channel's own values.
    for (const QString &e : w.elements)
        sum += traceelements::window(*m_semiQuantByName.value(e), first, n) *
               Result::unitConversionFactor(Result::ppm, w.units, e);
    if (!m_semiQuantByName.contains(channel->name()))
        m_semiQuantByName.insert(channel->name(), calculateSQ(channel));
    return ColumnPtr::create(traceelements::normalised(
        traceelements::window(*m_semiQuantByName.value(channel->name()), first, n), w.value, sum));
}

TraceElementsNext::ColumnPtr TraceElementsNext::calculateFQFromRatios(ChannelPtr channel, const SelectionPtr &selection)
{
    RatioPlan plan;
    planFromRatios(channel, selection, plan);
    return ColumnPtr::create(fromRatios(plan));
}

// Everything of a normalisation through the ratio splines but its arithmetic: the look-ups, their
// messages and failures, in the order the arithmetic needs them.
void TraceElementsNext::planFromRatios(const ChannelPtr &channel, const SelectionPtr &selection, RatioPlan &plan)
{
    Normalisation w;
    // n is copied into the plan before the early return, because fromRatios needs it to size the
    // zeros of an unusable selection.
    plan.usable = normalisationStart(selection, w);
    plan.n = w.n;
    if (!plan.usable)
        return;
    const int n = w.n;
    const arma::uword first = w.first;
    const Result::Units units = w.units;
    plan.first = first;
    plan.value = w.value;

    const QString rm = channel->property("External standard").toString();
    const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(rm);
    ReferenceMaterial *material = Session().RMs()->referenceMaterial(rm);
    const QString element = channel->property("Element").toString();

    // Without a value for the channel's element cX stays NaN, so the whole window comes out as
    // NaN, and the run is not stopped.
    plan.cX = std::numeric_limits<double>::quiet_NaN();
    try {
        plan.cX = material->result(element)->valueInUnits(units);
    } catch (const std::exception &error) {
        qDebug().noquote() << error.what();
    }

    SplineManager *splines = Session().splines();
    // Each internal element contributes one term: its value in the material, its counts and the
    // spline of the channel's ratio to it. An element whose look-up fails is logged and left out
    // of the sum, and the others still count.
    for (const QString &e : w.elements) {
        const QString ratioName = QStringLiteral("%1/%2").arg(channel->name(), e);
        try {
            const ChannelPtr standard = m_channelsByName.value(e + QStringLiteral("_CPS"));
            const ChannelPtr ratio = m_channelsByName.value(ratioName);
            if (!standard || !ratio)
                throw std::runtime_error(QStringLiteral("No channel for the ratio").toStdString());
            const ColumnPtr spline = splineData(splines, group, ratio);
            const double he = material->result(standard->property("Element").toString())->valueInUnits(units);
            const ColumnPtr counts = standard->data();
            // The windows' checks, so that the arithmetic cannot fail.
            traceelements::window(*counts, first, n);
            traceelements::window(*spline, first, n);
            plan.terms.push_back({he, counts, spline});
        } catch (const MissingSpline &) {
            // This handler has to stand before the one for std::exception, its base class;
            // otherwise a missing spline would be logged and passed over like any other failed
            // term.
            throw;
        } catch (const std::exception &error) {
            qDebug().noquote() << error.what() << ratioName;
        }
    }
    // cX and the terms' he are both in the selection's units and cancel in the quotient. What
    // remains is the internal value, which f converts to ppm.
    plan.f = Result::unitConversionFactor(units, Result::ppm, element);
    const ChannelPtr counts = m_channelsByName.value(channel->name() + QStringLiteral("_CPS"));
    // Outside the loop's try block, so this failure is not skipped: without the channel's own
    // counts there is nothing to normalise, and the exception ends the run.
    if (!counts)
        throw std::runtime_error(
            QStringLiteral("[DataManager::timeSeries] no matches for %1").arg(channel->name() + "_CPS").toStdString());
    plan.counts = counts->data();
    traceelements::window(*plan.counts, first, n);
}

// The arithmetic of a plan: zeros for an unusable selection.
TraceElementsNext::Column TraceElementsNext::fromRatios(const RatioPlan &plan)
{
    if (!plan.usable)
        return Column(arma::uword(std::max(plan.n, 0)), arma::fill::zeros);
    const arma::uword n = arma::uword(plan.n);
    const arma::uword first = plan.first;
    // Example with one term: he 8, standard counts 1000 and ratio spline 0.5 give a sum of 4000.
    // With channel counts 500, f 10000, value 40 and cX 0.004, the point becomes 500 × 400000 ×
    // 0.004 / 4000 = 200 ppm.
    arma::vec sum(n, arma::fill::zeros);
    for (const RatioTerm &term : plan.terms)
        sum +=
            term.he * traceelements::window(*term.standard, first, n) % traceelements::window(*term.spline, first, n);
    return traceelements::normalisedFromRatios(traceelements::window(*plan.counts, first, n), plan.f, plan.value,
                                               plan.cX, sum);
}

// Collects the distinct internal elements of the reference-material and sample selections in order
// of first appearance; the set only tests for repeats. createRatioChannels and removeRatioChannels
// both go through this list, so they arrive at the same channel names.
QStringList TraceElementsNext::ratioElementNames() const
{
    QStringList names;
    QSet<QString> seen;
    for (const auto &group : m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample))
        for (const auto &selection : group->selections())
            for (const QString &e : internalElements(selection))
                if (!e.isEmpty() && !seen.contains(e)) {
                    seen.insert(e);
                    names << e;
                }
    return names;
}

// Makes one intermediate channel per internal element, the channel's counts divided by the
// element's counts point by point: Sr88 with the element Ca43 gives "Sr88/Ca43". It has to run
// before planFromRatios, which looks the ratios up by that name.
void TraceElementsNext::createRatioChannels(ChannelPtr channel)
{
    const ChannelPtr counts = m_channelsByName.value(channel->name() + QStringLiteral("_CPS"));
    for (const QString &e : ratioElementNames()) {
        const QString ratioName = QStringLiteral("%1/%2").arg(channel->name(), e);
        const ChannelPtr standard = m_channelsByName.value(e + QStringLiteral("_CPS"));
        // An element without a counts channel is passed over here; planFromRatios then finds no
        // ratio for it and leaves out its term.
        if (!counts || !standard) {
            qDebug().noquote() << "No counts for the ratio" << ratioName;
            continue;
        }
        const ChannelPtr ratio =
            onIndexTime(ratioName, TimeSeriesData::tsIntermediate,
                        ColumnPtr::create(traceelements::pointRatio(*counts->data(), *standard->data())));
        ratio->setProperty("DRSType", QStringLiteral("Ratio to internal"));
        ratio->setProperty("DRS", drsName());
        ratio->setProperty("Calculated from", QStringLiteral("%1 and %2").arg(channel->name(), e));
        ratio->setProperty("Units", QStringLiteral("None"));
        m_data->registerTimeSeries(TimeSeriesData::tsIntermediate, ratio, true);
        // Entered in the run's own map as well, which is where planFromRatios looks; the map was
        // filled before the ratios existed.
        m_channelsByName.insert(ratioName, ratio);
    }
}

void TraceElementsNext::removeRatioChannels(ChannelPtr channel)
{
    const bool haveCounts = m_channelsByName.contains(channel->name() + QStringLiteral("_CPS"));
    for (const QString &e : ratioElementNames()) {
        const QString ratioName = QStringLiteral("%1/%2").arg(channel->name(), e);
        // The counterpart of the test in createRatioChannels: it keeps the data manager from being
        // asked for a ratio that was passed over there.
        if (!haveCounts || !m_channelsByName.contains(e + QStringLiteral("_CPS")))
            continue; // never made
        m_data->removeTimeSeries(m_data->timeSeries(ratioName, TimeSeriesData::AllTimeSeriesTypes));
        m_channelsByName.remove(ratioName);
    }
}

// The run

TraceElementsNext::ChannelPtr TraceElementsNext::onIndexTime(const QString &name, TimeSeriesData::TimeSeriesType type,
                                                             ColumnPtr data) const
{
    // Builds a channel on the run's index times in either of two ways. onTimeOf is used only while
    // the index channel still carries the very column held in m_indexTimes, and its result is
    // dropped if its time is another column. The fallback is an ordinary channel given
    // m_indexTimes directly.
    ChannelPtr out;
    if (m_indexChannel && m_indexTimes && m_indexChannel->time() == m_indexTimes)
        out =
            TimeSeriesData::onTimeOf(*m_indexChannel, name, type, data,
                                     data ? parallelblocks::dataBounds(*data) : ColumnBounds(ColumnBounds::DataValues));
    if (!out || out->time() != m_indexTimes)
        out = ChannelPtr::create(name, type, m_indexTimes, data);
    return out;
}

// Makes the output channel of an input, Sr88 becoming Sr88_ppm, and takes over the values without
// copying them. The properties are complete before the channel is registered. runDRS later finds
// these channels again by their DRSType, so that text has to match the filter there.
TraceElementsNext::ChannelPtr TraceElementsNext::concentrationChannel(const ChannelPtr &input, Column &&values)
{
    const ChannelPtr out = onIndexTime(input->name() + QStringLiteral("_ppm"), TimeSeriesData::tsOutput,
                                       ColumnPtr::create(std::move(values)));
    out->setProperty("DRSType", QStringLiteral("Concentration"));
    out->setProperty("DRS", drsName());
    out->setProperty("Calculated from", input->name());
    out->setProperty("Element", input->property("Element"));
    out->setProperty("Mass", input->property("Mass"));
    out->setProperty("Reference Material", input->property("External standard"));
    out->setProperty("Units", QString::fromUtf8("\u00b5g.g-1"));
    m_data->registerTimeSeries(TimeSeriesData::tsOutput, out, true);
    m_channelsByName.insert(out->name(), out);
    return out;
}

void TraceElementsNext::runDRS()
{
    // Declared first and therefore released last, after the closing signals have been emitted.
    DataProcessor::RunHold hold(this);
    // The user's spline preferences as they are now, for every spline of the run.
    const SplineManager::PreferencesHold splinePreferences(Session().splines());
    m_running = true;
    // settings() locks m_settingsMutex itself, so it is called before the run takes its own hold.
    Session().setDRSSettings(drsName(), settings());
    // Held until the unlock near the end, so another thread that calls settings() or changes the
    // exceptions waits for the run to finish.
    std::unique_lock<decltype(m_settingsMutex)> lock(m_settingsMutex);
    // These caches are keyed by raw selection pointers. A selection made since the last run may
    // have the address of a deleted one, so old entries must not survive.
    m_internalStandardChecked.clear();
    m_normalisations.clear();
    m_indexSegments.clear();
    m_finishedSuccessfully = true;
    std::exception_ptr caught;
    try {
        emit message(QStringLiteral("Starting..."));
        emit progress(0);
        m_channelsByName.clear();
        m_semiQuantByName.clear();
        QElapsedTimer timer;
        timer.start();

        clearSelectionProperties(QRegularExpression(QStringLiteral("Sensitivity.+")));
        clearSelectionProperties(QRegularExpression(QStringLiteral("External Sensitivity.+")));
        m_indexTimes = setupIndexChannel();
        m_indexChannel =
            m_data->timeSeries(settingText(QStringLiteral("IndexChannel")), TimeSeriesData::AllTimeSeriesTypes);
        // Comes before the baseline step, which takes the mask as an argument.
        m_mask = createMask();
        baselineSubtract(QSharedPointer<SelectionGroup>(),
                         m_data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()), m_mask, 10, 25);

        QList<ChannelPtr> inputs = m_data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap());
        // TotalBeam is an input but gets no concentration channel and needs no reference material.
        inputs.removeAll(m_data->timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::AllTimeSeriesTypes));

        const QString defaultMaterial = settingText(QStringLiteral("DefaultRefMat"));
        // Settles the material of each input: one already set on the channel stays, then comes the
        // channel's entry in the exceptions, then the default. If none applies the run fails
        // before any concentration is worked out. An exception therefore has no effect on a
        // channel that already names a material.
        for (const ChannelPtr &channel : inputs) {
            if (!channel->property("External standard").toString().isEmpty())
                continue;
            QString material;
            if (m_exceptions.contains(channel->name()))
                material = m_exceptions.value(channel->name()).toString();
            else if (defaultMaterial.isEmpty())
                throw std::runtime_error("At least 1 channel does not have an external reference material set.");
            else
                material = defaultMaterial;
            channel->setProperty("External standard", material);
            // The counts channel is calibrated against the same material as its input.
            const QString countsName = channel->name() + QStringLiteral("_CPS");
            if (m_data->timeSeriesExists(countsName, TimeSeriesData::tsIntermediate))
                m_data->timeSeries(countsName, TimeSeriesData::tsIntermediate)
                    ->setProperty("External standard", material);
        }

        QList<SelectionPtr> selections;
        for (const auto &group :
             m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample))
            selections += group->selections();

        // Filled after the baseline step, so that the _CPS channels, which the ratios and plans
        // look up here, are among the intermediate ones.
        for (const ChannelPtr &channel :
             m_data->timeSeriesList(TimeSeriesData::tsInput | TimeSeriesData::tsIntermediate, QVariantMap()))
            m_channelsByName.insert(channel->name(), channel);

        const bool fullQuant = settingFlag(QStringLiteral("Full-Quant"));
        const bool useRatios = settingFlag(QStringLiteral("UseRatios"));
        const bool preserve = settingFlag(QStringLiteral("Preserve"));
        const int n = inputs.size();
        int k = 0;
        const arma::uword points = m_indexTimes->n_elem;
        if (fullQuant) {
            for (const ChannelPtr &channel : inputs) {
                if (useRatios)
                    createRatioChannels(channel);
                // Zero times the mask outside the selections, the values times the mask inside them.
                const bool masked = m_mask && m_mask->n_elem == points;
                arma::vec c = masked ? traceelements::zeroMasked(*m_mask) : arma::vec(points, arma::fill::zeros);
                // Through the ratios, the selections are planned in order (look-ups, messages, failures) and
                // their arithmetic is done side by side, unless two of them overlap (the later one wins).
                struct Job
                {
                    RatioPlan plan;
                    arma::uword first, last;
                };
                std::vector<Job> jobs;
                for (const SelectionPtr &selection : selections) {
                    // A linked selection is not worked out, so its points keep the background
                    // value unless another selection covers them.
                    if (selection->isLinked())
                        continue;
                    ColumnPtr v;
                    Job job;
                    arma::uword length = 0;
                    if (useRatios) {
                        // Planning fills the run's caches and writes log messages, so it stays in
                        // this sequential loop; only the finished plans are shared out among
                        // threads.
                        planFromRatios(channel, selection, job.plan);
                        length = arma::uword(std::max(job.plan.n, 0));
                    } else {
                        v = calculateFQ(channel, selection);
                        length = v->n_elem;
                    }
                    const TimeSeriesSegment segment = indexSegment(selection);
                    if (segment.ranges.isEmpty() || length == 0)
                        continue;
                    const arma::uword first = segment.ranges.first().first;
                    const arma::uword last = segment.ranges.first().second;
                    // The range includes its last point: 100 to 149 holds 50 points. This check
                    // keeps the later writes into c within the column and makes sure the computed
                    // values fit the window exactly.
                    if (last < first || last >= points || last - first + 1 != length)
                        throw std::out_of_range(QStringLiteral("Selection %1 does not fit the index time.")
                                                    .arg(selection->name())
                                                    .toStdString());
                    if (useRatios) {
                        job.first = first;
                        job.last = last;
                        jobs.push_back(std::move(job));
                    } else if (masked) {
                        c.subvec(first, last) = *v % m_mask->subvec(first, last);
                    } else {
                        c.subvec(first, last) = *v;
                    }
                }
                // Reads its plan and the mask and writes nothing but its own window of c, which is
                // what lets jobs with separate windows run at the same time.
                const auto fill = [&](const Job &job) {
                    const Column v = fromRatios(job.plan);
                    if (masked)
                        c.subvec(job.first, job.last) = v % m_mask->subvec(job.first, job.last);
                    else
                        c.subvec(job.first, job.last) = v;
                };
                std::vector<std::pair<arma::uword, arma::uword>> spans;
                for (const Job &job : jobs)
                    spans.emplace_back(job.first, job.last);
                // Once sorted by first point, it is enough to compare each span with the one
                // before it. As the ends are inclusive, 0–9 and 10–19 are apart, while 0–10 and
                // 10–19 share point 10 and are not.
                std::sort(spans.begin(), spans.end());
                bool apart = true;
                for (size_t i = 1; i < spans.size(); ++i)
                    apart = apart && spans[i].first > spans[i - 1].second;
                if (apart)
                    parallelblocks::run(jobs.size(), [&](size_t i) { fill(jobs[i]); });
                else
                    for (const Job &job : jobs)
                        fill(job);
                if (!masked)
                    c %= *m_mask;
                concentrationChannel(channel, std::move(c));
                // Only now are the ratios no longer needed: planning looked them up by name for
                // every selection of this channel.
                if (useRatios && !preserve)
                    removeRatioChannels(channel);
                // Full quantification moves from 25 in steps of 50 / n. With 4 channels the steps
                // are 12.5, so the third one (k = 2) reports 50, and the loop stays below 75.
                emit progress(double(25.0f + float(k) * 50.0f / float(n)));
                emit message(channel->name());
                ++k;
            }
            calculateYield();
        } else {
            for (const ChannelPtr &channel : inputs) {
                // calculateSQ returns a fresh column that nobody else holds, so its values can be
                // moved out. The mask is already applied in there.
                concentrationChannel(channel, std::move(*calculateSQ(channel)));
                emit progress(double(25.0f + float(k) * 75.0f / float(n)));
                emit message(channel->name());
                ++k;
            }
        }

        for (const ChannelPtr &channel : m_data->timeSeriesList(
                 TimeSeriesData::tsOutput, {{QStringLiteral("DRSType"), QStringLiteral("Concentration")}}))
            channel->setProperty("Reference Material uncertainty", 0.0);
        storeExternalSensitivities();
        qDebug().noquote() << "Done DRS - " << timer.elapsed();
        Session().appendCitation(SessionManager::references.value(SessionManager::Reference(1)));
        MiLog().information(QStringLiteral("Trace Elements DRS finished."), QDateTime::currentDateTime());
        emit message(QStringLiteral("Done"));
        emit progress(100);
    } catch (...) {
        // The exception is kept and handed to checkExceptions after the try block, so the throw
        // itself does not skip the clearing of caches and the signals below.
        caught = std::current_exception();
        m_finishedSuccessfully = false;
    }
    checkExceptions(caught);
    // The maps hold shared pointers; emptying them keeps the run from holding on to channels and
    // columns that the data manager may since have removed.
    m_channelsByName.clear();
    m_semiQuantByName.clear();
    m_normalisations.clear();
    m_indexSegments.clear();
    m_sum.reset();
    // Released before the results are updated and the signals go out, so that a slot calling
    // settings() does not meet a lock still held by this run.
    lock.unlock();

    DataManager *data = m_data;
    Session().results()->update(QList<SelectionPtr>(), QList<ChannelPtr>());
    // Cleared before finished() is emitted, so a slot connected to it already sees isRunning() as
    // false.
    m_running = false;
    emit finished();
    emit data->drsFinishedSuccessfully();
    emit data->dataChanged();
}
