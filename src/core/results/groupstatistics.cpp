/*
 * Reduces the rows of a group to an average, an uncertainty in the requested form, spread figures
 * and display texts. compute() drops non-finite values, rejects outliers once, averages what is
 * left, derives the deviations and quartiles from it and ends with formatTexts(). Values,
 * uncertainties and point counts travel in three parallel vectors that must be filtered with the
 * same index. An early return hands back the outcome as filled so far.
 */
#include "results/groupstatistics.h"
#include "helpers/notanumber.h"

#include <QDateTime>
#include <QDebug>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace GroupStatistics {

namespace {

arma::vec pick(const arma::vec &v, const arma::uvec &index)
{
    return index.is_empty() ? arma::vec() : arma::vec(v.elem(index));
}

double medianOf(const arma::vec &v)
{
    if (v.is_empty())
        throw std::runtime_error("median of no values");
    return arma::median(v);
}

double roundTo(double x, int exponent)
{
    // Keeps two significant figures when exponent is the decade of x: 0.01234 with exponent -2 is
    // scaled to 12.34, rounded to 12 and scaled back to 0.012.
    return std::round(x * std::pow(10.0, 1 - exponent)) * std::pow(10.0, exponent - 1);
}

int decade(double x)
{
    // 250 gives 2 and 0.034 gives -2. Zero has no decade, since its logarithm is minus infinity,
    // so formatTexts() handles tiny averages and figures before calling this.
    return int(std::floor(std::log10(std::fabs(x))));
}

} // namespace

void formatTexts(GroupStatsStruct &stats, double absoluteFigure)
{
    const double average = stats.average;
    const double U = stats.uncertainty;
    const double A = absoluteFigure;
    if (!std::isfinite(average)) {
        stats.averageText = QStringLiteral("-");
        stats.uncertaintyText = QStringLiteral("-");
        return;
    }
    if (!std::isfinite(A) || !std::isfinite(U)) {
        stats.averageText = QString::number(average, 'f', 2);
        stats.uncertaintyText = QStringLiteral("-");
        return;
    }
    if (1e-9 > std::fabs(average)) {
        stats.averageText = QStringLiteral("0");
        stats.uncertaintyText = QString::number(U, 'E', 1);
        return;
    }
    if (1e-9 > A) {
        stats.averageText = QString::number(average, 'E', 2);
        stats.uncertaintyText = QStringLiteral("0");
        return;
    }
    const int e = decade(average);
    // The absolute figure sets the digits of the average, because U may be in percent or ppm.
    // Average 123.456 with both figures at 1.234 gives "123.5" and "1.2".
    const int a = decade(A);
    const int u = decade(U);
    const double roundedU = roundTo(U, u);
    if (std::abs(e) >= 4) {
        // The last digit shown is the second significant one of A: 123456 with A = 120 has e = 5
        // and a = 2, so four decimals and 1.2346E+05.
        stats.averageText = QString::number(average, 'E', e - a + 1);
        stats.uncertaintyText = QString::number(roundedU, 'E', 1);
    } else {
        stats.averageText = QString::number(roundTo(average, a), 'f', qMax(0, 1 - a));
        stats.uncertaintyText = QString::number(roundedU, 'f', qMax(0, 1 - u));
    }
}

Outcome compute(const std::vector<Row> &rows, ResultsManager::OutlierRejectionType rejection,
                ResultsManager::AverageType averageType, ResultsManager::UncertaintyType form, bool usePropagated)
{
    Outcome out;
    GroupStatsStruct &R = out.stats;
    if (rows.empty())
        return out;

    const arma::uword count = rows.size();
    arma::vec x(count), s(count), f(count);
    for (arma::uword i = 0; i < count; ++i) {
        x[i] = rows[i].value;
        s[i] = rows[i].twoSE;
        f[i] = rows[i].finitePoints;
        // isnormal() is false for zero, NaN and infinity, so such a row keeps its twoSE.
        if (usePropagated && std::isnormal(rows[i].propagated))
            s[i] = rows[i].propagated;
    }
    // Without a finite point in any row the group counts as empty, and even numSelections is not
    // set.
    if (arma::all(f < 1.0))
        return out;

    const arma::uvec finite = arma::find_finite(x);
    x = pick(x, finite);
    s = pick(s, finite);
    f = pick(f, finite);
    const arma::uword n = x.n_elem;
    R.numSelections = qint32(n);
    if (n == 0)
        return out;

    arma::vec K = x, sK = s, fK = f;
    if (n > 1 && (rejection == ResultsManager::TwoSDRejection || rejection == ResultsManager::ThreeSDRejection)) {
        const double c = rejection == ResultsManager::TwoSDRejection ? 2.0 : 3.0;
        const double m = arma::mean(x);
        const double d = c * arma::stddev(x);
        // With practically equal values the window is so narrow that rounding in the mean could
        // reject them all, so rejection is skipped.
        if (!(d < 10.0 * std::numeric_limits<double>::epsilon())) {
            // One pass, with the mean and deviation of all values. Five values of 10 and one of 16
            // have mean 11 and 2SD of about 4.9, so 16 lies above 15.9 and is rejected.
            const arma::uvec kept = arma::find(x >= m - d && x <= m + d);
            const arma::uvec rejected = arma::find(x < m - d || x > m + d);
            R.rejectedValues = pick(x, rejected);
            K = pick(x, kept);
            sK = pick(s, kept);
            fK = pick(f, kept);
        }
    }
    R.numRejected = qint32(n - K.n_elem);
    out.cacheable = true;

    if (K.is_empty())
        return out;
    R.minimum = K.min();
    R.maximum = K.max();
    R.median = arma::median(K);

    double U2SD = kNaN;
    // Fixed before the weighted mean drops values without a finite uncertainty, so the standard
    // error still divides by the count left after outlier rejection.
    const double keptCount = double(R.numSelections - R.numRejected);
    switch (averageType) {
    case ResultsManager::Mean:
        R.average = arma::mean(K);
        break;
    case ResultsManager::Median:
        R.average = R.median;
        break;
    case ResultsManager::WeightedMean: {
        const arma::uvec usable = arma::find_finite(sK);
        K = pick(K, usable);
        sK = pick(sK, usable);
        fK = pick(fK, usable);
        // Turns two standard errors back into one standard deviation of the points: 0.2 over 25
        // points gives 0.2 * 5 / 2 = 0.5 and a weight of 4.
        const arma::vec sigma = sK % arma::sqrt(fK) / 2.0;
        const arma::vec w = 1.0 / arma::square(sigma);
        const double sumW = arma::accu(w);
        R.average = arma::accu(w % K) / sumW;
        const double M = double(arma::uvec(arma::find(w > 0.0 && w < std::numeric_limits<double>::infinity())).n_elem);
        // M counts the positive finite weights. With equal weights this reduces to the ordinary
        // sample deviation with M - 1 in the denominator.
        const double SDw = std::sqrt(arma::accu(w % arma::square(K - R.average)) / (sumW * (M - 1.0) / M));
        U2SD = 2.0 * SDw;
        break;
    }
    default:
        break;
    }

    const double k = double(K.n_elem);
    // sK holds two standard errors, hence the half. A single value gives 0 / 0, so its MSWD is
    // NaN.
    R.mswd = arma::accu(arma::square((K - R.average) / (0.5 * sK))) / (k - 1.0);
    if (averageType != ResultsManager::WeightedMean)
        U2SD = K.is_empty() ? kNaN : 2.0 * arma::stddev(K);
    const double U2SE = U2SD / std::sqrt(keptCount);

    switch (form) {
    case ResultsManager::TwoSDabsolute:
        R.uncertainty = U2SD;
        break;
    case ResultsManager::TwoSDpercent:
        R.uncertainty = U2SD * 100.0 / R.average;
        break;
    case ResultsManager::TwoSDppm:
        R.uncertainty = U2SD * 1e6 / R.average;
        break;
    case ResultsManager::TwoSEabsolute:
        R.uncertainty = U2SE;
        break;
    case ResultsManager::TwoSEpercent:
        R.uncertainty = U2SE * 100.0 / R.average;
        break;
    case ResultsManager::TwoSEppm:
        R.uncertainty = U2SE * 1e6 / R.average;
        break;
    }

    // The median of the values strictly below or above the group median. For 1 to 5 the quartiles
    // are 1.5 and 4.5, the range is 3 and the outlier limits are -3 and 9. When all values are
    // equal both parts are empty, the limits are NaN and nothing counts as an outlier.
    const auto quartile = [&K, &R](bool lower) {
        try {
            const arma::uvec index =
                lower ? arma::uvec(arma::find(K < R.median)) : arma::uvec(arma::find(K > R.median));
            const arma::vec part = pick(K, index);
            if (!part.is_empty())
                return medianOf(part);
        } catch (const std::exception &e) {
            qDebug() << QDateTime::currentDateTime() << Q_FUNC_INFO << e.what();
        }
        return kNaN;
    };
    R.lowerQuartile = quartile(true);
    R.upperQuartile = quartile(false);
    R.interquartileRange = R.upperQuartile - R.lowerQuartile;
    const double low = R.lowerQuartile - 1.5 * R.interquartileRange;
    const double high = R.upperQuartile + 1.5 * R.interquartileRange;
    R.boxOutliers = pick(K, arma::find(K < low || K > high));

    const bool standardError = form == ResultsManager::TwoSEabsolute || form == ResultsManager::TwoSEpercent ||
                               form == ResultsManager::TwoSEppm;
    // Uses the deviation before its scaling to percent or ppm, so the digits of the average do not
    // depend on the unit of the uncertainty.
    formatTexts(R, std::fabs(standardError ? U2SE : U2SD));
    return out;
}

} // namespace GroupStatistics
