/*
 * Fills the global Session() with synthetic counts whose reduction can be worked out by hand.
 * build() first clears data, splines and results, then sets the reference material, registers the
 * input channels on one shared time vector and returns handles to the groups and selections. A
 * test may then adjust a selection through setInternal(), run a reduction, and read its output
 * with ppm() and its log lines with entriesSince(). Because the state lives in the session and not
 * in the returned struct, a second build() replaces what the first one set up; QSettings are not
 * touched.
 */
#pragma once

#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "log/logentry.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/interpolator.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QSettings>
#include <QStringList>

#include <vector>

// A small session on one time axis of 100 one-second points: baseline points 0-9, points 20-39 of
// the reference material "RM_A", sample points 50-69. Every group uses the mean of its selection
// means as spline, so sensitivities are plain numbers.
namespace te {

// countsOf() writes up to index 69 and build() selects by fixed indices, so kPoints has to stay at
// 70 or more.
constexpr int kPoints = 100;
constexpr double kStart = 1000.0;
constexpr double kBaseline = 10.0;

struct ChannelSpec
{
    QString name;
    QString element;
    double rm;     // background-subtracted counts in the reference-material points
    double sample; // and in the sample points
    double step;   // added per sample point (point j of the sample gets sample + j × step)
};

// Against RM_A's values these counts give 0.5 counts per ppm for Ca and 4 for Sr and Ba. By plain
// external calibration the first sample point is then 50000 ppm Ca, 250 ppm Sr and 125 ppm Ba.
// Only Sr has a slope, which makes its sample points differ from each other.
inline QList<ChannelSpec> standardChannels()
{
    return {{QStringLiteral("Ca43"), QStringLiteral("Ca"), 50000.0, 25000.0, 0.0},
            {QStringLiteral("Sr88"), QStringLiteral("Sr"), 2000.0, 1000.0, 10.0},
            {QStringLiteral("Ba137"), QStringLiteral("Ba"), 1000.0, 500.0, 0.0}};
}

inline QSharedPointer<arma::vec> timeAxis()
{
    auto t = QSharedPointer<arma::vec>::create(kPoints);
    for (int i = 0; i < kPoints; ++i)
        (*t)[i] = kStart + i;
    return t;
}

// The signal is added on top of kBaseline, so raw counts include the background. Sr88 reads 2010
// in the reference material, 1010 at point 50 and 1200 at point 69 (10 + 1000 + 19 × 10).
inline arma::vec countsOf(const ChannelSpec &desc)
{
    arma::vec v(kPoints, arma::fill::value(kBaseline));
    for (int i = 20; i < 40; ++i)
        v[i] += desc.rm;
    for (int j = 0; j < 20; ++j)
        v[50 + j] += desc.sample + j * desc.step;
    return v;
}

inline QSharedPointer<TimeSeriesData> addInput(const ChannelSpec &desc, const QSharedPointer<arma::vec> &time)
{
    auto channel = QSharedPointer<TimeSeriesData>::create(desc.name, TimeSeriesData::tsInput, time,
                                                          QSharedPointer<arma::vec>::create(countsOf(desc)));
    channel->setProperty("Element", desc.element);
    channel->setProperty("Mass", desc.name.mid(desc.element.size()).toDouble());
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
    return channel;
}

inline QSharedPointer<Selection> addSelection(const QSharedPointer<SelectionGroup> &group, int first, int last,
                                              const QString &name)
{
    // The quarter-second margins keep the limits off the sample times: points 20 to 39 become
    // 1019.75 to 1039.25, which holds exactly those 20 points whether or not limits count as
    // inside.
    auto s = QSharedPointer<Selection>::create(group, kStart + first - 0.25, kStart + last + 0.25, false);
    s->setName(name);
    group->addSelection(s);
    return s;
}

inline void setMaterial(const QString &name, const QList<std::tuple<QString, double, Result::Units>> &values)
{
    ReferenceMaterialManager *rms = Session().RMs();
    // Repeated builds would otherwise pile up materials of one name; the loop also copes with
    // several already present.
    while (rms->referenceMaterialNames().contains(name))
        rms->removeReferenceMaterial(name);
    auto *rm = new ReferenceMaterial();
    rm->setProperty(QStringLiteral("Name"), name);
    for (const auto &v : values)
        rm->addResult(std::get<0>(v), std::get<1>(v), 0.0, std::get<2>(v), true);
    rms->addReferenceMaterial(rm);
}

// RM_A: Ca 100000, Sr 500, Ba 250 µg/g.
inline void setStandardMaterial()
{
    setMaterial(QStringLiteral("RM_A"), {{QStringLiteral("Ca"), 100000.0, Result::ppm},
                                         {QStringLiteral("Sr"), 500.0, Result::ppm},
                                         {QStringLiteral("Ba"), 250.0, Result::ppm}});
}

// The shared pointers keep these objects alive after a later build(), but they then belong to the
// earlier setup, so take a new struct each time.
struct Session3
{
    QSharedPointer<SelectionGroup> baseline;
    QSharedPointer<SelectionGroup> material;
    QSharedPointer<SelectionGroup> sample;
    QSharedPointer<Selection> rmSelection;
    QSharedPointer<Selection> sampleSelection;
};

// Channels, a "TotalBeam" of their sum, the three groups and one selection in each.
inline Session3 build(const QList<ChannelSpec> &channels = standardChannels(), bool totalBeam = true)
{
    DataManager *data = Session().data();
    data->reset();
    Session().splines()->clear();
    Session().results()->clear();
    setStandardMaterial();
    const auto time = timeAxis();
    // Sums raw counts, backgrounds included: the three standard channels give a TotalBeam of 30 in
    // the baseline and 53030 in the reference material.
    arma::vec total(kPoints, arma::fill::zeros);
    for (const ChannelSpec &desc : channels) {
        addInput(desc, time);
        total += countsOf(desc);
    }
    if (totalBeam) {
        auto beam = QSharedPointer<TimeSeriesData>::create(QStringLiteral("TotalBeam"), TimeSeriesData::tsInput, time,
                                                           QSharedPointer<arma::vec>::create(total));
        data->registerTimeSeries(TimeSeriesData::tsInput, beam, false);
    }
    Session3 s;
    s.baseline = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    s.material = data->createSelectionGroup(QStringLiteral("RM_A"), SelectionGroup::sgReferenceMaterial);
    s.sample = data->createSelectionGroup(QStringLiteral("Sample"), SelectionGroup::sgSample);
    for (const auto &g : {s.baseline, s.material, s.sample})
        g->setSplineType(Interpolator::MeanMean);
    addSelection(s.baseline, 0, 9, QStringLiteral("b1"));
    s.rmSelection = addSelection(s.material, 20, 39, QStringLiteral("rm1"));
    s.sampleSelection = addSelection(s.sample, 50, 69, QStringLiteral("s1"));
    return s;
}

// An invalid QVariant leaves its property as it was, so one property can be set alone, but none
// can be cleared this way.
inline void setInternal(const QSharedPointer<Selection> &s, const QVariant &element, const QVariant &value,
                        const QVariant &units)
{
    if (element.isValid())
        s->setProperty(QStringLiteral("Internal element"), element);
    if (value.isValid())
        s->setProperty(QStringLiteral("Internal value"), value);
    if (units.isValid())
        s->setProperty(QStringLiteral("Internal units"), units);
}

// Needs a finished run that wrote the "_ppm" channel. The vector is a copy, so results taken
// before a second run can be compared with those after it.
inline arma::vec ppm(const QString &channel)
{
    return *Session().data()->timeSeries(channel + QStringLiteral("_ppm"), TimeSeriesData::tsOutput)->data();
}

// Take count from MiLog().messageCount() before the action under test; entries from that index on
// are filtered by type, in log order.
inline QStringList entriesSince(unsigned long count, LogEntry::LogEntryType type)
{
    QStringList out;
    for (unsigned long i = count; i < MiLog().messageCount(); ++i)
        if (MiLog().entryAt(i)->type() == type)
            out << MiLog().entryAt(i)->message();
    return out;
}

} // namespace te
