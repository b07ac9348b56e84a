/*
 * Builds artificial U-Pb sessions whose true ages are known, so that tests can compare a reduction
 * with exact answers. A Plan goes into generate(), which computes the count rates of all spots;
 * buildSession() then loads them into the global session with a matching reference material and
 * selection groups, or writeExports() writes them as instrument files for the importer.
 * configure() sets a scheme up for such data before it is run, and dataOf(), exists() and
 * entriesSince() read back what the run left behind. Session() and its reference material manager
 * are shared state, which buildSession() clears or replaces first.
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
#include "upbgeochronology.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

// Generated U-Pb sessions: spots of a reference zircon and of an unknown, each a stretch of gas blank
// and one of ablation on a 0.25 s grid, with a down-hole term and a drift of the measured ratios.
namespace upbt {

// Decay constants per year and the 238U/235U ratio, equal to the scheme's default settings. If the
// two sets differed, a correct reduction would miss the planned ages.
constexpr double kL238 = 1.55125e-10;
constexpr double kL235 = 9.8485e-10;
constexpr double kL232 = 4.9475e-11;
constexpr double kU = 137.818;

// Takes an age in Ma and gives the 206Pb/238U ratio grown since then: 600 Ma gives 0.09754 and
// 1000 Ma 0.16780. expm1 keeps its precision for young ages, where exp(x) - 1 would lose digits.
inline double r68(double ma)
{
    return std::expm1(kL238 * ma * 1e6);
}
inline double r75(double ma)
{
    return std::expm1(kL235 * ma * 1e6);
}
inline double r82(double ma)
{
    return std::expm1(kL232 * ma * 1e6);
}
// Dividing by kU turns the ratio to 235U into one to 238U, so that uranium cancels; 1000 Ma gives
// 0.07253. The age must not be zero, which would give 0/0.
inline double r76(double ma)
{
    return r75(ma) / r68(ma) / kU;
}

// Serves as material name, group name and ReferenceMaterial setting at once; the scheme finds its
// standard through this one string.
const QString kReference = QStringLiteral("Z_Test600");
const QString kUnknown = QStringLiteral("Zircon1000");

struct Plan
{
    int references = 12;
    int unknowns = 10;
    double referenceAge = 600.0;
    double unknownAge = 1000.0;
    double dt = 0.25;
    // addGroups() places its selections at fixed offsets that suit 20 s of blank and 30 s of
    // ablation. Other lengths here need other offsets there.
    double blank = 20.0;
    double ablation = 30.0;
    double gap = 10.0;
    double start = 1418670000.0; // whole seconds, so that every time is exact
    double u238 = 1e6;           // cps while ablating
    // Measured over true ratio, drifting linearly from kFrom at the first sample towards kTo at
    // the end of the last spot.
    double kFrom = 0.90;
    double kTo = 0.95;
    // Excess of the ratio at the start of ablation, fading at `rate` per second: a factor of 1.15
    // at 0 s and about 1.014 after 30 s.
    double downhole = 0.15;
    double rate = 0.08;
    bool noise = false;
    unsigned seed = 7;
    // Seconds of counting behind one reading; used only when noise is on.
    double dwell = 0.05;
    bool pb208 = true;
    bool th232 = true;
    bool pb207 = true;
};

struct Spot
{
    bool reference;
    double start; // of its export, seconds since the epoch
};

// The vectors are all of one length, with the same number of samples per spot: sample j of spot s
// sits at s * perSpot + j. Times jump by the gap between spots.
struct Generated
{
    Plan plan;
    QList<Spot> spots;
    arma::vec time;
    std::map<QString, arma::vec> counts;
    QStringList names; // in export order
};

inline double background(const QString &name)
{
    static const std::map<QString, double> values{
        {"Pb206", 100.0}, {"Pb207", 20.0}, {"Pb208", 80.0}, {"Th232", 50.0}, {"U238", 40.0}};
    // at() throws for a channel that has no background listed, so a new channel needs an entry
    // here too.
    return values.at(name);
}

// Spots: reference first, then alternating while unknowns remain, the other references last.
inline Generated generate(const Plan &plan = Plan())
{
    Generated g;
    g.plan = plan;
    g.names << QStringLiteral("Pb206");
    if (plan.pb207)
        g.names << QStringLiteral("Pb207");
    if (plan.pb208)
        g.names << QStringLiteral("Pb208");
    if (plan.th232)
        g.names << QStringLiteral("Th232");
    g.names << QStringLiteral("U238");
    int refs = plan.references, unknowns = plan.unknowns;
    bool nextReference = true;
    const double length = plan.blank + plan.ablation;
    double t0 = plan.start;
    while (refs + unknowns > 0) {
        // With 12 references and 10 unknowns this gives ten pairs and then two references. Once
        // the unknowns are used up the loop condition guarantees a reference is left, so neither
        // counter goes below zero.
        const bool reference = (nextReference && refs > 0) || unknowns == 0;
        (reference ? refs : unknowns)--;
        g.spots << Spot{reference, t0};
        t0 += length + plan.gap;
        nextReference = !reference;
    }
    // Rounded, so that a quotient just under a whole number does not lose a sample; 50 s at 0.25 s
    // gives 200.
    const int perSpot = int(std::lround(length / plan.dt));
    const int n = perSpot * g.spots.size();
    g.time.set_size(n);
    for (const QString &name : g.names)
        g.counts[name] = arma::vec(n);
    // Needs at least one spot in the plan. For the default 22 spots, 60 s apart, the span is 21 *
    // 60 + 50 = 1310 s.
    const double first = g.spots.first().start;
    const double span = g.spots.last().start + length - first;
    // A fixed seed repeats the same session, though std::poisson_distribution may draw other
    // numbers with another standard library.
    std::mt19937 rng(plan.seed);
    const auto counted = [&](double cps) {
        if (!plan.noise)
            return cps;
        // Draws whole counts for one dwell and scales back to a rate: 1e6 cps means 50000 expected
        // counts, and readings come in steps of 20 cps. The mean has to be above zero, which the
        // backgrounds ensure even during the blank.
        std::poisson_distribution<long> poisson(cps * plan.dwell);
        return double(poisson(rng)) / plan.dwell;
    };
    for (int s = 0; s < g.spots.size(); ++s) {
        const Spot &spot = g.spots.at(s);
        const double age = spot.reference ? plan.referenceAge : plan.unknownAge;
        for (int j = 0; j < perSpot; ++j) {
            const int i = s * perSpot + j;
            const double tau = j * plan.dt;
            const double t = spot.start + tau;
            g.time[i] = t;
            const bool ablating = tau >= plan.blank;
            const double bs = tau - plan.blank;
            const double k = plan.kFrom + (plan.kTo - plan.kFrom) * (t - first) / span;
            // Applied to lead and not to uranium or thorium, so the Pb/U and Pb/Th ratios are
            // biased alike while 207Pb/206Pb keeps its true value.
            const double d = ablating ? k * (1.0 + plan.downhole * std::exp(-plan.rate * bs)) : 0.0;
            const double u = ablating ? plan.u238 : 0.0;
            const double th = 0.4 * u;
            std::map<QString, double> cps{{"U238", u},
                                          {"Th232", th},
                                          {"Pb206", u * r68(age) * d},
                                          {"Pb207", u / kU * r75(age) * d},
                                          {"Pb208", th * r82(age) * d}};
            // Background is added before the noise is drawn, so the scatter belongs to the total
            // signal. Draws go channel by channel, so dropping a channel also changes the noise of
            // the others.
            for (const QString &name : g.names)
                g.counts[name][i] = counted(background(name) + cps.at(name));
        }
    }
    return g;
}

inline double massOf(const QString &name)
{
    return name.mid(name.indexOf(QRegularExpression(QStringLiteral("\\d")))).toDouble();
}

inline void setMaterial(const QString &name, const QList<std::tuple<QString, double, Result::Units>> &values)
{
    ReferenceMaterialManager *rms = Session().RMs();
    // An earlier test may have left a material of this name with another age; it is removed first
    // so that a lookup by name finds the new one.
    while (rms->referenceMaterialNames().contains(name))
        rms->removeReferenceMaterial(name);
    auto *rm = new ReferenceMaterial();
    rm->setProperty(QStringLiteral("Name"), name);
    for (const auto &v : values)
        rm->addResult(std::get<0>(v), std::get<1>(v), 0.0, std::get<2>(v), true);
    rms->addReferenceMaterial(rm);
}

// The reference zircon of the plan's age; `skip` leaves one result out.
inline void setReferenceMaterial(double ma = 600.0, const QString &skip = QString(), const QString &name = kReference)
{
    QList<std::tuple<QString, double, Result::Units>> values{{"206Pb/238U", r68(ma), Result::ratio},
                                                             {"207Pb/235U", r75(ma), Result::ratio},
                                                             {"207Pb/206Pb", r76(ma), Result::ratio},
                                                             {"208Pb/232Th", r82(ma), Result::ratio},
                                                             {"U", 500.0, Result::ppm},
                                                             {"Th", 200.0, Result::ppm},
                                                             {"Pb", 50.0, Result::ppm}};
    // remove_if only moves the kept entries forward; erase then cuts off the rest. A name that
    // matches nothing leaves all seven results.
    values.erase(std::remove_if(values.begin(), values.end(), [&](const auto &v) { return std::get<0>(v) == skip; }),
                 values.end());
    setMaterial(name, values);
}

struct Groups
{
    QSharedPointer<SelectionGroup> baseline;
    QSharedPointer<SelectionGroup> reference;
    QSharedPointer<SelectionGroup> unknown;
};

// Baselines 3-18 s and spot selections 21-49 s of every export.
inline Groups addGroups(const Generated &g)
{
    DataManager *data = Session().data();
    Groups groups;
    groups.baseline = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    groups.reference = data->createSelectionGroup(kReference, SelectionGroup::sgReferenceMaterial);
    groups.unknown = data->createSelectionGroup(kUnknown, SelectionGroup::sgSample);
    groups.baseline->setSplineType(Interpolator::MeanMean);
    // The generated drift is linear in time, so a straight line through the references can follow
    // it.
    groups.reference->setSplineType(Interpolator::LinearFit);
    groups.unknown->setSplineType(Interpolator::LinearFit);
    int r = 0, u = 0;
    for (const Spot &spot : g.spots) {
        // The extra 0.1 s puts the samples at exactly 3 s and 18 s clearly inside, yet is shorter
        // than the 0.25 s step, so no neighbour joins them: 61 samples. The spot windows work the
        // same way, with 113, and stay 1 s clear of both ends of the ablation.
        auto b =
            QSharedPointer<Selection>::create(groups.baseline, spot.start + 3.0 - 0.1, spot.start + 18.0 + 0.1, false);
        groups.baseline->addSelection(b);
        const auto group = spot.reference ? groups.reference : groups.unknown;
        auto s = QSharedPointer<Selection>::create(group, spot.start + 21.0 - 0.1, spot.start + 49.0 + 0.1, false);
        s->setName(spot.reference ? QStringLiteral("ref%1").arg(++r) : QStringLiteral("unk%1").arg(++u));
        group->addSelection(s);
    }
    return groups;
}

// Reference materials are not touched; setMaterial() replaces those by name.
inline void clearSession()
{
    Session().data()->reset();
    Session().splines()->clear();
    Session().results()->clear();
}

// The generated channels as Input channels of a fresh session, with the three groups.
inline Groups buildSession(const Generated &g)
{
    clearSession();
    DataManager *data = Session().data();
    // One time vector is shared by all channels, so they have the same time axis by construction.
    const auto time = QSharedPointer<arma::vec>::create(g.time);
    for (const QString &name : g.names) {
        auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, time,
                                                              QSharedPointer<arma::vec>::create(g.counts.at(name)));
        // "Pb206" is split at its first digit into mass 206 and element "Pb"; both are set before
        // the channel is registered.
        channel->setProperty("Mass", massOf(name));
        channel->setProperty("Element", name.left(name.indexOf(QRegularExpression(QStringLiteral("\\d")))));
        data->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
    }
    setReferenceMaterial(g.plan.referenceAge);
    return addGroups(g);
}

// Settings of a generated run: beam seconds and mask by a cutoff on U238.
inline void configure(UPbGeochronology &scheme)
{
    scheme.setSetting(QStringLiteral("ReferenceMaterial"), kReference);
    // The default method is a laser log, which a generated session does not have.
    scheme.setSetting(QStringLiteral("BeamSecondsMethod"), QStringLiteral("Cutoff threshold"));
    // Lies well between the U238 background of 40 cps and the 1e6 cps of ablation, so blank and
    // signal separate even with noise.
    scheme.setSetting(QStringLiteral("BeamSecondsSensitivity"), 10000);
    scheme.setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Cutoff"));
    scheme.setSetting(QStringLiteral("MaskCutoff"), 10000);
    scheme.setSetting(QStringLiteral("FitStartCrop"), 0);
    scheme.setSetting(QStringLiteral("FitEndCrop"), 0);
}

inline arma::vec dataOf(const QString &name)
{
    // Returns a copy, which a later run cannot change. The channel must exist; ask exists() first
    // when in doubt.
    return *Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes)->data();
}

inline bool exists(const QString &name)
{
    return Session().data()->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes);
}

inline QStringList entriesSince(unsigned long count, LogEntry::LogEntryType type)
{
    // Take messageCount() before the step under test and pass it as count: entries from that index
    // on are the new ones.
    QStringList out;
    for (unsigned long i = count; i < MiLog().messageCount(); ++i)
        if (MiLog().entryAt(i)->type() == type)
            out << MiLog().entryAt(i)->message();
    return out;
}

// One Agilent export per spot ("Intensity Vs Time,Counts", day/month/year with a 12-hour clock).
inline QStringList writeExports(const Generated &g, const QString &folder)
{
    QStringList paths;
    const int perSpot = int(g.time.n_elem) / g.spots.size();
    for (int s = 0; s < g.spots.size(); ++s) {
        // Padding to two digits keeps name order equal to spot order up to 99 files.
        const QString path = QDir(folder).filePath(QStringLiteral("spot%1.csv").arg(s + 1, 2, 10, QLatin1Char('0')));
        QFile file(path);
        // An empty list tells the caller that writing failed; files written before that stay in
        // the folder.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return {};
        QTextStream out(&file);
        // The header holds whole seconds, so a fractional start would be cut off here and the
        // imported times would shift.
        const QDateTime start = QDateTime::fromSecsSinceEpoch(qint64(g.spots.at(s).start), Qt::UTC);
        out << "C:\\Agilent\\ICPMH\\1\\DATA\\generated.b\\spot" << s + 1 << ".d\n";
        out << "Intensity Vs Time,Counts\n";
        out << "Acquired      : " << QLocale::c().toString(start, QStringLiteral("dd/MM/yyyy h:mm:ss AP"))
            << " using Batch generated.b\n";
        out << "Time [Sec]," << g.names.join(QLatin1Char(',')) << "\n";
        for (int j = 0; j < perSpot; ++j) {
            const int i = s * perSpot + j;
            // Times restart from zero in each file; the absolute time comes from the Acquired line
            // alone.
            out << QString::number(j * g.plan.dt, 'f', 3);
            // Seventeen significant digits are enough to read back the same double, so an import
            // can be compared exactly with the generated counts.
            for (const QString &name : g.names)
                out << ',' << QString::number(g.counts.at(name)[i], 'g', 17);
            out << "\n";
        }
        out << ",,,\n          Printed: " << QLocale::c().toString(start, QStringLiteral("dd/MM/yyyy h:mm:ss AP"))
            << "\n";
        paths << path;
    }
    return paths;
}

} // namespace upbt
