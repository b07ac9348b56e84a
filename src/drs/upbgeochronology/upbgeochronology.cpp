/*
 * Reduces U-Pb and, where 208 and 232 are measured, Th-Pb data in two stages. runDRS subtracts
 * baselines, makes raw ratios and compiles down-hole profiles from the reference material.
 * continueAfterDownholeFit applies the fitted curves, corrects drift against the same material and
 * makes ages, concentrations, correlations, uncertainties and an optional common-lead correction.
 * Between the stages the fits wait in m_downhole for the user to verify; a PT action fits them and
 * goes straight on. Steps hand data on as named channels in the data manager, so each must run
 * after those whose channels it looks up.
 */
#include "upbgeochronology.h"
#include "helpers/notanumber.h"

#include "channels/timeseriesdata.h"
#include "commonlead.h"
#include "correlationmemo.h"
#include "dataprocessor.h"
#include "derivedrecipe.h"
#include "doubleexponentialfitfunction.h"
#include "downholefit.h"
#include "exponentialfitfunction.h"
#include "exponentialwithlinearfitfunction.h"
#include "helpers/downhole.h"
#include "linearfitfunction.h"
#include "log/log.h"
#include "log/logentry.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/derivedresults.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/meaninterpolator.h"
#include "splines/newsplineinterpolator.h"
#include "splines/nlfitinterpolator.h"
#include "splines/parallelblocks.h"
#include "splines/runningmedianinterpolator.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"
#include "upbages.h"
#include "upbmath.h"
#include "upbpanelmaker.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QMetaEnum>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

const QString kName = QStringLiteral("U-Pb Geochronology");
// On each channel of the common-lead correction: the method that made it ("204Pb", "207Pb").
const char *const kCommonLeadProperty = "Common-lead correction";
constexpr arma::uword kAgeCount = 16880;

MireloPlugin::PluginMetaData metaDataOfScheme()
{
    return MireloPlugin::PluginMetaData(
        MireloPlugin::DRS, kName, QStringLiteral("U-(Th)-Pb geochronology with downhole fractionation corrections"),
        QStringLiteral("1.0"), QStringLiteral("mirelo-plenar developers"), QString(),
        SessionManager::references.value(SessionManager::Reference(2)), QString(), QString(), true, false, true);
}

// The base reports only standard exceptions; anything else is reported as one, so nothing leaves a slot.
std::exception_ptr reportable(std::exception_ptr error)
{
    // No exception gives a null pointer back, so callers can pass on what they hold without asking
    // whether anything was caught.
    if (!error)
        return error;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &) {
        return error;
    } catch (...) {
        return std::make_exception_ptr(std::runtime_error("Unknown error"));
    }
}

QString origin(int line, const char *function)
{
    return LogEntry::sourceOrigin(__FILE__, line, QString::fromLatin1(function));
}

// What belongs to each ratio.
struct RatioInfo
{
    QString raw;      // "Pb206/U238"
    QString lambda;   // "l238"
    QString accepted; // "206Pb/238U"
};

RatioInfo infoOf(UPbGeochronology::FitRatio r)
{
    switch (r) {
    case UPbGeochronology::Pb206_U238:
        return {QStringLiteral("Pb206/U238"), QStringLiteral("l238"), QStringLiteral("206Pb/238U")};
    case UPbGeochronology::Pb207_U235:
        return {QStringLiteral("Pb207/U235"), QStringLiteral("l235"), QStringLiteral("207Pb/235U")};
    case UPbGeochronology::Pb208_Th232:
        // The thorium ratio leaves the switch for the shared return below, so every path returns
        // names.
        break;
    }
    return {QStringLiteral("Pb208/Th232"), QStringLiteral("l232"), QStringLiteral("208Pb/232Th")};
}

// Where a channel's values inside a selection lie in its column; false, with a debug line, where the
// selection lies outside the channel, where extractData gives nothing.
bool stretchInside(const TimeSeriesData &channel, const QSharedPointer<Selection> &selection,
                   CorrelationMemo::Stretch &stretch)
{
    // The range check throws inside the same block as the lookups, so a selection that cannot be
    // located and one that runs past the column end in the same debug line and the same false.
    try {
        stretch.first = channel.startIndex(selection);
        stretch.last = channel.endIndex(selection);
        const TimeSeriesData::ColumnPtr column = channel.data();
        stretch.column = column;
        stretch.hash = channel.hash(0);
        // Both ends are inclusive: in a column of 10 values last may be 9 at most, and first equal
        // to last is a stretch of one value.
        if (!column || stretch.last < stretch.first || stretch.last >= column->n_elem)
            throw std::out_of_range("the selection lies outside the channel's data");
        return true;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error correlation of" << channel.name() << ":" << e.what();
    }
    return false;
}

// The values of a stretch, read in place from its column.
MireloArray valuesOf(const CorrelationMemo::Stretch &stretch)
{
    // Armadillo is told to use the column's memory without copying and to keep its size fixed. The
    // array must therefore only be read, and the column must stay alive while it is in use. The 1
    // counts the inclusive end: 5 to 9 gives five values.
    return MireloArray(const_cast<double *>(stretch.column->memptr()) + stretch.first,
                       arma::uword(stretch.last - stretch.first + 1), false, true);
}

void registerTypes()
{
    // Each new scheme calls this, but the work is needed once per process. Qt finds the argument
    // types of queued signals by the name written in the signature, which is why FitRatio goes in
    // under both its short and its qualified name.
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<UPbGeochronology::FitRatio>("FitRatio");
        qRegisterMetaType<UPbGeochronology::FitRatio>("UPbGeochronology::FitRatio");
        qRegisterMetaType<arma::vec>("MireloArray");
        qRegisterMetaType<UPbGeochronology::DownholeStruct>("UPbGeochronology::DownholeStruct");
        qRegisterMetaType<UPbGeochronology::DownholeMap>("UPbGeochronology::DownholeMap");
        qRegisterMetaType<QSharedPointer<Selection>>("QSharedPointer<Selection>");
    });
}

} // namespace

QVariantMap UPbGeochronology::DownholeStruct::toVariantMap() const
{
    // This is the form in which a fit is stored among the settings: the model, its trims and its
    // parameters, without the curves or the selection data. runDRS reads back only fitFunction and
    // autoFit, since the rest is made again by a run.
    return {{QStringLiteral("fitFunction"), fitFunction}, {QStringLiteral("defaultFitFunction"), defaultFitFunction},
            {QStringLiteral("autoFit"), autoFit},         {QStringLiteral("startTrim"), startTrim},
            {QStringLiteral("endTrim"), endTrim},         {QStringLiteral("param1"), param1},
            {QStringLiteral("param2"), param2},           {QStringLiteral("param3"), param3},
            {QStringLiteral("param4"), param4},           {QStringLiteral("param5"), param5}};
}

UPbGeochronology::UPbGeochronology() : DataReductionScheme(kName), MireloPlugin::PluginInterface(metaDataOfScheme())
{
    m_ratioLabels = QStringList{QString::fromUtf8("\u00b2\u2070\u2076Pb/\u00b2\u00b3\u2078U"),
                                QString::fromUtf8("\u00b2\u2070\u2077Pb/\u00b2\u00b3\u2075U"),
                                QString::fromUtf8("\u00b2\u2070\u2078Pb/\u00b2\u00b3\u00b2Th")};
    setProperty("task_title", kName);

    m_settings.insert(QStringLiteral("IndexChannel"), QStringLiteral("U238"));
    m_settings.insert(QStringLiteral("ReferenceMaterial"), QStringLiteral("Z_91500"));
    m_settings.insert(QStringLiteral("DefaultFitType"), QStringLiteral("Exponential"));
    m_settings.insert(QStringLiteral("BeamSecondsMethod"), QStringLiteral("Laser log"));
    m_settings.insert(QStringLiteral("BeamSecondsSensitivity"), 1000);
    m_settings.insert(QStringLiteral("BeamSecondsMaximum"), 60);
    m_settings.insert(QStringLiteral("MaskResults"), true);
    m_settings.insert(QStringLiteral("MaskMethod"), QStringLiteral("Laser log"));
    m_settings.insert(QStringLiteral("MaskChannel"), QStringLiteral("U238"));
    m_settings.insert(QStringLiteral("MaskCutoff"), 1000);
    m_settings.insert(QStringLiteral("MaskTrim"), 0);
    m_settings.insert(QStringLiteral("238U/235U"), 137.818);
    // Decay constants are per year, so times computed from them are in years until scaled by 1e-6
    // to Ma.
    m_settings.insert(QStringLiteral("l238"), 1.55125e-10);
    m_settings.insert(QStringLiteral("l235"), 9.8485e-10);
    m_settings.insert(QStringLiteral("l232"), 4.9475e-11);
    m_settings.insert(QStringLiteral("UIsotopeMode"), QStringLiteral("U238"));
    m_settings.insert(QStringLiteral("UIsotopeCutoff"), 2000000.0);
    m_settings.insert(QStringLiteral("FitStartCrop"), 1);
    m_settings.insert(QStringLiteral("FitEndCrop"), 1);
    // The first method in the list is None, so no common-lead correction is made until one is
    // chosen.
    m_settings.insert(QStringLiteral("CommonLeadCorrection"), commonLeadMethods().first());
    m_settings.insert(QStringLiteral("CommonLeadComposition"), QStringLiteral("Stacey-Kramers"));
    m_settings.insert(QStringLiteral("CommonPb206/204"), 18.7);
    m_settings.insert(QStringLiteral("CommonPb207/204"), 15.628);
    m_settings.insert(QStringLiteral("CommonPb208/204"), 38.63);
    m_settings.insert(QStringLiteral("Hg204/Hg202"), 0.2299);

    // All three ratios get a record here, even if 208Pb/232Th is later not calculated; the loops
    // of the second stage skip that one by its key. With the entries in place from the start, a
    // later lookup by ratio adds no new one.
    for (FitRatio r : {Pb206_U238, Pb207_U235, Pb208_Th232}) {
        DownholeStruct record;
        record.fitFunction = Exponential;
        m_downhole.insert(r, record);
    }

    // Direct connections run the slot inside the emit, whatever thread the run is on. The record
    // is therefore filled when doDownhole returns, and a fit that follows at once finds its
    // profile; a queued delivery would leave it empty at that moment.
    connect(this, &UPbGeochronology::downholeSignal, this, &UPbGeochronology::onDownholeSignal, Qt::DirectConnection);
    connect(this, &UPbGeochronology::downholeMean, this, &UPbGeochronology::onDownholeMean, Qt::DirectConnection);
    connect(this, &UPbGeochronology::downholeFit, this, &UPbGeochronology::onDownholeFit, Qt::DirectConnection);
    registerTypes();

    // The 207Pb/206Pb table and the age rules kept for mean ratios both use these copies, taken
    // from the defaults inserted above, so the two work with the same constants.
    const double u = m_settings.value(QStringLiteral("238U/235U")).toDouble();
    const double l238 = m_settings.value(QStringLiteral("l238")).toDouble();
    const double l235 = m_settings.value(QStringLiteral("l235")).toDouble();
    m_tableU = u;
    m_tableL235 = l235;
    m_tableL238 = l238;
}

void UPbGeochronology::makeAgeTable() const
{
    // The table is made on first use and only once; a second thread that asks meanwhile waits for
    // it. ageTable and ratio76Table both come through here, so the two columns always match entry
    // by entry.
    std::call_once(m_ageTableMade, [this] {
        m_ageTable.set_size(kAgeCount);
        m_ratio76Table.set_size(kAgeCount);
        const double step = 1e10 / double(kAgeCount - 1);
        for (arma::uword i = 0; i < kAgeCount; ++i) {
            // Ages run from −5e9 to 5e9 years in steps of about 592452 years. The last one is set
            // outright, so that rounding in the product cannot move the end of the range. The even
            // count puts age 0 between entries 8439 and 8440 and not on one of them.
            const double t = i + 1 == kAgeCount ? 5e9 : double(i) * step - 5e9;
            m_ageTable[i] = t;
            m_ratio76Table[i] = upb::ratio76(t, m_tableL235, m_tableL238, m_tableU);
        }
    });
}

UPbGeochronology::~UPbGeochronology() = default;

QWidget *UPbGeochronology::settingsWidget()
{
    return UPbPanelMaker::make(this);
}

QWidget *UPbGeochronology::PTsettingsWidget()
{
    return UPbPanelMaker::make(this);
}

QString UPbGeochronology::modelName(int fitFunction)
{
    // A value outside the enum has no key and is named Linear, which agrees with analyticModel and
    // applyDownholeCorrection, where such a value also means the linear model.
    const char *key = QMetaEnum::fromType<FitFunction>().valueToKey(fitFunction);
    return key ? QString::fromLatin1(key) : QStringLiteral("Linear");
}

QStringList UPbGeochronology::commonLeadMethods()
{
    // The order is part of the logic: commonLeadCorrection works with the index, where 0 means no
    // correction, 1 the 204Pb method and 2 the 207Pb method. A new method belongs at the end.
    return {QStringLiteral("None"), QStringLiteral("204Pb"), QStringLiteral("207Pb")};
}

QString UPbGeochronology::noLaserLogText()
{
    return QStringLiteral("No laser log is loaded: beam seconds and the mask come from the cutoff on the index "
                          "channel.");
}

QPair<QString, QString> UPbGeochronology::lastRunMethods() const
{
    // The first text names the beam-seconds method used and the second the mask method, which
    // stays empty when masking is off. firstStage writes the pair under the same lock, so a reader
    // on another thread gets both texts from one run.
    const std::lock_guard<std::mutex> lock(m_methodsLock);
    return m_runMethods;
}

QObject *UPbGeochronology::newInstance()
{
    // The caller gets a scheme with the default settings, not a copy of this one's, and has to
    // take ownership.
    return new UPbGeochronology();
}

UPbGeochronology::DownholeMap UPbGeochronology::downholeMap() const
{
    return m_downhole;
}

void UPbGeochronology::setDownholeRecord(FitRatio r, const DownholeStruct &record)
{
    m_downhole[r] = record;
}

QStringList UPbGeochronology::ratioLabels() const
{
    return m_ratioLabels;
}

bool UPbGeochronology::calculate208() const
{
    return m_calculate208;
}

const MireloArray &UPbGeochronology::ageTable() const
{
    makeAgeTable();
    return m_ageTable;
}

const MireloArray &UPbGeochronology::ratio76Table() const
{
    makeAgeTable();
    return m_ratio76Table;
}

// Settings, one locked access each

QVariant UPbGeochronology::readSetting(const QString &key)
{
    // Indexing inserts a null value for a key that is not there, so even a read changes the map
    // and needs the lock. An unknown key then reads as 0 through numberSetting and as an empty
    // text through textSetting.
    std::lock_guard<std::recursive_mutex> lock(m_settingsMutex);
    return m_settings[key];
}

QString UPbGeochronology::textSetting(const QString &key)
{
    return readSetting(key).toString();
}

double UPbGeochronology::numberSetting(const QString &key)
{
    return readSetting(key).toDouble();
}

// Ages from 207Pb/206Pb

MireloArray UPbGeochronology::ageFrom76Ratio(MireloArray r)
{
    // The table holds years and the scale of 1.0 keeps them, while the channels of the second
    // stage pass 1e-6 to the same function to get Ma.
    return upb::interpolateScaled(ratio76Table(), ageTable(), r, 1.0);
}

double UPbGeochronology::ageFrom76Ratio(double r)
{
    // NaN is answered at once, without making the table. Any other value goes through the array
    // version as an array of one, so both give the same age.
    if (std::isnan(r))
        return kNaN;
    return ageFrom76Ratio(MireloArray{r})[0];
}

// Channels

UPbGeochronology::ChannelPtr UPbGeochronology::channel(const QString &name) const
{
    // The name is looked up among all channel types. Callers that can do without a channel put
    // this in a try block; none of them tests the pointer for null.
    return m_data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
}

const MireloArray &UPbGeochronology::counts(const QString &key) const
{
    // The key is a fixed one such as "Pb206"; findIsotopeChannels maps it to the name the input
    // channel really has, and the suffix selects its baseline-subtracted form. This therefore
    // works only after both steps. A channel without data gives the shared empty array, so that a
    // reference can be returned in either case.
    static const MireloArray empty;
    const ColumnPtr data = channel(m_channelNames.value(key) + QStringLiteral("_CPS"))->data();
    // The data manager keeps the channel, and so its column, for the whole run.
    return data ? *data : empty;
}

UPbGeochronology::ChannelPtr UPbGeochronology::makeChannel(const QString &name, TimeSeriesData::TimeSeriesType type,
                                                           MireloArray &&values)
{
    return makeChannel(name, type, std::move(values), nullptr);
}

UPbGeochronology::ChannelPtr UPbGeochronology::makeChannel(const QString &name, TimeSeriesData::TimeSeriesType type,
                                                           upb::Scanned &&scanned)
{
    // The bounds are passed by address into the argument, which lives until this call has
    // returned, so they must be used at once and not stored as a pointer.
    return makeChannel(name, type, std::move(scanned.values), &scanned.bounds);
}

UPbGeochronology::ChannelPtr UPbGeochronology::makeChannel(const QString &name, TimeSeriesData::TimeSeriesType type,
                                                           MireloArray &&values, const ColumnBounds *bounds)
{
    // The values are moved into the shared column, so the caller's array must not be used
    // afterwards; callers that still need theirs pass a copy.
    const ColumnPtr data = ColumnPtr::create(std::move(values));
    const ColumnPtr time = m_data->indexTime();
    ChannelPtr out;
    // The time columns are compared by pointer, not by value. If the new channel lies on the index
    // channel's own column it is built on that channel's time, with bounds found along with the
    // values where there are any; otherwise it is built from time and data alone.
    if (m_indexChannel && m_indexChannel->time() == time)
        out = TimeSeriesData::onTimeOf(*m_indexChannel, name, type, data,
                                       bounds ? *bounds : parallelblocks::dataBounds(*data));
    else
        out = ChannelPtr::create(name, type, time, data);
    out->setProperty("DRS", drsName());
    m_data->registerTimeSeries(type, out, true);
    return out;
}

// Down-hole records

void UPbGeochronology::resetDownhole(FitRatio r)
{
    // The model, autoFit and the parameters are kept. The selection data has to be cleared,
    // because onDownholeSignal only inserts and would leave selections of an earlier run beside
    // the new ones. The trims return to the settings' values here, so any changed on the record
    // last until the next run.
    DownholeStruct &record = m_downhole[r];
    record.fitData.reset();
    record.fitTime.reset();
    record.meanData.reset();
    record.meanTime.reset();
    record.selectionData.clear();
    record.startTrim = numberSetting(QStringLiteral("FitStartCrop"));
    record.endTrim = numberSetting(QStringLiteral("FitEndCrop"));
}

void UPbGeochronology::onDownholeSignal(QSharedPointer<Selection> selection, MireloArray time, MireloArray data,
                                        FitRatio r)
{
    // The selection is the key, so a second signal for the same one replaces its points.
    m_downhole[r].selectionData.insert(selection, qMakePair(time, data));
}

void UPbGeochronology::onDownholeMean(MireloArray time, MireloArray data, FitRatio r)
{
    DownholeStruct &record = m_downhole[r];
    record.meanData = data;
    record.meanTime = time;
    // The largest beam time in the whole channel is handed to the extension, since samples may run
    // longer than the reference material whose mean this is. Without the channel the maximum from
    // the settings takes its place. fitRecord evaluates its curve at the resulting times, so the
    // length chosen here is also the length of the fit.
    double maxBeamSeconds = 0.0;
    try {
        maxBeamSeconds = channel(QStringLiteral("BeamSeconds"))->dataMax();
    } catch (const std::exception &error) {
        qDebug().noquote() << "Couldn't get max beam seconds from BeamSeconds channel: " << error.what();
        maxBeamSeconds = numberSetting(QStringLiteral("BeamSecondsMaximum"));
    }
    auto extended = upb::extendProfile(record.meanTime, record.meanData, maxBeamSeconds);
    record.meanTime = std::move(extended.first);
    record.meanData = std::move(extended.second);
}

void UPbGeochronology::onDownholeFit(MireloArray time, MireloArray data, FitRatio r)
{
    DownholeStruct &record = m_downhole[r];
    record.fitData = data;
    record.fitTime = time;
}

void UPbGeochronology::doDownhole(QSharedPointer<TimeSeriesData> ratio, QSharedPointer<SelectionGroup> group,
                                  FitRatio r)
{
    const ChannelPtr beamSeconds = channel(QStringLiteral("BeamSeconds"));
    for (const QSharedPointer<Selection> &selection : group->selections()) {
        // Linked selections are left out of the points shown for each selection. The compilation
        // below gets the whole group and decides for itself what to use.
        if (selection->isLinked())
            continue;
        const MireloArray y = *ratio->extractData(selection);
        const MireloArray x = *beamSeconds->extractData(selection);
        emit downholeSignal(selection, x, y, r);
    }
    // The setting bounds the compiled profile. Anything below 1, including the 0 that a missing or
    // unreadable setting gives, is replaced by 30 seconds.
    double maximum = numberSetting(QStringLiteral("BeamSecondsMaximum"));
    if (maximum < 1)
        maximum = 30;
    try {
        // The profile is a tuple of times and means. Any standard exception from compiling it is
        // replaced by one text the user can act on, which then ends the first stage.
        const auto profile = MireloHelpers::compileDownhole(group, ratio, maximum);
        emit downholeMean(std::get<0>(profile), std::get<1>(profile), r);
    } catch (const std::exception &) {
        throw std::runtime_error(
            "There was a problem compiling your downhole data. Please check your settings and try again.");
    }
}

// The analytic model of a FitFunction value (anything else: the linear one) at its initial values, or at
// the given ones.
NLFitFunction *UPbGeochronology::analyticModel(int fitFunction, const std::vector<double> &p)
{
    // Missing parameters fall back one by one: an Exponential given only {2} starts at 2, −1, 1.
    // The object is made with new and belongs to the caller.
    const auto at = [&](size_t i, double initial) { return i < p.size() ? p[i] : initial; };
    switch (fitFunction) {
    case Exponential:
        return new ExponentialFitFunction(at(0, 1), at(1, -1), at(2, 1));
    case ExponentialWithLinear:
        return new ExponentialWithLinearFitFunction(at(0, 1), at(1, 1), at(2, -1), at(3, 1));
    case DoubleExponential:
        return new DoubleExponentialFitFunction(at(0, 1), at(1, 1), at(2, 1), at(3, 1), at(4, 1));
    default:
        return new LinearFitFunction(at(0, 1), at(1, 1));
    }
}

void UPbGeochronology::autoDownholeFit(FitRatio r)
{
    // A failed fit is only logged, so the caller goes on with whatever the record holds.
    const QString failure = fitRecord(m_downhole[r]);
    if (!failure.isEmpty())
        qDebug().noquote() << "Failed to do auto fit for " << int(r) << ":" << failure;
}

QString UPbGeochronology::fitRecord(DownholeStruct &record)
{
    // Works on the one record it is given and returns an empty text on success or the reason for a
    // failure, never a standard exception, so that several fits can run side by side. Splines, the
    // running median and the mean go through fit; the analytic models finish inside their own
    // branch and leave fit null.
    std::unique_ptr<Interpolator> fit;
    try {
        // The trims cut both ends: a profile up to 30 s with trims of 1 and 1 is fitted from 1 to
        // 29 s. An empty profile makes max() throw, and the reason is returned as text.
        const double end = record.meanTime.max() - record.endTrim;
        const arma::uvec window = arma::find(record.meanTime >= record.startTrim && record.meanTime <= end);
        // The intersection of the two index lists comes out sorted, so the points stay in order of
        // time while those outside the window or without a finite mean fall away.
        const arma::uvec kept = arma::intersect(window, arma::find_finite(record.meanData));
        const MireloArray x = record.meanTime.elem(kept);
        const MireloArray y = record.meanData.elem(kept);
        const int model = record.fitFunction;
        if (model == SmoothedCubicSpline) {
            fit = std::make_unique<NewSplineInterpolator>(x, y, MireloArray(x.n_elem, arma::fill::ones), -1.0);
        } else if (model == RunningMedian) {
            fit = std::make_unique<RunningMedianInterpolator>(x, y, 3);
        } else if (model == None) {
            fit = std::make_unique<MeanInterpolator>(x, y);
        } else {
            // The analytic models; an automatic fit passes over a degenerate one to the next in order.
            const std::vector<int> order =
                record.autoFit ? upb::fallbackOrder(model)
                               : std::vector<int>{model >= Linear && model <= DoubleExponential ? model : int(Linear)};
            QStringList rejected;
            upb::ModelFit chosen;
            // A candidate is taken if nothing speaks against it, if it is the last one, or if the
            // user fixed the model. A degenerate fit can thus still be used in the last two cases,
            // and its reason goes into the note. If Exponential is rejected and Linear taken, the
            // note reads "Exponential rejected: ...; Linear used."
            for (int candidate : order) {
                const upb::ModelFit trial = upb::fitModel(candidate, x, y);
                const QString why = upb::degeneracy(trial, x, y);
                if (why.isEmpty() || candidate == order.back() || !record.autoFit) {
                    chosen = trial;
                    if (!why.isEmpty())
                        rejected << QStringLiteral("%1 is degenerate: %2").arg(modelName(candidate), why);
                    break;
                }
                rejected << QStringLiteral("%1 rejected: %2").arg(modelName(candidate), why);
            }
            if (!chosen.ok)
                throw std::runtime_error("No down-hole model could be fitted.");
            // The model really used replaces the one asked for, so that it and the parameters
            // below belong together when applyDownholeCorrection reads them. After an automatic
            // fit this can differ from what the user chose.
            record.fitFunction = chosen.model;
            record.fitNote = rejected.isEmpty() ? QStringLiteral("%1 fitted.").arg(modelName(chosen.model))
                                                : rejected.join(QStringLiteral("; ")) +
                                                      QStringLiteral("; %1 used.").arg(modelName(chosen.model));
            // The curve is evaluated at every time of the mean, also in the trimmed ends, so it
            // has the mean's length and residuals can be taken index by index.
            record.fitTime = record.meanTime;
            record.fitData = upb::evaluateModel(chosen.model, chosen.params, record.meanTime);
            // The record has room for five parameters. A model with fewer leaves the others as
            // they were, and their values then mean nothing for it.
            double *params[] = {&record.param1, &record.param2, &record.param3, &record.param4, &record.param5};
            for (size_t i = 0; i < chosen.params.size() && i < 5; ++i)
                *params[i] = chosen.params[i];
            return QString();
        }
        // For these models the curve itself is the result: the correction reads fitTime and
        // fitData, or nothing at all for None, and not the parameters.
        record.fitTime = record.meanTime;
        record.fitData = fit->eval(record.meanTime);
        const std::vector<double> values = fit->paramVector();
        double *params[] = {&record.param1, &record.param2, &record.param3, &record.param4, &record.param5};
        for (int i = 0; i < fit->paramCount() && i < 5 && size_t(i) < values.size(); ++i)
            *params[i] = values[size_t(i)];
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

void UPbGeochronology::autoDownholeFits(const QList<FitRatio> &ratios)
{
    // The records are taken here, so the map is detached once before the fits run side by side; each
    // failure is reported in the order of the ratios.
    std::vector<DownholeStruct *> records;
    for (FitRatio r : ratios)
        records.push_back(&m_downhole[r]);
    std::vector<QString> failures(records.size());
    // Each task writes only its own record and its own failure text, so no lock is needed. The
    // list must not name a ratio twice, or two tasks would write to one record.
    parallelblocks::run(records.size(), [&](std::size_t i) { failures[i] = fitRecord(*records[i]); });
    for (int i = 0; i < ratios.size(); ++i)
        if (!failures[size_t(i)].isEmpty())
            qDebug().noquote() << "Failed to do auto fit for " << int(ratios.at(i)) << ":" << failures[size_t(i)];
}

// First stage

void UPbGeochronology::runDRS()
{
    DataProcessor::RunHold hold(this);
    // The user's spline preferences as they are now, for every spline of the run.
    const SplineManager::PreferencesHold splinePreferences(Session().splines());
    MiLog().debugWithOrigin(QStringLiteral("Attempting to run UPbGeochronology DRS"),
                            origin(__LINE__, "UPbGeochronology::runDRS"), QDateTime::currentDateTime());
    // The settings are stored in the session before the work starts, so they are there even if the
    // run fails. The second stage stores them again with the fits added.
    Session().setDRSSettings(drsName(), settings());
    const QMetaEnum ratioKeys = QMetaEnum::fromType<FitRatio>();
    for (FitRatio r : {Pb206_U238, Pb207_U235, Pb208_Th232}) {
        // A model chosen before (in the panel, or kept in a reopened session) is where the fit starts.
        QVariantMap chosen;
        {
            std::lock_guard<std::recursive_mutex> lock(m_settingsMutex);
            chosen = m_settings.value(QString::fromLatin1(ratioKeys.valueToKey(r))).toMap();
        }
        DownholeStruct &record = m_downhole[r];
        // Only what was stored before replaces the record's value, so a ratio without an entry
        // keeps the model it has. resetDownhole follows and leaves both of these alone.
        if (chosen.contains(QStringLiteral("fitFunction")))
            record.fitFunction = chosen.value(QStringLiteral("fitFunction")).toInt();
        if (chosen.contains(QStringLiteral("autoFit")))
            record.autoFit = chosen.value(QStringLiteral("autoFit")).toBool();
        resetDownhole(r);
    }

    // Success is assumed until something is caught. finished is emitted here only on failure;
    // after a good first stage the run is not over, and the second stage emits it.
    m_finishedSuccessfully = true;
    std::exception_ptr caught;
    try {
        firstStage();
    } catch (...) {
        caught = std::current_exception();
        m_finishedSuccessfully = false;
        emit finished();
    }
    // Gets a null pointer when nothing went wrong. Listeners are told about the data either way,
    // since a run that failed may have made channels before it stopped.
    checkExceptions(reportable(caught));
    emit m_data->dataChanged();
}

void UPbGeochronology::findIsotopeChannels()
{
    // Channels are found by mass, within 0.2, and not by name; the key used in this scheme is then
    // mapped to the name found. counts and the steps after it depend on this map.
    const auto find = [this](const char *key, double mass) {
        m_channelNames.insert(QString::fromLatin1(key),
                              m_data->timeSeriesByMass(TimeSeriesData::tsInput, mass, 0.2)->name());
    };
    // Without 208 or 232 the thorium ratio is switched off and the run goes on, while 206, 207 and
    // 238 are required and end it.
    try {
        find("Pb208", 208);
    } catch (const std::exception &) {
        MiLog().information(
            QStringLiteral("U-Pb Geochronology DRS could not find Pb208. 208Pb/232Th channels will not be calculated"));
        m_calculate208 = false;
    }
    try {
        find("Th232", 232);
    } catch (const std::exception &) {
        MiLog().information(
            QStringLiteral("U-Pb Geochronology DRS could not find Th232. 208Pb/232Th channels will not be calculated"));
        m_calculate208 = false;
    }
    try {
        find("Pb206", 206);
        find("Pb207", 207);
        find("U238", 238);
    } catch (const std::exception &) {
        throw std::runtime_error("A required channel (one or more of 206, 207, 238) is missing.");
    }
    try {
        find("U235", 235);
    } catch (const std::exception &) {
        // A missing 235 matters only if the chosen mode names that mass; otherwise no entry is
        // made for it and the run continues.
        if (textSetting(QStringLiteral("UIsotopeMode")).contains(QLatin1String("235"))) {
            MiLog().information(QStringLiteral("U-Pb Geochron DRS could not find U235."));
            throw std::runtime_error(
                "U isotope selection indicates mass 235, but a channel matching mass 235 was not found.");
        }
    }
}

// Guards the optional ratios: without an accepted value there is nothing to correct drift to. The
// first and second stage ask the same question, so the channels one makes are those the other
// looks up.
bool UPbGeochronology::hasNonZero(ReferenceMaterial *material, const QString &name)
{
    // NaN counts as not 0.
    return material->hasResult(name) && !(material->result(name)->value() == 0.0);
}

void UPbGeochronology::firstStage()
{
    emit message(QStringLiteral("Starting..."));
    emit progress(0);

    findIsotopeChannels();
    MiLog().debugWithOrigin(QStringLiteral("Calculating 208/232 ratios?  %1").arg(m_calculate208 ? 1 : 0),
                            origin(__LINE__, "UPbGeochronology::runDRS"), QDateTime::currentDateTime());

    emit message(QStringLiteral("Setting up index time"));
    emit progress(5);
    // The index time has to be set before any channel is made, because makeChannel puts each new
    // one on it. An unset name would otherwise show up only as a failed lookup.
    const QString indexName = textSetting(QStringLiteral("IndexChannel"));
    if (indexName.isEmpty())
        throw std::runtime_error("Index channel is empty?");
    m_indexChannel = channel(indexName);
    m_data->setIndexTime(m_indexChannel->time());

    emit message(QStringLiteral("Creating beam seconds channel"));
    emit progress(10);
    const QString method = textSetting(QStringLiteral("BeamSecondsMethod"));
    const double sensitivity = numberSetting(QStringLiteral("BeamSecondsSensitivity"));
    const bool noLaserLog = m_data->laserLogSamples().isEmpty();
    // Any text other than these three counts as the laser log, so an unknown or empty setting is
    // treated as the default method.
    const bool logBeamSeconds = method != QLatin1String("Jump threshold") &&
                                method != QLatin1String("Cutoff threshold") &&
                                method != QLatin1String("Gaps between samples");
    QPair<QString, QString> used(logBeamSeconds ? QStringLiteral("Laser log") : method, QString());
    // Without laser log samples the cutoff on the index channel stands in, with the same
    // sensitivity setting as its limit. The pair records the method really used, not the one asked
    // for, so that lastRunMethods can report the difference.
    if (logBeamSeconds && noLaserLog) {
        MiLog().information(QStringLiteral("%1: %2").arg(drsName(), noLaserLogText()));
        used.first = QStringLiteral("Cutoff threshold");
        createBeamSecondsFromCutoff(m_indexChannel, sensitivity);
    } else if (method == QLatin1String("Jump threshold"))
        createBeamSecondsFromJump(m_indexChannel, sensitivity);
    else if (method == QLatin1String("Cutoff threshold"))
        createBeamSecondsFromCutoff(m_indexChannel, sensitivity);
    else if (method == QLatin1String("Gaps between samples"))
        createBeamSecondsFromSamples(0.0);
    else
        createBeamSecondsFromLaserLog(0.0);
    channel(QStringLiteral("BeamSeconds"))->setProperty("DRS", drsName());

    const bool masking = readSetting(QStringLiteral("MaskResults")).toBool();
    // Stays null when masking is off and is passed on like that to the baseline subtraction.
    ColumnPtr mask;
    if (masking) {
        emit message(QStringLiteral("Making mask..."));
        emit progress(10);
        if (textSetting(QStringLiteral("MaskMethod")).toLower().contains(QLatin1String("log")) && noLaserLog) {
            // Without a laser log the cutoff on the index channel stands in for the log's mask.
            mask = createMaskFromCutoff(m_indexChannel, numberSetting(QStringLiteral("MaskCutoff")),
                                        numberSetting(QStringLiteral("MaskTrim")));
            // The channel gets a copy, because makeChannel takes its values over and the mask is
            // still needed for the subtraction below.
            makeChannel(QStringLiteral("Mask"), TimeSeriesData::tsIntermediate, MireloArray(*mask));
            used.second = QStringLiteral("Cutoff");
        } else {
            mask = createMask();
            used.second = textSetting(QStringLiteral("MaskMethod"));
        }
    }
    {
        const std::lock_guard<std::mutex> lock(m_methodsLock);
        m_runMethods = used;
    }

    Session().results()->update(QList<QSharedPointer<SelectionGroup>>(), QList<ChannelPtr>());

    // The subtraction works with exactly one baseline group, so both none and several end the run
    // before any spline is fitted.
    const QList<GroupPtr> baselines = m_data->selectionGroups(SelectionGroup::sgBaseline);
    if (baselines.size() > 1)
        throw std::runtime_error(
            "More than one baseline selection group was found. Please change your selection group types.");
    if (baselines.isEmpty())
        throw std::runtime_error("No baseline selections. Please select some baseline selections.");

    emit message(QStringLiteral("Updating baseline splines..."));
    emit progress(15);
    emit message(QStringLiteral("Interpolating onto index time and baseline subtracting..."));
    emit progress(25);
    const QList<ChannelPtr> inputs = m_data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap());
    // All inputs are checked before the parallel work starts, so an empty channel is reported by
    // name.
    for (const ChannelPtr &input : inputs) {
        const ColumnPtr time = input->time();
        const ColumnPtr data = input->data();
        if (!time || !data || time->is_empty() || data->is_empty())
            throw std::runtime_error(QStringLiteral("No data for %1").arg(input->name()).toStdString());
    }
    // The toolkit fits each channel's baseline spline and subtracts it side by side.
    baselineSubtract(baselines.first(), inputs, mask, 25, 35);
    const int n = inputs.size();
    for (int i = 0; i < n; ++i) {
        // Whole-number division: with 4 channels the third one reports 20 / 4 + 25 = 30.
        emit progress(double((i * 10) / n + 25));
        const ChannelPtr cps = channel(inputs.at(i)->name() + QStringLiteral("_CPS"));
        cps->setProperty("Units", QStringLiteral("CPS"));
        // A maximum that is not finite means the mask has left no usable point, and every ratio
        // with this channel would be blank. The error asks for other mask values here instead of
        // failing later.
        if (masking && !std::isfinite(cps->dataMax()))
            throw std::runtime_error("Channel is empty after masking. Please change mask values.");
    }

    emit message(QStringLiteral("Calculating raw ratios and ages..."));
    emit progress(35);
    makeRawRatioAndAge(QStringLiteral("Pb206"), QStringLiteral("U238"), numberSetting(QStringLiteral("l238")));
    emit progress(40);
    makeRawRatioAndAge(QStringLiteral("Pb207"), QStringLiteral("U235"), numberSetting(QStringLiteral("l235")));
    emit progress(45);
    if (m_calculate208)
        makeRawRatioAndAge(QStringLiteral("Pb208"), QStringLiteral("Th232"), numberSetting(QStringLiteral("l232")));

    const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
    ReferenceMaterial *material = m_rms->referenceMaterial(rmName);
    // The two extra ratios are made only where the reference material has a value to correct them
    // to; the second stage tests the same conditions before it reads them.
    if (m_calculate208 && hasNonZero(material, QStringLiteral("208Pb/206Pb")))
        makeChannel(QStringLiteral("Pb208/Pb206"), TimeSeriesData::tsIntermediate,
                    upb::quotient(counts(QStringLiteral("Pb208")), counts(QStringLiteral("Pb206"))));
    if (m_calculate208 && hasNonZero(material, QStringLiteral("232Th/238U")))
        makeChannel(QStringLiteral("Th232/U238"), TimeSeriesData::tsIntermediate,
                    upb::quotient(counts(QStringLiteral("Th232")), counts(QStringLiteral("U238"))));

    emit progress(50);
    // The reference material's selections are the group that carries its name. The profiles of all
    // ratios are compiled from this one group.
    const GroupPtr group = m_data->selectionGroup(rmName);
    emit message(QStringLiteral("Compiling downhole data..."));
    doDownhole(channel(QStringLiteral("Pb206/U238")), group, Pb206_U238);
    emit progress(55);
    doDownhole(channel(QStringLiteral("Pb207/U235")), group, Pb207_U235);
    emit progress(60);
    if (m_calculate208)
        doDownhole(channel(QStringLiteral("Pb208/Th232")), group, Pb208_Th232);
    emit progress(65);

    // A PT action has nobody to check the fits, so it fits all ratios and continues at once.
    // continueAfterDownholeFit catches what its stage throws and emits finished itself. In the
    // other case the run stops here and waits for that method to be called.
    if (isPTAction()) {
        QList<FitRatio> ratios{Pb206_U238, Pb207_U235};
        if (m_calculate208)
            ratios << Pb208_Th232;
        autoDownholeFits(ratios);
        continueAfterDownholeFit();
        emit stage2Complete();
    } else {
        emit message(QStringLiteral("Verify downhole fits and continue"));
        emit stage1Complete();
    }
}

void UPbGeochronology::makeRawRatioAndAge(QString num, QString den, double l)
{
    // The denominator goes in as a key with a lookup, not as a column, because a U235 channel need
    // not exist unless the isotope mode asks for it.
    upb::RatioAndAge made = upb::rawRatioAndAge(
        counts(num), den, textSetting(QStringLiteral("UIsotopeMode")), numberSetting(QStringLiteral("UIsotopeCutoff")),
        numberSetting(QStringLiteral("238U/235U")),
        [this](const QString &key) -> const MireloArray & { return counts(key); }, l);
    const QString name = QStringLiteral("%1/%2").arg(num, den);
    makeChannel(name, TimeSeriesData::tsIntermediate, std::move(made.ratio));
    makeChannel(name + QStringLiteral(" age"), TimeSeriesData::tsIntermediate, std::move(made.age));
    // Keeps a rule by which a selection's age comes from its mean ratio. The age is not linear in
    // the ratio, so the mean of the ages point by point would differ.
    registerAgeOfMean(name + QStringLiteral(" age"), name, l);
}

// Second stage

void UPbGeochronology::continueAfterDownholeFit()
{
    DataProcessor::RunHold hold(this);
    MiLog().debugWithOrigin(QStringLiteral("Attempting to continue UPbGeochronology DRS"),
                            origin(__LINE__, "UPbGeochronology::continueAfterDownholeFit"),
                            QDateTime::currentDateTime());
    // This is a new start as far as success goes; the flag left by the first stage is overwritten.
    m_finishedSuccessfully = true;
    std::exception_ptr caught;
    try {
        secondStage();
    } catch (...) {
        caught = std::current_exception();
    }
    checkExceptions(reportable(caught));
    if (caught)
        m_finishedSuccessfully = false;

    // The fits are stored under the enum's names, the same keys runDRS reads at its start. This
    // happens after a failure as well, so the user's choice of model is not lost.
    const QMetaEnum ratios = QMetaEnum::fromType<FitRatio>();
    for (FitRatio r : {Pb206_U238, Pb207_U235, Pb208_Th232})
        setSetting(QString::fromLatin1(ratios.valueToKey(r)), m_downhole[r].toVariantMap());
    Session().setDRSSettings(drsName(), settings());
    // A failure keeps its "Error: ..." in the task display.
    if (!caught)
        emit message(QStringLiteral("Finished!"));
    // Progress and finished are sent whether or not the stage failed, so whoever waits for the end
    // is released; only the closing message depends on success.
    emit progress(100);
    emit finished();
    emit m_data->dataChanged();
}

void UPbGeochronology::applyDownholeCorrection(FitRatio r, const DownholeStruct &record)
{
    const RatioInfo info = infoOf(r);
    // The reference stays valid after the temporary channel pointer is gone, because the data
    // manager holds the channel.
    const MireloArray &beamSeconds = *channel(QStringLiteral("BeamSeconds"))->data();
    const ColumnPtr raw = channel(info.raw)->data();
    const double lambda = numberSetting(info.lambda);
    upb::RatioAndAge made;
    // A model number outside the enum's range is treated as Linear, as it was when fitted.
    const int model = record.fitFunction >= Linear && record.fitFunction <= None ? record.fitFunction : Linear;
    if (model == None || model == SmoothedCubicSpline || model == RunningMedian) {
        // None passes the raw ratio on unchanged. The spline and the median have no formula to
        // use, so the fitted curve is turned into a factor at each point's beam seconds and the
        // ratio is divided by it.
        MireloArray dc =
            model == None ? *raw : upb::quotient(*raw, upb::curveFactor(record.fitTime, record.fitData, beamSeconds));
        // Ages and bounds are taken from dc before it is moved away; in the other order they would
        // be made from an emptied array.
        made.age.values = upb::ageOf(dc, lambda);
        made.age.bounds = parallelblocks::dataBounds(made.age.values);
        made.ratio.bounds = parallelblocks::dataBounds(dc);
        made.ratio.values = std::move(dc);
    } else {
        // The parameters go over by position, in the order fitRecord filled them; a model with
        // fewer than five ignores the rest.
        const double p[5] = {record.param1, record.param2, record.param3, record.param4, record.param5};
        made = upb::correctedAndAge(*raw, model, p, beamSeconds, lambda);
    }
    const QString name = QStringLiteral("DC ") + info.raw;
    makeChannel(name, TimeSeriesData::tsIntermediate, std::move(made.ratio));
    makeChannel(name + QStringLiteral(" age"), TimeSeriesData::tsIntermediate, std::move(made.age));
    registerAgeOfMean(name + QStringLiteral(" age"), name, lambda);
}

UPbGeochronology::ColumnPtr UPbGeochronology::splineOf(const ChannelPtr &dc, const GroupPtr &group)
{
    SplineManager *splines = Session().splines();
    // The channel has just been made or replaced, so its spline has to be updated before it is
    // read; otherwise the drift would be taken from older data.
    splines->update({group}, {dc});
    return splines->spline(group, dc)->data();
}

UPbGeochronology::ChannelPtr UPbGeochronology::driftCorrect(const QString &dcName, const QString &finalName,
                                                            const GroupPtr &group, double accepted)
{
    // The spline runs through the reference material's own selections and follows the drift of the
    // session. Setting it against the accepted value gives the correction that all points of the
    // channel receive.
    const ChannelPtr dc = channel(dcName);
    const ColumnPtr spline = splineOf(dc, group);
    return makeChannel(finalName, TimeSeriesData::tsOutput, upb::driftCorrected(accepted, *spline, *dc->data()));
}

void UPbGeochronology::applyDriftCorrection(FitRatio r)
{
    const RatioInfo info = infoOf(r);
    const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
    const GroupPtr group = m_data->selectionGroup(rmName);
    ReferenceMaterial *material = m_rms->referenceMaterial(rmName);
    const double lambda = numberSetting(info.lambda);
    double accepted = kNaN;
    // Without an accepted value this ratio gets a warning and no Final channels, and the loop goes
    // on to the next one. Later steps that need the missing channel have to cope with that
    // themselves.
    try {
        accepted = material->result(info.accepted)->value();
    } catch (const std::exception &) {
        MiLog().warning(QStringLiteral("Could not get reference material value for %1").arg(info.raw));
        return;
    }
    const QString finalName = QStringLiteral("Final ") + info.raw;
    const ChannelPtr dc = channel(QStringLiteral("DC ") + info.raw);
    const ColumnPtr spline = splineOf(dc, group);
    upb::RatioAndAge made = upb::driftCorrectedAndAge(accepted, *spline, *dc->data(), lambda);
    makeChannel(finalName, TimeSeriesData::tsOutput, std::move(made.ratio));
    makeChannel(finalName + QStringLiteral(" age"), TimeSeriesData::tsOutput, std::move(made.age));
    registerAgeOfMean(finalName + QStringLiteral(" age"), finalName, lambda);
}

void UPbGeochronology::secondStage()
{
    emit progress(60);
    emit message(QStringLiteral("Applying downhole corrections..."));
    // All down-hole corrected channels are made before any drift correction, which looks them up
    // by their "DC" names.
    for (auto it = m_downhole.cbegin(); it != m_downhole.cend(); ++it) {
        if (it.key() == Pb208_Th232 && !m_calculate208)
            continue;
        applyDownholeCorrection(it.key(), it.value());
    }

    emit progress(70);
    emit message(QString::fromUtf8("Calculating \u00b2\u2070\u2077Pb/\u00b2\u2070\u2076Pb ratio & age..."));
    const QStringList names = m_data->channelList(TimeSeriesData::AllTimeSeriesTypes, QString());
    // The usual name is tried first. Where the input channel was called something else, the count
    // rate is found among the intermediate channels by its mass, within 0.1.
    const auto countsAt = [&](const QString &name, double mass) -> ColumnPtr {
        if (names.contains(name))
            return channel(name)->data();
        return m_data->timeSeriesByMass(TimeSeriesData::tsIntermediate, mass, 0.1)->data();
    };
    const ColumnPtr pb207 = countsAt(QStringLiteral("Pb207_CPS"), 207);
    const ColumnPtr pb206 = countsAt(QStringLiteral("Pb206_CPS"), 206);
    // Both isotopes are of lead and no down-hole model is applied to their ratio; "DC" in the name
    // only puts it in line with the others. The factor 1e-6 turns the table's years into Ma.
    upb::RatioAndAge made76 = upb::quotientAndTableAge(*pb207, *pb206, ratio76Table(), ageTable(), 1e-6);
    makeChannel(QStringLiteral("DC Pb207/Pb206"), TimeSeriesData::tsIntermediate, std::move(made76.ratio));
    makeChannel(QStringLiteral("DC Pb207/Pb206 age"), TimeSeriesData::tsIntermediate, std::move(made76.age));
    registerAge76OfMean(QStringLiteral("DC Pb207/Pb206 age"), QStringLiteral("DC Pb207/Pb206"));

    const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
    ReferenceMaterial *material = m_rms->referenceMaterial(rmName);
    const bool c86 = m_calculate208 && hasNonZero(material, QStringLiteral("208Pb/206Pb"));
    const bool c02 = m_calculate208 && hasNonZero(material, QStringLiteral("232Th/238U"));
    if (c86) {
        emit progress(75);
        emit message(QString::fromUtf8("Calculating \u00b2\u2070\u2078Pb/\u00b2\u2070\u2076Pb ratio..."));
        // An unchanged copy under the "DC" name, so that driftCorrect finds its input as for any
        // other ratio. The copy is needed because makeChannel takes its values over.
        makeChannel(QStringLiteral("DC Pb208/Pb206"), TimeSeriesData::tsIntermediate,
                    MireloArray(*channel(QStringLiteral("Pb208/Pb206"))->data()));
    }
    if (c02) {
        emit progress(78);
        emit message(QString::fromUtf8("Calculating \u00b2\u00b3\u00b2Th/\u00b2\u00b3\u2078U ratio..."));
        makeChannel(QStringLiteral("DC Th232/U238"), TimeSeriesData::tsIntermediate,
                    MireloArray(*channel(QStringLiteral("Th232/U238"))->data()));
    }

    emit progress(80);
    emit message(QStringLiteral("Doing drift correction..."));
    for (auto it = m_downhole.cbegin(); it != m_downhole.cend(); ++it) {
        if (it.key() == Pb208_Th232 && !m_calculate208)
            continue;
        applyDriftCorrection(it.key());
    }

    const GroupPtr group = m_data->selectionGroup(rmName);
    {
        // This ratio is not optional: if the material has no value for it, the exception ends the
        // stage, whereas applyDriftCorrection would warn and go on.
        const double accepted = material->result(QStringLiteral("207Pb/206Pb"))->value();
        const ChannelPtr dc = channel(QStringLiteral("DC Pb207/Pb206"));
        const ColumnPtr spline = splineOf(dc, group);
        upb::RatioAndAge made =
            upb::driftCorrectedAndTableAge(accepted, *spline, *dc->data(), ratio76Table(), ageTable(), 1e-6);
        makeChannel(QStringLiteral("Final Pb207/Pb206"), TimeSeriesData::tsOutput, std::move(made.ratio));
        makeChannel(QStringLiteral("Final Pb207/Pb206 age"), TimeSeriesData::tsOutput, std::move(made.age));
        registerAge76OfMean(QStringLiteral("Final Pb207/Pb206 age"), QStringLiteral("Final Pb207/Pb206"));
    }
    if (m_calculate208 && hasNonZero(material, QStringLiteral("208Pb/206Pb")))
        driftCorrect(QStringLiteral("DC Pb208/Pb206"), QStringLiteral("Final Pb208/Pb206"), group,
                     material->result(QStringLiteral("208Pb/206Pb"))->value());
    if (m_calculate208 && hasNonZero(material, QStringLiteral("232Th/238U")))
        driftCorrect(QStringLiteral("DC Th232/U238"), QStringLiteral("Final Th232/U238"), group,
                     material->result(QStringLiteral("232Th/238U"))->value());

    qDebug().noquote() << "Calculating Final 238/206 ratio... ";
    // The inverse ratio gets a drift correction of its own, with a spline through the inverse
    // values and the reciprocal of the accepted ratio. The result is therefore not exactly 1 over
    // the final 206Pb/238U, since a spline through reciprocals is not the reciprocal of a spline.
    makeChannel(QStringLiteral("DC U238/Pb206"), TimeSeriesData::tsIntermediate,
                upb::reciprocal(*channel(QStringLiteral("DC Pb206/U238"))->data()));
    driftCorrect(QStringLiteral("DC U238/Pb206"), QStringLiteral("Final U238/Pb206"), group,
                 1.0 / material->result(QStringLiteral("206Pb/238U"))->value());

    concentrations(material, group);

    emit progress(88);
    emit message(QStringLiteral("Doing error correlations..."));
    // The correlations and the propagation both read the Final channels, so they follow all drift
    // corrections. The common-lead correction comes last because it starts from the finished
    // ratios.
    registerAssociatedResults();

    emit progress(90);
    emit message(QStringLiteral("Doing propagated uncertainties..."));
    propagatedUncertainties();
    Session().appendCitation(SessionManager::references.value(SessionManager::Reference(2)));
    commonLeadCorrection();
}

void UPbGeochronology::registerAgeOfMean(const QString &age, const QString &ratio, double lambda)
{
    upb::DerivedRecipe::keep(age, {ratio}, upb::DerivedRecipe::ageOfMean(lambda));
}

void UPbGeochronology::registerAge76OfMean(const QString &age, const QString &ratio)
{
    // Uses the constants behind the table, so that a selection's age agrees with the ages of the
    // channel's points, which were read from that table.
    upb::DerivedRecipe::keep(age, {ratio}, upb::DerivedRecipe::age76OfMean(m_tableU, m_tableL235, m_tableL238));
}

void UPbGeochronology::commonLeadCorrection()
{
    const QString method = textSetting(QStringLiteral("CommonLeadCorrection"));
    // An unknown text gives −1 and None gives 0; both leave without doing anything. From here on 1
    // means the 204Pb method and 2 the 207Pb method.
    const int which = commonLeadMethods().indexOf(method);
    if (which <= 0)
        return;
    emit message(QStringLiteral("Correcting for common lead (%1 method)...").arg(method));
    upb::DecayConstants k;
    k.l238 = numberSetting(QStringLiteral("l238"));
    k.l235 = numberSetting(QStringLiteral("l235"));
    k.l232 = numberSetting(QStringLiteral("l232"));
    k.u238u235 = numberSetting(QStringLiteral("238U/235U"));
    // Keeps its default state for Stacey-Kramers; the three ratios from the settings are filled in
    // only for another choice of composition.
    upb::LeadComposition fixed;
    if (textSetting(QStringLiteral("CommonLeadComposition")) != QLatin1String("Stacey-Kramers"))
        fixed = {numberSetting(QStringLiteral("CommonPb206/204")), numberSetting(QStringLiteral("CommonPb207/204")),
                 numberSetting(QStringLiteral("CommonPb208/204"))};
    const auto correctionMethod = which == 1 ? upb::CommonLeadCorrection::Pb204 : upb::CommonLeadCorrection::Pb207;
    const upb::CommonLeadCorrection correct(correctionMethod, k, fixed);

    // Sources, in the order the correction reads them: the final ratios, then (204Pb method) the count
    // rates of 204Pb, 206Pb and, when measured, 202Hg.
    QStringList sources{QStringLiteral("Final Pb206/U238"), QStringLiteral("Final Pb207/U235"),
                        QStringLiteral("Final Pb207/Pb206")};
    // Called for the lookup alone: if a final ratio is missing, the correction stops here, before
    // it has made any channel.
    for (const QString &name : sources)
        channel(name);
    const double hg = numberSetting(QStringLiteral("Hg204/Hg202"));
    bool withHg = false;
    if (which == 1) {
        // The channel is found by mass among the inputs, but the count rate used is its
        // baseline-subtracted form. This method cannot work without 204, so the exception is
        // replaced by one that says so.
        QString pb204;
        try {
            pb204 = m_data->timeSeriesByMass(TimeSeriesData::tsInput, 204, 0.2)->name();
        } catch (const std::exception &) {
            throw std::runtime_error("The 204Pb common-lead correction needs a Pb204 channel.");
        }
        sources << pb204 + QStringLiteral("_CPS")
                << m_channelNames.value(QStringLiteral("Pb206")) + QStringLiteral("_CPS");
        // Mercury is optional. With it the source list has six entries instead of five, and withHg
        // tells the reader of the values whether the sixth is there; the 207Pb method has three.
        try {
            const QString hg202 = m_data->timeSeriesByMass(TimeSeriesData::tsInput, 202, 0.2)->name();
            sources << hg202 + QStringLiteral("_CPS");
            withHg = true;
        } catch (const std::exception &) {
            MiLog().information(QStringLiteral("No Hg202 channel: 204Pb is not corrected for 204Hg."));
        }
    }
    // Everything is captured by value, so this must stay below the point where withHg gets its
    // final value. The same conversion is named in the kept rules, which lets channels and
    // selection results start from the same input.
    const auto inputOf = [=](const std::vector<double> &x) {
        return upb::DerivedRecipe::commonLeadInput(x, withHg, hg);
    };

    // Point by point for the channels; each selection's results from its mean ratios and counts.
    std::vector<const MireloArray *> columns;
    // Plain pointers are enough here, since the data manager holds the channels while the loop
    // reads them. Their order is that of sources, and commonLeadInput depends on it.
    for (const QString &name : sources)
        columns.push_back(channel(name)->data().data());
    // The loop below uses one index for all columns, so a difference in length must be found
    // before it starts.
    const arma::uword n = columns.front()->n_elem;
    for (const MireloArray *c : columns)
        if (c->n_elem != n)
            throw std::logic_error("common-lead correction: incompatible dimensions");
    MireloArray f206(n), r68(n), r75(n), r76(n);
    // The points are independent, and each range writes only its own part of the four outputs. The
    // work vector is made inside, one for each range, so that threads do not share it.
    parallelblocks::forRanges(n, 1 << 14, [&](std::size_t from, std::size_t to) {
        std::vector<double> x(columns.size());
        for (std::size_t i = from; i < to; ++i) {
            for (std::size_t j = 0; j < columns.size(); ++j)
                x[j] = (*columns[j])[i];
            const upb::CommonLeadOutput out = correct(inputOf(x));
            f206[i] = out.f206;
            r68[i] = out.r68;
            r75[i] = out.r75;
            r76[i] = out.r76;
        }
    });
    const QString suffix = QStringLiteral(" Pbc");
    using Recipe = upb::DerivedRecipe;
    // The list below picks its names by position and the rules are kept by pairing name and
    // output, so the two lists must stay in the same order.
    const QList<QPair<QString, Recipe::Output>> outputs{
        {QStringLiteral("f206"), Recipe::F206},
        {QStringLiteral("Final Pb206/U238") + suffix, Recipe::R68},
        {QStringLiteral("Final Pb207/U235") + suffix, Recipe::R75},
        {QStringLiteral("Final Pb207/Pb206") + suffix, Recipe::R76},
        {QStringLiteral("Final Pb206/U238") + suffix + QStringLiteral(" age"), Recipe::Age68},
        {QStringLiteral("Final Pb207/U235") + suffix + QStringLiteral(" age"), Recipe::Age75},
        {QStringLiteral("Final Pb207/Pb206") + suffix + QStringLiteral(" age"), Recipe::Age76}};
    const double l238 = k.l238, l235 = k.l235;
    // The ratios go in as copies because the ages further down are made from the same arrays; f206
    // is not needed again and is moved. An initialiser list is evaluated from left to right.
    const QList<ChannelPtr> made{makeChannel(outputs.at(0).first, TimeSeriesData::tsOutput, std::move(f206)),
                                 makeChannel(outputs.at(1).first, TimeSeriesData::tsOutput, MireloArray(r68)),
                                 makeChannel(outputs.at(2).first, TimeSeriesData::tsOutput, MireloArray(r75)),
                                 makeChannel(outputs.at(3).first, TimeSeriesData::tsOutput, MireloArray(r76)),
                                 makeChannel(outputs.at(4).first, TimeSeriesData::tsOutput, upb::ageOf(r68, l238)),
                                 makeChannel(outputs.at(5).first, TimeSeriesData::tsOutput, upb::ageOf(r75, l235)),
                                 makeChannel(outputs.at(6).first, TimeSeriesData::tsOutput,
                                             upb::interpolateScaled(ratio76Table(), ageTable(), r76, 1e-6))};
    for (const ChannelPtr &output : made)
        output->setProperty(kCommonLeadProperty, method);
    // With these rules a selection's corrected values come from its mean sources put through the
    // correction, and not from the mean of corrected points.
    for (const auto &output : outputs)
        Recipe::keep(output.first, sources, Recipe::commonLead(correctionMethod, k, fixed, hg, withHg, output.second));
    // The stage registered its correlations before these channels existed, so the one for the
    // corrected ratios is registered and brought up to date now.
    if (registerCorrectedCorrelation())
        Session().results()->updateAssociatedResults(QStringList{QStringLiteral("rho 206Pb/238U v 207Pb/235U Pbc")},
                                                     QList<QSharedPointer<Selection>>());
    if (which == 2)
        reportMissedConcordia();
}

void UPbGeochronology::reportMissedConcordia()
{
    // A selection counts as missed when its measured ratio has a finite result but the corrected
    // one is NaN. Selections that had no data to begin with are thus not blamed on the correction.
    ResultsManager *results = Session().results();
    const ChannelPtr measured = channel(QStringLiteral("Final Pb206/U238"));
    const ChannelPtr corrected = channel(QStringLiteral("Final Pb206/U238 Pbc"));
    QStringList missed;
    for (const GroupPtr &group :
         m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample)) {
        for (const QSharedPointer<Selection> &selection : group->selections()) {
            if (selection && std::isfinite(results->result(selection, measured).value()) &&
                std::isnan(results->result(selection, corrected).value()))
                missed << QStringLiteral("%1 (%2)").arg(
                    selection->name().isEmpty()
                        ? selection->startDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                        : selection->name(),
                    group->name());
        }
    }
    if (missed.isEmpty())
        return;
    const QString text = missedConcordiaText(missed);
    MiLog().warning(text);
    emit message(QStringLiteral("Warning: ") + text);
}

QString UPbGeochronology::missedConcordiaText(const QStringList &selections)
{
    return QStringLiteral("207Pb correction: the common-lead line of %1 selection(s) meets concordia nowhere between "
                          "0 and 4.6 Ga; their corrected ratios, ages and f206 are left blank: %2")
        .arg(selections.size())
        .arg(selections.join(QStringLiteral(", ")));
}

void UPbGeochronology::concentrations(ReferenceMaterial *material, const GroupPtr &group)
{
    SplineManager *splines = Session().splines();
    const auto countsChannel = [this](const char *key) {
        return channel(m_channelNames[QString::fromLatin1(key)] + QStringLiteral("_CPS"));
    };
    // Uranium and thorium share one block and lead has its own, so a missing thorium channel or
    // accepted value costs only the first three results. Neither failure ends the run; each is
    // logged as a warning.
    try {
        const ChannelPtr u238 = countsChannel("U238");
        const ChannelPtr th232 = countsChannel("Th232");
        const ChannelPtr raw = makeChannel(QStringLiteral("Raw U/Th"), TimeSeriesData::tsIntermediate,
                                           upb::quotient(*u238->data(), *th232->data()));
        // The ratio channel is new, so its spline has to be made before it can be read below.
        splines->update({group}, {raw});
        const double u = material->result(QStringLiteral("U"))->value();
        const double th = material->result(QStringLiteral("Th"))->value();
        // The quotient with the reference material's spline is scaled by the accepted ratio, so
        // points that match the material come out at its own U/Th.
        makeChannel(QStringLiteral("Final U/Th"), TimeSeriesData::tsOutput,
                    upb::quotient(*raw->data(), *splines->spline(group, raw)->data(), u / th));
        const ChannelPtr uCounts = countsChannel("U238");
        const ChannelPtr thCounts = countsChannel("Th232");
        const ColumnPtr uSpline = splines->spline(group, uCounts)->data();
        const ColumnPtr thSpline = splines->spline(group, thCounts)->data();
        // The concentration takes the count rate relative to the material's as proportional to
        // content: twice its rate at an accepted 80 ppm gives 160 ppm. The result is approximate
        // in so far as samples differ from the material.
        makeChannel(QStringLiteral("Approx_U_PPM"), TimeSeriesData::tsOutput,
                    upb::quotient(*uCounts->data(), *uSpline, u));
        makeChannel(QStringLiteral("Approx_Th_PPM"), TimeSeriesData::tsOutput,
                    upb::quotient(*thCounts->data(), *thSpline, th));
    } catch (const std::exception &error) {
        MiLog().warning(QStringLiteral("Couldn't calculate U/Th: %1").arg(QString::fromUtf8(error.what())));
    }
    try {
        const ChannelPtr pb208 = countsChannel("Pb208");
        const double pb = material->result(QStringLiteral("Pb"))->value();
        makeChannel(QStringLiteral("Approx_Pb_PPM"), TimeSeriesData::tsOutput,
                    upb::quotient(*pb208->data(), *splines->spline(group, pb208)->data(), pb));
    } catch (const std::exception &error) {
        MiLog().warning(QStringLiteral("Couldn't calculate Pb concentration: %1").arg(QString::fromUtf8(error.what())));
    }
}

void UPbGeochronology::indexResults(const QStringList &names)
{
    // The error propagation reads each index channel's results one at a time; here they are made for
    // all its selections first, each channel's on one thread, side by side.
    QList<ChannelPtr> channels;
    // Names without a channel are passed over here, since this step only prepares results; the
    // propagation itself looks its channels up again.
    for (const QString &name : names)
        if (m_data->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes))
            channels << channel(name);
    QList<QSharedPointer<Selection>> selections;
    for (const GroupPtr &group :
         m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample))
        if (group)
            selections += group->selections();
    ResultsManager *results = Session().results();
    // The values returned are dropped on purpose: asking for them is what makes the results. The
    // list is read as const so that no thread detaches the shared copy.
    parallelblocks::run(size_t(channels.size()), [&](std::size_t i) {
        for (const QSharedPointer<Selection> &selection : qAsConst(selections))
            if (selection)
                results->result(selection, channels.at(int(i)));
    });
}

void UPbGeochronology::propagatedUncertainties()
{
    const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
    QStringList indexes{QStringLiteral("DC Pb206/U238"), QStringLiteral("DC Pb207/U235"),
                        QStringLiteral("DC Pb207/Pb206")};
    if (m_calculate208)
        indexes << QStringLiteral("DC Pb208/Th232");
    indexResults(indexes);
    // The number of messages before the work starts marks where the propagation's own begin.
    const unsigned long logged = MiLog().messageCount();
    // The reference is the ratio before drift correction, and the uncertainty derived from its
    // scatter in the reference material is given to the Final channels named in the list.
    const auto propagate = [&](const QString &reference, const QStringList &names) {
        const ChannelPtr referenceChannel = channel(reference);
        QList<ChannelPtr> channels;
        for (const QString &name : names)
            channels << channel(name);
        Session().results()->propagateErrors(QList<GroupPtr>(), channels, referenceChannel, rmName);
    };
    propagate(QStringLiteral("DC Pb206/U238"),
              {QStringLiteral("Final Pb206/U238"), QStringLiteral("Final Pb206/U238 age"),
               QStringLiteral("Final U238/Pb206")});
    propagate(QStringLiteral("DC Pb207/U235"),
              {QStringLiteral("Final Pb207/U235"), QStringLiteral("Final Pb207/U235 age")});
    if (m_calculate208) {
        // A failure for the thorium ratio is only logged; for the other three it leaves this
        // method and ends the stage.
        try {
            propagate(QStringLiteral("DC Pb208/Th232"),
                      {QStringLiteral("Final Pb208/Th232"), QStringLiteral("Final Pb208/Th232 age")});
        } catch (const std::exception &error) {
            qDebug().noquote() << error.what();
        }
    }
    propagate(QStringLiteral("DC Pb207/Pb206"),
              {QStringLiteral("Final Pb207/Pb206"), QStringLiteral("Final Pb207/Pb206 age")});
    // What the propagation logged of its failures and shortfalls goes to the run's report as well.
    QStringList said;
    // Only warnings and errors that begin with the propagation's own prefix are passed on, each
    // text once, so messages other work logs meanwhile do not enter the report.
    for (unsigned long i = logged; i < MiLog().messageCount(); ++i) {
        const QSharedPointer<LogEntry> entry = MiLog().entryAt(i);
        if (entry && (entry->type() == LogEntry::leWarning || entry->type() == LogEntry::leError) &&
            entry->message().startsWith(QLatin1String("Propagate error")) && !said.contains(entry->message()))
            said << entry->message();
    }
    for (const QString &text : qAsConst(said))
        emit message(QStringLiteral("Warning: ") + text);
}

// Error correlations

Result UPbGeochronology::errorCorrelation(const QSharedPointer<Selection> &selection, const QString &xName,
                                          const QString &yName, CorrelationMemo &memo)
{
    // Has no access to a scheme object and takes all it needs from the session, because the
    // results manager may call it after the scheme has been deleted.
    const QSharedPointer<SelectionGroup> group = selection ? selection->group() : QSharedPointer<SelectionGroup>();
    // A missing selection or one from a baseline group has no ratios to correlate and gets a blank
    // result.
    if (!selection || (group && group->type() == SelectionGroup::sgBaseline))
        return Result(kNaN, kNaN);
    DataManager *data = Session().data();
    CorrelationMemo::Stretch x, y;
    const bool xInside = stretchInside(*data->timeSeries(xName, TimeSeriesData::AllTimeSeriesTypes), selection, x);
    const bool yInside = stretchInside(*data->timeSeries(yName, TimeSeriesData::AllTimeSeriesTypes), selection, y);
    CorrelationMemo::Value value;
    if (xInside && yInside) {
        // The calculation runs only if the memo has no value for this selection and these
        // stretches. The column's hash is part of a stretch, so changed data can be told from old.
        // The arrays are views into the columns and exist only during the call.
        value = memo.value(selection, x, y, [&] {
            CorrelationMemo::Value v;
            v.rho = upb::errorCorrelation(valuesOf(x), valuesOf(y), &v.pairs);
            return v;
        });
    } else {
        // A side outside its channel goes in as an empty array, which leaves no pairs, so this
        // ends in the blank result below without being stored in the memo.
        value.rho = upb::errorCorrelation(xInside ? valuesOf(x) : MireloArray(), yInside ? valuesOf(y) : MireloArray(),
                                          &value.pairs);
    }
    if (value.pairs == 0) {
        qDebug().noquote() << "No finite data for error correlation?";
        return Result(kNaN, kNaN);
    }
    // The uncertainty is a fixed number, not one derived from the data.
    return Result(value.rho, 0.001);
}

void UPbGeochronology::restoreAfterOpen()
{
    // The rules of the run that made the channels, kept in the session, before any result is made.
    if (upb::DerivedRecipe::restore().isEmpty() &&
        Session().data()->timeSeriesExists(QStringLiteral("Final Pb206/U238 age"), TimeSeriesData::AllTimeSeriesTypes))
        MiLog().warning(QStringLiteral("%1: the session holds no rules for its ages and common-lead results (it was "
                                       "saved by an earlier version): they are the means of their points until it "
                                       "is processed again.")
                            .arg(drsName()));
    // Done whether or not any rules were found: the correlations are calculated from the points of
    // the channels and do not depend on them.
    registerAssociatedResults();
}

void UPbGeochronology::registerAssociatedResults()
{
    // All four channels are looked up first, so the correlations are registered either both or not
    // at all. A session that has not been processed ends here with a warning.
    try {
        for (const char *name : {"Final Pb206/U238", "Final Pb207/U235", "Final Pb207/Pb206", "Final U238/Pb206"})
            channel(QString::fromLatin1(name));
    } catch (const std::exception &) {
        MiLog().warningWithOrigin(QStringLiteral("Could not find channels to register associated results for U-Pb DRS"),
                                  origin(__LINE__, "UPbGeochronology::registerAssociatedResults"),
                                  QDateTime::currentDateTime());
        return;
    }
    ResultsManager *results = Session().results();
    // The functions keep no pointer to the scheme: a session reset deletes it, the results manager stays.
    // Every results update asks for them again; what is unchanged is served from their memo.
    const auto memo = std::make_shared<CorrelationMemo>();
    results->registerAssociatedResult(
        QStringLiteral("rho 206Pb/238U v 207Pb/235U"), [memo](QSharedPointer<Selection> s) {
            return errorCorrelation(s, QStringLiteral("Final Pb206/U238"), QStringLiteral("Final Pb207/U235"), *memo);
        });
    results->registerAssociatedResult(
        QStringLiteral("rho 207Pb/206Pb v 238U/206Pb"), [memo](QSharedPointer<Selection> s) {
            return errorCorrelation(s, QStringLiteral("Final Pb207/Pb206"), QStringLiteral("Final U238/Pb206"), *memo);
        });
    // Comes before the update so that a corrected correlation, where its channels exist, is
    // calculated along with the others.
    registerCorrectedCorrelation();
    results->updateAssociatedResults(QStringList(), QList<QSharedPointer<Selection>>());
}

bool UPbGeochronology::registerCorrectedCorrelation()
{
    DataManager *data = Session().data();
    const QString x = QStringLiteral("Final Pb206/U238 Pbc"), y = QStringLiteral("Final Pb207/U235 Pbc");
    // The corrected channels exist only after a common-lead correction, so their absence is normal
    // and is answered with false, not with a warning. commonLeadCorrection uses the answer to
    // decide whether there is anything to update.
    if (!data->timeSeriesExists(x, TimeSeriesData::AllTimeSeriesTypes) ||
        !data->timeSeriesExists(y, TimeSeriesData::AllTimeSeriesTypes))
        return false;
    const auto memo = std::make_shared<CorrelationMemo>();
    Session().results()->registerAssociatedResult(
        QStringLiteral("rho 206Pb/238U v 207Pb/235U Pbc"),
        [memo, x, y](QSharedPointer<Selection> s) { return errorCorrelation(s, x, y, *memo); });
    return true;
}
