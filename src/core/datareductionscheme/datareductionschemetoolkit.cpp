// The reduction toolkit of DataReductionScheme: small steps shared by the schemes.
#include "channels/timeseriesdata.h"
#include "channels/timeseriessegment.h"
#include "channels/timeseriesstats.h"
#include "datareductionscheme/baselinesubtraction.h"
#include "datareductionscheme/beamsecondsbuilder.h"
#include "datareductionscheme/datareductionscheme.h"
#include "datareductionscheme/relativeyield.h"
#include "datareductionscheme/toolkitarithmetic.h"
#include "helpers/notanumber.h"
#include "helpers/orempty.h"
#include "log/log.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/parallelblocks.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QSignalBlocker>
#include <QVector>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Shared null check of the in-place steps. It returns a reference to the caller's own column, so
// changes are seen by everyone holding the pointer.
arma::Col<double> &column(const DataReductionScheme::ColumnPtr &data)
{
    if (!data)
        throw std::invalid_argument("No data vector given.");
    return *data;
}

} // namespace

QVariant DataReductionScheme::toolkitSetting(const QString &key)
{
    std::lock_guard<std::recursive_mutex> lock(m_settingsMutex);
    // The value is copied out before the lock goes, so callers use it without holding the mutex.
    return m_settings[key];
}

// Index channel, smoothing and NaN replacement

DataReductionScheme::ColumnPtr DataReductionScheme::setupIndexChannel()
{
    const QString name = toolkitSetting(QStringLiteral("IndexChannel")).toString();
    if (name.isEmpty())
        throw std::runtime_error("No index channel specified.");
    ChannelPtr channel;
    // A failed lookup is replaced by an error that names the configured channel; the text of the
    // original exception is dropped.
    try {
        channel = m_data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception &) {
        throw std::runtime_error(QStringLiteral("Could not get time series data for the specified index channel: %1")
                                     .arg(name)
                                     .toStdString());
    }
    const ColumnPtr time = channel->time();
    // The channel's own time pointer is handed over, not a copy of the values.
    // createMaskFromCutoff() compares such pointers to see whether a channel already lies on the
    // index time.
    m_data->setIndexTime(time);
    return time;
}

void DataReductionScheme::setIndexChannel(TimeSeriesData *channel)
{
    if (!channel)
        throw std::invalid_argument("No index channel given.");
    Session().data()->setIndexTime(channel->time());
}

void DataReductionScheme::smooth(ColumnPtr data, int window)
{
    toolkit::smooth(column(data), window);
}

void DataReductionScheme::replaceNaNs(ColumnPtr data, int window)
{
    toolkit::replaceNonFinite(column(data), window);
}

// External sensitivities

void DataReductionScheme::storeExternalSensitivities()
{
    DataManager *data = Session().data();
    const QList<ChannelPtr> inputs = data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap());
    // Stands outside any try block, so an exception from this lookup ends the call before a single
    // property is set.
    const ChannelPtr totalBeam = data->timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::AllTimeSeriesTypes);
    const QList<QSharedPointer<SelectionGroup>> groups =
        data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample);

    // The counts channels' splines on their standards' groups, computed side by side first; the pass
    // below then finds them cached.
    struct Pending
    {
        QSharedPointer<SelectionGroup> group;
        ChannelPtr counts;
    };
    QVector<Pending> pending;
    const ColumnPtr indexTime = data->indexTime();
    // Without an index time, or with an empty one, the loop runs over an empty list and no spline
    // is prepared. The second pass over the inputs still takes place.
    for (const ChannelPtr &channel : indexTime && !indexTime->is_empty() ? inputs : QList<ChannelPtr>()) {
        try {
            const QString standard = channel->property("External standard").toString();
            // A comma means several standards. Such channels use their "_slope" channel further
            // down and need no spline here.
            if (standard.contains(QLatin1Char(',')))
                continue;
            // An exception from either lookup skips only this channel; the second pass meets the
            // same problem again and leaves the channel out there.
            pending.append({data->selectionGroup(standard), data->timeSeries(channel->name() + QStringLiteral("_CPS"),
                                                                             TimeSeriesData::AllTimeSeriesTypes)});
        } catch (const std::exception &) {
        }
    }
    for (const Pending &p : qAsConst(pending))
        if (p.group)
            p.group->hash(0); // settled before the workers read it
    parallelblocks::run(size_t(pending.size()), [&](size_t i) {
        // Caught inside the worker, so one failing spline does not stop the others. The result is
        // dropped here, as the call only serves to fill the cache.
        try {
            const Pending &p = pending.at(int(i));
            if (p.group && p.counts)
                Session().splines()->spline(p.group, p.counts);
        } catch (const std::exception &) {
        }
    });

    // What each channel's figures are taken from; then the figures, channel by channel side by side; then
    // the properties, in the order of the channels and selections.
    struct Source
    {
        ChannelPtr channel;
        // Stays 1 for a "_slope" channel; otherwise the standard's value for the element in ppm,
        // which turns counts per second into counts per second per ppm.
        double divisor;
        // Built once per channel, as the same property name is used on each selection.
        QString key;
    };
    std::vector<Source> sources;
    for (const ChannelPtr &channel : inputs) {
        // One try per channel: an unknown standard or a missing channel drops that channel and the
        // rest go on.
        try {
            const QString standard = channel->property("External standard").toString();
            ChannelPtr source;
            double divisor = 1.0;
            if (standard.contains(QLatin1Char(','))) {
                source =
                    data->timeSeries(channel->name() + QStringLiteral("_slope"), TimeSeriesData::AllTimeSeriesTypes);
            } else {
                const auto group = data->selectionGroup(standard);
                const ChannelPtr cps =
                    data->timeSeries(channel->name() + QStringLiteral("_CPS"), TimeSeriesData::AllTimeSeriesTypes);
                // Normally answered from the splines computed above; a spline that failed there is
                // tried once more.
                source = Session().splines()->spline(group, cps);
                ReferenceMaterial *rm = m_rms->referenceMaterial(standard);
                const QString element = channel->property("Element").toString();
                if (!rm->hasResult(element))
                    continue; // the standard gives no value for this element
                divisor = rm->result(element)->valueInUnits(Result::ppm);
            }
            if (!source)
                continue;
            // Sources are kept in input order, which later fixes the order in which the properties
            // are set.
            sources.push_back({source, divisor, QStringLiteral("External Sensitivity %1").arg(channel->name())});
        } catch (const std::exception &) {
        }
    }
    // Leaves before any segment is worked out. Properties from an earlier call stay as they are.
    if (sources.empty())
        return;

    struct Place
    {
        QSharedPointer<Selection> selection;
        TimeSeriesSegment segment;
        // False when no segment could be taken. The entry stays in the list so that the indices of
        // places and of the result table keep matching.
        bool valid;
    };
    std::vector<Place> places;
    for (const auto &group : groups) {
        for (const auto &selection : group->selections()) {
            Place place{selection, TimeSeriesSegment(), false};
            try {
                // One segment per selection, taken on the total beam in the calling thread, serves
                // all source channels; the workers only read it.
                place.segment = totalBeam->segment(selection);
                place.valid = true;
            } catch (const std::exception &) {
            }
            places.push_back(place);
        }
    }
    const size_t count = places.size();
    // A flat table with one row per source and one column per selection. With 3 selections, the
    // second figure of source 1 sits at 1 * 3 + 1 = 4.
    std::vector<double> values(sources.size() * count, 0.0);
    // Bytes instead of std::vector<bool>, whose packed bits would make workers writing
    // neighbouring entries race on the same word.
    std::vector<char> taken(sources.size() * count, 0);
    // Each index c writes only its own row of the table, so the workers need no lock.
    parallelblocks::run(sources.size(), [&](size_t c) {
        const Source &source = sources[c];
        for (size_t j = 0; j < count; ++j) {
            if (!places[j].valid)
                continue;
            try {
                // A statistic of 5000 over the segment with a divisor of 50 gives 100. The mark is
                // set only after the figure is stored, so an exception leaves the entry as not
                // taken.
                values[c * count + j] = source.channel->stats(places[j].segment).value / source.divisor;
                taken[c * count + j] = 1;
            } catch (const std::exception &) {
            }
        }
    });
    // Selections are changed only here, outside the workers, as setting a property may run signal
    // handlers. Entries not taken leave the property untouched.
    for (size_t c = 0; c < sources.size(); ++c)
        for (size_t j = 0; j < count; ++j)
            if (taken[c * count + j])
                places[j].selection->setProperty(sources[c].key, values[c * count + j]);
}

// Baseline subtraction

void DataReductionScheme::baselineSubtract(QSharedPointer<SelectionGroup> group, QList<ChannelPtr> channels,
                                           ColumnPtr mask, int progressStart, int progressEnd)
{
    // The object lives only for this statement, so run() must leave no work behind that still
    // refers to it.
    BaselineSubtraction(this, std::move(group), std::move(mask), progressStart, progressEnd).run(channels);
}

// Masks

DataReductionScheme::ColumnPtr DataReductionScheme::createMask()
{
    const ColumnPtr indexTime = m_data->indexTime();
    // The neutral mask: multiplying by 1 changes nothing. It has the length of the index time.
    auto ones = ColumnPtr::create(orEmpty(indexTime).n_elem, arma::fill::ones);
    // A setting never made reads as false, so masking is off by default. The "Mask" channel is
    // then neither created nor changed.
    if (!toolkitSetting(QStringLiteral("MaskResults")).toBool())
        return ones;

    ChannelPtr maskChannel;
    // An existing "Mask" channel is reused and gets new data below. A new one is registered while
    // still empty, so if a later step throws, it stays behind without data; applyMask() treats
    // that like a missing mask.
    try {
        maskChannel = m_data->timeSeries(QStringLiteral("Mask"), TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception &) {
        maskChannel =
            ChannelPtr::create(QStringLiteral("Mask"), TimeSeriesData::tsIntermediate, ColumnPtr(), ColumnPtr());
        m_data->registerTimeSeries(TimeSeriesData::tsIntermediate, maskChannel, true);
    }
    // The scheme's name is what runDRSAsync() filters by when its own run removes the derived
    // channels of an earlier one.
    maskChannel->setProperty("DRS", m_name);

    const QString channelName = toolkitSetting(QStringLiteral("MaskChannel")).toString();
    const double cutoff = toolkitSetting(QStringLiteral("MaskCutoff")).toDouble();
    const double trim = toolkitSetting(QStringLiteral("MaskTrim")).toDouble();
    const QString method = toolkitSetting(QStringLiteral("MaskMethod")).toString();

    ColumnPtr mask;
    // Any method text containing "log", in upper or lower case, selects the laser log. Everything
    // else, including an unset method, means the cutoff and so needs a channel name.
    if (method.toLower().contains(QStringLiteral("log"))) {
        mask = createMaskFromLaserLog(trim);
    } else {
        if (channelName.isEmpty())
            throw std::runtime_error("Mask channel is empty?");
        mask = createMaskFromCutoff(m_data->timeSeries(channelName, TimeSeriesData::AllTimeSeriesTypes), cutoff, trim);
    }
    maskChannel->setData(mask);
    maskChannel->setTime(m_data->indexTime());
    return mask;
}

DataReductionScheme::ColumnPtr DataReductionScheme::createMaskFromCutoff(ChannelPtr channel, double cutoff, double trim)
{
    try {
        if (!channel)
            throw std::invalid_argument("No mask channel given.");
        // Works on a copy, so the channel's own values stay as they are.
        arma::Col<double> mask = orEmpty(channel->data());
        // The mask is 1 or NaN, never 0, so masked values become NaN when multiplied. A value
        // equal to the cutoff or itself NaN is masked.
        mask.transform([cutoff](double v) { return v > cutoff ? 1.0 : kNaN; });
        const ColumnPtr time = channel->time();
        // Zero, NaN and infinity are not normal numbers and mean no trim. Otherwise the smoothing
        // does the trimming: an average that includes a NaN is NaN, so with a window of 5 points
        // each gap grows by 2 points on both sides.
        if (std::isnormal(trim))
            toolkit::smooth(mask, toolkit::trimWindow(trim, meanDifference(time)));
        const ColumnPtr indexTime = m_data->indexTime();
        // Compares the pointers, not the times themselves. A channel with equal times in another
        // column is interpolated like any other.
        if (time && time == indexTime && time->n_elem >= 2 && time->n_elem == mask.n_elem)
            return ColumnPtr::create(std::move(mask)); // already on the index time
        // Callers multiply the mask point by point with data on the index time, so it has to be
        // brought there first.
        return ColumnPtr::create(toolkit::linearOnto(orEmpty(time), mask, orEmpty(indexTime), kNaN));
    } catch (const std::exception &e) {
        MiLog().debugWithOrigin(QStringLiteral("Problem creating mask: %1").arg(QString::fromUtf8(e.what())), MI_ORIGIN,
                                QDateTime::currentDateTime());
    }
    // A failure is only logged and gives an empty column rather than null, so a null test does not
    // notice it.
    return ColumnPtr::create();
}

DataReductionScheme::ColumnPtr DataReductionScheme::createMaskFromLaserLog(double trim)
{
    const ColumnPtr indexTime = m_data->indexTime();
    const arma::Col<double> &time = orEmpty(indexTime);
    auto mask = ColumnPtr::create(time.n_elem);
    // Starts out fully masked; only the samples of the laser log open stretches of it.
    mask->fill(kNaN);
    const int length = int(time.n_elem);
    for (const auto &sample : m_data->laserLogSamples()) {
        const int first = toolkit::lowerBound(time, sample->startTimestamp());
        const int last = toolkit::lowerBound(time, sample->endTimestamp()) - 1;
        // The point found for the end is left out: positions 10 and 15 open 10 to 14. A sample
        // covering a single point, such as positions 10 and 11, gives first equal to last and
        // stays masked.
        if (first < last && last < length)
            mask->subvec(arma::uword(first), arma::uword(last)).ones();
    }
    // Trimming again works through the smoothing, which carries the NaN of the gaps into the edges
    // of the open stretches.
    if (trim != 0.0 && std::isfinite(trim))
        toolkit::smooth(*mask, toolkit::trimWindow(trim, meanDifference(indexTime)));
    return mask;
}

void DataReductionScheme::applyMask(QList<ChannelPtr> channels)
{
    ColumnPtr mask;
    try {
        // A mask that is already there is used as it stands, without a check that it fits the
        // current settings. A failed lookup and a channel without data both leave mask null.
        mask = m_data->timeSeries(QStringLiteral("Mask"), TimeSeriesData::AllTimeSeriesTypes)->data();
    } catch (const std::exception &) {
    }
    if (!mask)
        mask = createMask();
    for (const ChannelPtr &channel : channels) {
        // The product is taken element by element in the channel's own column, so mask and data
        // need the same length. Channels before one without data are already masked when the
        // exception is thrown.
        const ColumnPtr data = channel->data();
        if (!data)
            throw std::logic_error(QStringLiteral("%1 has no data to mask.").arg(channel->name()).toStdString());
        *data %= *mask;
        // The values changed under the channel: new bounds and a new hash, so no cache serves the old ones.
        channel->calculateDataBounds();
    }
}

// Beam seconds

DataReductionScheme::ColumnPtr DataReductionScheme::createBeamSeconds()
{
    const QString method = toolkitSetting(QStringLiteral("BeamSecondsMethod")).toString();
    const double sensitivity = toolkitSetting(QStringLiteral("BeamSecondsSensitivity")).toDouble();
    const double trim = toolkitSetting(QStringLiteral("BeamSecondsTrim")).toDouble();
    const QString indexName = toolkitSetting(QStringLiteral("IndexChannel")).toString();
    // Looked up whatever the method, so even the interval methods depend on a valid "IndexChannel"
    // setting.
    const ChannelPtr index = m_data->timeSeries(indexName, TimeSeriesData::AllTimeSeriesTypes);

    // The method names must match exactly, including case. An unknown or unset name falls through
    // to the laser log. The first two methods use the sensitivity, the other two the trim.
    if (method == QLatin1String("Jump threshold"))
        createBeamSecondsFromJump(index, sensitivity);
    else if (method == QLatin1String("Cutoff threshold"))
        createBeamSecondsFromCutoff(index, sensitivity);
    else if (method == QLatin1String("Gaps between samples"))
        createBeamSecondsFromSamples(trim);
    else
        createBeamSecondsFromLaserLog(trim);

    // The builders return nothing, so the channel they have just registered is fetched by its
    // name.
    const ChannelPtr beamSeconds =
        m_data->timeSeries(QStringLiteral("BeamSeconds"), TimeSeriesData::AllTimeSeriesTypes);
    // Set here and not in the builders, so a direct call of one of the static functions does not
    // tag the channel with the scheme.
    beamSeconds->setProperty("DRS", m_name);
    return beamSeconds->data();
}

void DataReductionScheme::createBeamSecondsFromCutoff(ChannelPtr channel, double threshold)
{
    if (!channel)
        throw std::invalid_argument("No channel given for beam seconds.");
    BeamSecondsBuilder::fromCutoff(*channel, threshold);
}

void DataReductionScheme::createBeamSecondsFromJump(ChannelPtr channel, double threshold)
{
    if (!channel)
        throw std::invalid_argument("No channel given for beam seconds.");
    BeamSecondsBuilder::fromJump(*channel, threshold);
}

void DataReductionScheme::createBeamSecondsFromLaserLog(double trim)
{
    BeamSecondsBuilder::Intervals intervals;
    // The trim is not applied here; fromIntervals() takes it off both ends of each interval.
    for (const auto &sample : Session().data()->laserLogSamples())
        intervals.append({sample->startTimestamp(), sample->endTimestamp()});
    BeamSecondsBuilder::fromIntervals(intervals, trim);
}

void DataReductionScheme::createBeamSecondsFromSamples(double trim)
{
    // Same computation as for the laser log; only the source of the start and end times differs.
    BeamSecondsBuilder::Intervals intervals;
    for (const auto &sample : Session().data()->samplesMetaDataList())
        intervals.append({sample->startTimestamp(), sample->endTimestamp()});
    BeamSecondsBuilder::fromIntervals(intervals, trim);
}

// Relative yield

void DataReductionScheme::calculateYield()
{
    QString master;
    {
        std::lock_guard<std::recursive_mutex> lock(m_settingsMutex);
        // Read with value(), so unlike toolkitSetting() a missing key is not added to the
        // settings.
        master = m_settings.value(QStringLiteral("MasterExternal")).toString();
    }
    if (master.isEmpty()) {
        // The most named standard; of equally frequent ones the first in channel order.
        QStringList order;
        // QHash has no defined order, so the order of first appearance is kept in the separate
        // list to settle ties.
        QHash<QString, int> votes;
        for (const ChannelPtr &channel : m_data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap())) {
            const QString standard = channel->property("External standard").toString();
            if (standard.isEmpty())
                continue;
            if (!votes.contains(standard))
                order << standard;
            ++votes[standard];
        }
        int best = 0;
        for (const QString &standard : qAsConst(order)) {
            // The strict comparison keeps the earlier of two equals: channels naming A, B, B, A
            // give two votes each, and A wins. Without any vote, master stays empty and is passed
            // on like that.
            if (votes.value(standard) > best) {
                best = votes.value(standard);
                master = standard;
            }
        }
    }
    qDebug().noquote() << "DataReductionScheme::calculateYield master external standard:" << master;

    RelativeYield pass(m_data, m_rms, master);
    auto yield = ColumnPtr::create(pass.calculate());
    // On the total beam's time: its time bounds are taken over.
    const ChannelPtr channel =
        TimeSeriesData::onTimeOf(*pass.totalBeam(), QStringLiteral("RelativeYield"), TimeSeriesData::tsIntermediate,
                                 yield, parallelblocks::dataBounds(*yield));
    m_data->registerTimeSeries(TimeSeriesData::tsIntermediate, channel, true);
}

// Run checks, selection properties and settings dump

void DataReductionScheme::abortIfMissingChannels(QStringList names)
{
    // The list is fetched once for all names; the first missing one in the caller's order ends the
    // check.
    const QStringList present = m_data->channelList(TimeSeriesData::AllTimeSeriesTypes, QString());
    for (const QString &name : qAsConst(names))
        if (!present.contains(name))
            throw std::runtime_error(QStringLiteral("Required channel not found: %1").arg(name).toStdString());
}

void DataReductionScheme::clearSelectionProperties(QStringList names)
{
    if (names.isEmpty())
        return;
    for (const auto &group : m_data->selectionGroups()) {
        for (const auto &selection : group->selections()) {
            // Lives for one pass of the loop and restores the selection's earlier signal state at
            // its end, also when an exception is thrown.
            const QSignalBlocker blocker(selection.data());
            // Setting an invalid QVariant is Qt's way to remove a dynamic property.
            for (const QString &name : qAsConst(names))
                selection->setProperty(name, QVariant());
        }
    }
}

void DataReductionScheme::clearSelectionProperties(const QRegularExpression &pattern)
{
    // An invalid expression matches nothing, so no selection is touched.
    if (!pattern.isValid())
        return;
    for (const auto &group : m_data->selectionGroups()) {
        for (const auto &selection : group->selections()) {
            // The names are collected first and removed afterwards, so the property map is not
            // changed while it is walked. The match may lie anywhere in the name unless the
            // pattern is anchored: "Sensitivity" also finds "External Sensitivity X".
            QStringList matching;
            for (const QString &name : selection->properties().keys())
                if (pattern.match(name).hasMatch())
                    matching << name;
            if (matching.isEmpty())
                continue;
            const QSignalBlocker blocker(selection.data());
            for (const QString &name : qAsConst(matching))
                selection->setProperty(name, QVariant());
        }
    }
}

void DataReductionScheme::printSettingsToDebug()
{
    QString text = QStringLiteral("%1 settings:\n").arg(m_name);
    {
        // Held only while the text is put together and released before the log is called. Values
        // without a string form, such as nested maps, appear as empty text.
        std::lock_guard<std::recursive_mutex> lock(m_settingsMutex);
        for (auto it = m_settings.constBegin(); it != m_settings.constEnd(); ++it)
            text += it.key() + QStringLiteral(": ") + it.value().toString() + QLatin1Char('\n');
    }
    MiLog().debug(text, QDateTime::currentDateTime());
}

// Both mask builders use this step to turn a trim given in time into a smoothing window in points.
double DataReductionScheme::meanDifference(ColumnPtr values)
{
    return toolkit::meanStep(orEmpty(values));
}
