/*
 * Builds the Wetherill and Tera-Wasserburg tables from the final U-Pb ratios of each selection.
 * The constructor picks the corrected or uncorrected channels once, then reads both ratios and
 * their correlation for each selection, converts them to the Tera-Wasserburg pair and computes
 * three ages. Both tables get a row per selection with the same age cells, so they stay in step. A
 * figure that cannot be had is carried as NaN through the arithmetic, so the row is still written.
 */
#include "upbtables.h"
#include "helpers/notanumber.h"

#include "selectiondescription.h"

#include "channels/timeseriesdata.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <cmath>

namespace {

const char *const s_correctionProperty = "Common-lead correction";

// Existence is checked before the series is requested, and null stands for a missing channel;
// callers must test for it.
QSharedPointer<TimeSeriesData> channel(const QString &name)
{
    DataManager *data = Session().data();
    if (!data->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes))
        return nullptr;
    return data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
}

// The uncertainties are absolute 2SE. The fields start as NaN, so a missing channel or a missing
// propagated uncertainty is recognisable later and never looks like a zero.
struct Figure
{
    double value = kNaN;
    double basic = kNaN;
    double propagated = kNaN;
};

Figure figure(ResultsManager *results, const QSharedPointer<Selection> &selection,
              const QSharedPointer<TimeSeriesData> &channel)
{
    Figure f;
    if (!channel)
        return f;
    const Result r = results->result(selection, channel);
    f.value = r.value();
    f.basic = r.uncertainty(Result::Basic, Result::AbsTwoSE);
    if (r.hasPropagatedUncertainty())
        f.propagated = r.uncertainty(Result::Propagated, Result::AbsTwoSE);
    return f;
}

// The decay constants and 238U/235U of the U-Pb reduction that made the ratios.
struct Constants
{
    double l238 = 1.55125e-10;
    double l235 = 9.8485e-10;
    double u = 137.818;

    Constants()
    {
        const QVariantMap settings = Session().drsSettings(QStringLiteral("U-Pb Geochronology"));
        // A setting replaces its default only when it converts to a number above zero. A missing
        // key or a text leaves the default, and a zero is refused because these values are used as
        // divisors.
        const auto take = [&settings](const char *key, double &to) {
            bool ok = false;
            const double value = settings.value(QLatin1String(key)).toDouble(&ok);
            if (ok && value > 0)
                to = value;
        };
        take("l238", l238);
        take("l235", l235);
        take("238U/235U", u);
    }

    // 207Pb/206Pb of concordia at t years, and its slope.
    double r76(double t) const
    {
        // At t = 0 the formula below is 0/0, so its limit is used within a year of zero: with the
        // defaults 9.8485e-10 / (137.818 * 1.55125e-10), about 0.04607.
        if (std::fabs(t) < 1.0)
            return l235 / (u * l238);
        // expm1() keeps the digits that exp() - 1 would lose for young ages, where the exponents
        // are tiny.
        return std::expm1(l235 * t) / (u * std::expm1(l238 * t));
    }
    double r76Slope(double t) const
    {
        // The slope is also 0/0 at zero, so times within a year of it use the slope at one year.
        // NaN fails this test and passes through to the result.
        if (std::fabs(t) < 1.0)
            t = 1.0;
        const double e8 = std::expm1(l238 * t), e5 = std::expm1(l235 * t);
        // The quotient rule applied to r76(); e5 + 1 and e8 + 1 are the full exponentials.
        return (l235 * (e5 + 1.0) * e8 - e5 * l238 * (e8 + 1.0)) / (u * e8 * e8);
    }
    // The age (years) whose 207Pb/206Pb is r: bisection, the ratio rising with the age.
    double age76(double r) const
    {
        // Written as a negation so that NaN is refused together with zero and negative ratios.
        if (!(r > 0) || !std::isfinite(r))
            return kNaN;
        double lo = -4.5e9, hi = 1e10;
        // Bisection needs the ratio to lie between those at the two ends, otherwise it would
        // settle on an end as if that were the age. The lower end is negative, so ratios below
        // about 0.04607 give negative ages.
        if (!(r76(lo) <= r && r <= r76(hi)))
            return kNaN;
        // Narrowing 1.45e10 years to 1e-6 takes about 54 halvings. The limit of 200 ends the loop
        // near the upper end, where neighbouring doubles are more than 1e-6 apart and the interval
        // cannot shrink that far.
        for (int i = 0; i < 200 && hi - lo > 1e-6; ++i) {
            const double mid = 0.5 * (lo + hi);
            (r76(mid) < r ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    }
};

// An age in Ma and its 2s, from a ratio and its 2s.
QVector<QVariant> ageOf(double r, double twoSigma, double lambda)
{
    // The age is ln(1 + r) / lambda, and the uncertainty is scaled by its derivative, 1 / ((1 + r)
    // * lambda). For r = 0.1 +/- 0.002 and lambda = 1.55125e-10 this gives about 614.4 +/- 11.7
    // Ma. The uncertainty of lambda is not included.
    return {std::log1p(r) / lambda * 1e-6, twoSigma / ((1.0 + r) * lambda) * 1e-6};
}

// With two ratios this makes 14 columns. The constructor fills its rows by position, so a column
// added or moved here needs the same change there.
QVector<QVariant> header(const QStringList &ratios)
{
    QVector<QVariant> row{QStringLiteral("Group"), QStringLiteral("Selection")};
    for (const QString &ratio : ratios)
        row << ratio << QStringLiteral("%1 2s abs").arg(ratio);
    row << QStringLiteral("rho");
    for (const char *age : {"206Pb/238U age (Ma)", "207Pb/235U age (Ma)", "207Pb/206Pb age (Ma)"})
        row << QString::fromLatin1(age) << QStringLiteral("%1 2s abs").arg(QString::fromLatin1(age));
    row << QStringLiteral("Uncertainty");
    return row;
}

} // namespace

bool UPbTables::available()
{
    return channel(QStringLiteral("Final Pb206/U238")) && channel(QStringLiteral("Final Pb207/U235"));
}

// The corrected channels count only when both exist and name the same method; otherwise the result
// is empty and the constructor falls back to the uncorrected pair, so a row never combines two
// corrections.
QString UPbTables::correction()
{
    const auto x = channel(QStringLiteral("Final Pb207/U235 Pbc"));
    const auto y = channel(QStringLiteral("Final Pb206/U238 Pbc"));
    if (!x || !y)
        return QString();
    const QString method = y->property(s_correctionProperty).toString();
    return x->property(s_correctionProperty).toString() == method ? method : QString();
}

// a and b are the relative 1s of x and y, and rho is their correlation. For a = 0.02, b = 0.01 and
// rho = 0.8, relX is 0.01, relY is sqrt(0.00018), about 0.0134, and the new correlation is (0.01 -
// 0.016) / 0.0134, about -0.45.
UPbTables::Converted UPbTables::toTeraWasserburg(double a, double b, double rho)
{
    // ln X = -ln y and ln Y = ln x - ln y - ln(238U/235U), with x = 207/235 and y = 206/238.
    const double relY = std::sqrt(a * a + b * b - 2.0 * rho * a * b);
    // X is the reciprocal of y, so its relative uncertainty is simply b. Where relY is zero, as
    // for a = b with rho = 1, the correlation is undefined and becomes NaN.
    return {b, relY, relY > 0.0 ? (b - rho * a) / relY : kNaN};
}

UPbTables::UPbTables(const QList<QSharedPointer<Selection>> &selections, ResultsManager *results,
                     const SelectionDescription &description, bool propagated)
    : m_wetherill{QStringLiteral("upb_wetherill"),
                  QStringLiteral("U-Pb Wetherill"),
                  {header({QStringLiteral("207Pb/235U"), QStringLiteral("206Pb/238U")})}},
      m_teraWasserburg{QStringLiteral("upb_terawasserburg"),
                       QStringLiteral("U-Pb Tera-Wasserburg"),
                       {header({QStringLiteral("238U/206Pb"), QStringLiteral("207Pb/206Pb")})}}
{
    const QString method = correction();
    // The same suffix selects both ratios and their correlation, so all three come from the same
    // correction.
    const QString suffix = method.isEmpty() ? QString() : QStringLiteral(" Pbc");
    const auto x = channel(QStringLiteral("Final Pb207/U235") + suffix);
    const auto y = channel(QStringLiteral("Final Pb206/U238") + suffix);
    const QString rhoName = QStringLiteral("rho 206Pb/238U v 207Pb/235U") + suffix;
    const QString corrected = method.isEmpty() ? QString() : QStringLiteral(", %1-corrected").arg(method);
    const Constants k;
    for (const QSharedPointer<Selection> &selection : selections) {
        const QSharedPointer<SelectionGroup> group = selection ? selection->group() : nullptr;
        if (!group || group->type() == SelectionGroup::sgBaseline)
            continue;
        const Figure fx = figure(results, selection, x);
        const Figure fy = figure(results, selection, y);
        // Both ratios' uncertainties of one kind, or the row would mix two.
        const bool withPropagated = propagated && std::isfinite(fx.propagated) && std::isfinite(fy.propagated);
        // If either ratio lacks a propagated uncertainty, both fall back to the basic one, and the
        // last column of the row says which was used.
        const double sx = withPropagated ? fx.propagated : fx.basic;
        const double sy = withPropagated ? fy.propagated : fy.basic;
        const double rho = results->associatedResult(selection, rhoName).value();

        // Halves the 2s and makes it relative, as toTeraWasserburg() expects; sX and sY below undo
        // both. The absolute value keeps the uncertainty positive for a negative ratio.
        const double a = std::fabs(sx / 2.0 / fx.value);
        const double b = std::fabs(sy / 2.0 / fy.value);
        const Converted tw = toTeraWasserburg(a, b, rho);
        const double X = 1.0 / fy.value;
        // x / y is 207Pb/206Pb times 238U/235U, so dividing by the latter leaves the lead ratio: x
        // = 0.7 and y = 0.085 give 0.7 / (0.085 * 137.818), about 0.0598.
        const double Y = fx.value / (fy.value * k.u);
        const double sX = 2.0 * tw.relX * std::fabs(X);
        const double sY = 2.0 * tw.relY * std::fabs(Y);

        // The ages of this row's ratios, each 2s from its ratio's.
        const double t76 = k.age76(Y);
        // Dividing the ratio's 2s by the concordia slope at that age turns it into years. A ratio
        // outside the range of age76() makes both 207Pb/206Pb age cells NaN and leaves the other
        // two ages alone.
        const QVector<QVariant> ageCells = ageOf(fy.value, sy, k.l238) + ageOf(fx.value, sx, k.l235) +
                                           QVector<QVariant>{t76 * 1e-6, sY / k.r76Slope(t76) * 1e-6};
        const QString source =
            (withPropagated ? QStringLiteral("propagated 2SE") : QStringLiteral("basic 2SE")) + corrected;
        const QVector<QVariant> names{group->name(), description.label(selection)};
        m_wetherill.rows << names + QVector<QVariant>{fx.value, sx, fy.value, sy, rho} + ageCells +
                                QVector<QVariant>{source};
        m_teraWasserburg.rows << names + QVector<QVariant>{X, sX, Y, sY, tw.rho} + ageCells + QVector<QVariant>{source};
    }
}
