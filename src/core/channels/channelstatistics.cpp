#include "channels/channelstatistics.h"
#include "helpers/notanumber.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace ChannelStatistics {

namespace {

constexpr double kTiny = 2.220446049250313e-15;

arma::vec view(const double *x, size_t n)
{
    return arma::vec(const_cast<double *>(x), arma::uword(n), false, true);
}

double sumOf(const double *x, size_t n)
{
    return std::accumulate(x, x + n, 0.0);
}

// Armadillo's forms: the direct sum first, its running (robust) computation when that is not finite.
double meanOf(const double *x, size_t n, double sum)
{
    const double direct = sum / double(n);
    if (std::isfinite(direct))
        return direct;
    return arma::mean(view(x, n));
}

double meanOf(const double *x, size_t n)
{
    if (n == 0)
        return arma::mean(arma::vec()); // raises Armadillo's "object has no elements"
    return meanOf(x, n, sumOf(x, n));
}

// Sample standard deviation (N - 1) about the given mean, 0 for a single value.
double sdOf(const double *x, size_t n, double mean)
{
    if (n < 2)
        return 0.0;
    double acc = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double d = x[i] - mean;
        acc += d * d;
    }
    const double var = acc / double(n - 1);
    if (std::isfinite(var))
        return std::sqrt(var);
    return arma::stddev(view(x, n));
}

struct Band
{
    double low, high;
    bool inclusive;
    bool contains(double v) const { return inclusive ? (low <= v && v <= high) : (low < v && v < high); }
};

// Count and sum of the values inside the band, and their SD, without storing them.
struct BandMoments
{
    size_t count = 0;
    double sum = 0.0, mean = kNaN, sd = kNaN;
};

// The count and sums of the values inside, in locals of one loop per kind of band. Not inlined: in the
// caller the sum lives across calls, and the compiler would keep it in an integer register, moving it to
// and fro for every value.
template <typename Inside>
[[gnu::noinline]] void sumsInside(const double *x, size_t n, Inside inside, double shift, size_t &count, double &sum,
                                  double &s1, double &s2)
{
    size_t c = 0;
    double total = 0.0, first = 0.0, second = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double v = x[i];
        if (inside(v)) {
            ++c;
            total += v;
            const double d = v - shift;
            first += d;
            second += d * d;
        }
    }
    count = c;
    sum = total;
    s1 = first;
    s2 = second;
}

// One pass, with the sums shifted by a value near the kept mean (the band's centre), which keeps the
// variance free of cancellation.
BandMoments momentsInside(const double *x, size_t n, const Band &band, double shift)
{
    BandMoments m;
    double s1 = 0.0, s2 = 0.0;
    const double low = band.low, high = band.high;
    if (band.inclusive)
        sumsInside(
            x, n, [=](double v) { return low <= v && v <= high; }, shift, m.count, m.sum, s1, s2);
    else
        sumsInside(
            x, n, [=](double v) { return low < v && v < high; }, shift, m.count, m.sum, s1, s2);
    if (m.count == 0)
        return m;
    const double k = double(m.count);
    m.mean = m.sum / k;
    const double var = m.count < 2 ? 0.0 : std::max(0.0, (s2 - s1 * s1 / k) / (k - 1.0));
    if (std::isfinite(m.mean) && std::isfinite(var)) {
        m.sd = std::sqrt(var);
        return m;
    }
    // Overflowing sums: Armadillo's running forms over the stored values.
    std::vector<double> kept;
    for (size_t i = 0; i < n; ++i)
        if (band.contains(x[i]))
            kept.push_back(x[i]);
    m.mean = meanOf(kept.data(), kept.size(), m.sum);
    m.sd = sdOf(kept.data(), kept.size(), m.mean);
    return m;
}

// Median of the values in scratch (reordered in place), Armadillo's rule for an even count.
double medianInPlace(std::vector<double> &scratch)
{
    const size_t n = scratch.size();
    if (n == 0)
        return arma::median(arma::vec()); // raises Armadillo's "object has no elements"
    const size_t half = n / 2;
    std::nth_element(scratch.begin(), scratch.begin() + std::ptrdiff_t(half), scratch.end());
    const double upper = scratch[half];
    if (n % 2 == 1)
        return upper;
    const double lower = *std::max_element(scratch.begin(), scratch.begin() + std::ptrdiff_t(half));
    return lower + (upper - lower) / 2.0;
}

double medianOf(const double *x, size_t n, std::vector<double> &scratch)
{
    scratch.assign(x, x + n);
    return medianInPlace(scratch);
}

// Median of |x - centre|.
double madOf(const double *x, size_t n, double centre, std::vector<double> &scratch)
{
    scratch.resize(n);
    std::transform(x, x + n, scratch.begin(), [centre](double v) { return std::abs(v - centre); });
    return medianInPlace(scratch);
}

std::vector<double> inside(const double *x, size_t n, const Band &band)
{
    std::vector<double> kept;
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (band.contains(x[i]))
            kept.push_back(x[i]);
    return kept;
}

Summary rejectedAll(size_t n)
{
    return {kNaN, kNaN, int(n), kNaN};
}

Summary meanMethod(const double *x, size_t n, int method)
{
    const double total = sumOf(x, n);
    const double c = meanOf(x, n, total);
    const double sd = sdOf(x, n, c);
    if (method == 0)
        return {c, 2.0 * sd, 0, total};
    const double t = (method == 1 ? 2.0 : 3.0) * sd;
    if (t < kTiny)
        return {c, 2.0 * sd, 0, total};
    const BandMoments kept = momentsInside(x, n, {c - t, c + t, true}, c);
    if (kept.count == 0)
        return rejectedAll(n);
    return {kept.mean, 2.0 * kept.sd, int(n - kept.count), kept.sum};
}

Summary medianMethod(const double *x, size_t n, int method)
{
    std::vector<double> scratch;
    const double m = medianOf(x, n, scratch);
    const double spread = madOf(x, n, m, scratch);
    if (method == 3 || spread < kTiny)
        return {m, 2.0 * spread, 0, sumOf(x, n)};
    const double k = method == 4 ? 2.0 : 3.0;
    const std::vector<double> kept = inside(x, n, {m - k * spread, m + k * spread, false});
    if (kept.empty())
        return rejectedAll(n);
    const double m2 = medianOf(kept.data(), kept.size(), scratch);
    return {m2, 2.0 * madOf(kept.data(), kept.size(), m2, scratch), int(n - kept.size()),
            sumOf(kept.data(), kept.size())};
}

Summary geometricMethod(const double *x, size_t n, int method)
{
    const std::unique_ptr<double[]> logs(new double[n]); // every element is written below
    double logSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        logs[i] = std::log(x[i]);
        logSum += logs[i];
    }
    // The sum of the logarithms is -inf with a zero and NaN with a negative value, in any order; the
    // running mean would depend on where they stand.
    const double c = std::isfinite(logSum) ? meanOf(logs.get(), n, logSum) : logSum / double(n);
    const double logSd = method == 6 ? 0.0 : sdOf(logs.get(), n, c);
    const double t = (method == 8 ? 3.0 : 2.0) * logSd;
    if (method == 6 || t < kTiny) {
        const double total = sumOf(x, n);
        return {std::exp(c), 2.0 * sdOf(x, n, meanOf(x, n, total)), 0, total};
    }
    // The kept values are the exponentials of the kept logarithms: the values themselves.
    const Band band{c - t, c + t, true};
    size_t count = 0;
    double keptLogSum = 0.0, sum = 0.0, s1 = 0.0, s2 = 0.0;
    const double shift = std::exp(c);
    for (size_t i = 0; i < n; ++i)
        if (band.contains(logs[i])) {
            ++count;
            keptLogSum += logs[i];
            sum += x[i];
            const double d = x[i] - shift;
            s1 += d;
            s2 += d * d;
        }
    if (count == 0)
        return rejectedAll(n);
    const double keptMean = sum / double(count);
    const double k = double(count);
    double sd = count < 2 ? 0.0 : std::sqrt(std::max(0.0, (s2 - s1 * s1 / k) / (k - 1.0)));
    double logMean = keptLogSum / double(count);
    if (!std::isfinite(logMean) || !std::isfinite(sd) || !std::isfinite(keptMean)) {
        std::vector<double> keptLogs, kept;
        for (size_t i = 0; i < n; ++i)
            if (band.contains(logs[i])) {
                keptLogs.push_back(logs[i]);
                kept.push_back(x[i]);
            }
        logMean = meanOf(keptLogs.data(), count, keptLogSum);
        sd = sdOf(kept.data(), count, meanOf(kept.data(), count, sum));
    }
    return {std::exp(logMean), 2.0 * sd, int(n - count), sum};
}

} // namespace

arma::vec finite(const arma::vec &values)
{
    arma::vec kept(values.n_elem);
    arma::uword n = 0;
    for (const double v : values)
        if (std::isfinite(v))
            kept[n++] = v;
    kept.resize(n);
    return kept;
}

Summary summarise(const double *x, size_t n, int method)
{
    switch (method) {
    case 0:
    case 1:
    case 2:
        return meanMethod(x, n, method);
    case 3:
    case 4:
    case 5:
        return medianMethod(x, n, method);
    case 6:
    case 7:
    case 8:
        return geometricMethod(x, n, method);
    default:
        return {kNaN, kNaN, 0, kNaN};
    }
}

double selectionCentre(const double *x, size_t n, int method, bool &noneKept, double &centre, double &spread)
{
    noneKept = false;
    centre = spread = kNaN;
    std::vector<double> scratch;
    switch (method) {
    case 0:
        return meanOf(x, n);
    case 1:
    case 2: {
        centre = meanOf(x, n);
        spread = (method == 1 ? 2.0 : 3.0) * sdOf(x, n, centre);
        if (!std::isnormal(spread))
            return centre;
        const BandMoments kept = momentsInside(x, n, {centre - spread, centre + spread, true}, centre);
        if (kept.count == 0) {
            noneKept = true;
            return kNaN;
        }
        return kept.mean;
    }
    case 3:
        return n == 0 ? arma::median(arma::vec()) : medianOf(x, n, scratch);
    case 4:
    case 5: {
        const double k = method == 4 ? 2.0 : 3.0;
        if (n == 0)
            return arma::median(arma::vec());
        centre = medianOf(x, n, scratch);
        spread = madOf(x, n, centre, scratch);
        if (!std::isnormal(spread))
            return centre;
        const std::vector<double> kept = inside(x, n, {centre - k * spread, centre + k * spread, true});
        if (kept.empty()) {
            noneKept = true;
            return kNaN;
        }
        return medianOf(kept.data(), kept.size(), scratch);
    }
    case 6:
    case 7:
    case 8:
        return n == 0 ? kNaN : summarise(x, n, method).value;
    default:
        return kNaN;
    }
}

} // namespace ChannelStatistics
