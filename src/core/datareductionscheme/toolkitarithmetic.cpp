#include "datareductionscheme/toolkitarithmetic.h"
#include "helpers/notanumber.h"

#include "channels/allfinite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace toolkit {

namespace {

// Windows up to this width are summed directly, block by block; wider ones by a running sum.
constexpr int kDirectWidth = 64;
constexpr std::int64_t kBlock = 2048;
// A running sum is recomputed this often, so rounding does not build up.
constexpr std::int64_t kResum = 4096;
// A double whose exponent bits are all set is an infinity or a NaN.
constexpr std::uint64_t kExponent = 0x7ff0000000000000ULL;

bool isFinite(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & kExponent) != kExponent;
}

// Sum of x[lo..hi) with four partial sums, so the additions do not wait on each other.
double sum(const double *x, std::int64_t lo, std::int64_t hi)
{
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    std::int64_t k = lo;
    for (; k + 4 <= hi; k += 4) {
        a += x[k];
        b += x[k + 1];
        c += x[k + 2];
        d += x[k + 3];
    }
    for (; k < hi; ++k)
        a += x[k];
    return (a + b) + (c + d);
}

// o[i] = (((b[i] + b[i + 1]) + b[i + 2]) + ...) / divisor over w terms, in that order; a fixed w
// lets the compiler unroll the terms and work on several i at once.
template <int W> void windowSums(const double *b, double *o, std::int64_t len, double divisor)
{
    for (std::int64_t i = 0; i < len; ++i) {
        double s = b[i];
        for (int j = 1; j < W; ++j)
            s += b[i + j];
        o[i] = s / divisor;
    }
}

void windowSums(const double *b, double *o, std::int64_t len, int w, double divisor)
{
    switch (w) {
    case 2:
        return windowSums<2>(b, o, len, divisor);
    case 3:
        return windowSums<3>(b, o, len, divisor);
    case 4:
        return windowSums<4>(b, o, len, divisor);
    case 5:
        return windowSums<5>(b, o, len, divisor);
    case 6:
        return windowSums<6>(b, o, len, divisor);
    case 7:
        return windowSums<7>(b, o, len, divisor);
    case 8:
        return windowSums<8>(b, o, len, divisor);
    case 9:
        return windowSums<9>(b, o, len, divisor);
    case 10:
        return windowSums<10>(b, o, len, divisor);
    case 11:
        return windowSums<11>(b, o, len, divisor);
    default:
        break;
    }
    for (std::int64_t i = 0; i < len; ++i)
        o[i] = b[i];
    for (int j = 1; j < w; ++j) {
        const double *src = b + j;
        for (std::int64_t i = 0; i < len; ++i)
            o[i] += src[i];
    }
    for (std::int64_t i = 0; i < len; ++i)
        o[i] /= divisor;
}

// In place: each block's original values (zero beyond the ends) are kept in a small scratch
// buffer, so the output can overwrite the input.
void smoothDirect(double *x, std::int64_t n, int w)
{
    const std::int64_t h = w / 2;
    const std::int64_t l = w - 1 - h;
    const double divisor = w;
    const std::int64_t halo = w - 1;
    std::vector<double> scratch(size_t(kBlock + halo));
    const auto original = [&](std::int64_t k) { return k >= 0 && k < n ? x[k] : 0.0; };
    // scratch[m] holds the original x[b - l + m].
    for (std::int64_t m = 0; m < halo; ++m)
        scratch[size_t(m)] = original(m - l);
    for (std::int64_t b = 0; b < n; b += kBlock) {
        const std::int64_t len = std::min(kBlock, n - b);
        double *buffer = scratch.data();
        if (b + h + len <= n) {
            std::memcpy(buffer + halo, x + b + h, size_t(len) * sizeof(double));
        } else {
            for (std::int64_t m = 0; m < len; ++m)
                buffer[halo + m] = original(b + h + m);
        }
        windowSums(buffer, x + b, len, w, divisor);
        // The halo of the next block: the last w - 1 originals of this one.
        std::copy(buffer + len, buffer + len + halo, buffer);
    }
}

// Finite values summed, non-finite ones counted, so one infinity or NaN does not spoil the rest.
struct Window
{
    double sum = 0.0;
    std::int64_t nans = 0, positive = 0, negative = 0;

    void add(double v, int sign)
    {
        if (std::isfinite(v))
            sum += sign * v;
        else if (std::isnan(v))
            nans += sign;
        else if (v > 0)
            positive += sign;
        else
            negative += sign;
    }
    double mean(double divisor) const
    {
        if (nans > 0 || (positive > 0 && negative > 0))
            return kNaN;
        if (positive > 0)
            return std::numeric_limits<double>::infinity();
        if (negative > 0)
            return -std::numeric_limits<double>::infinity();
        return sum / divisor;
    }
};

void smoothRunning(const double *x, double *out, std::int64_t n, int w)
{
    const std::int64_t h = w / 2;
    const std::int64_t l = w - 1 - h;
    const double divisor = w;
    Window window;
    auto refill = [&](std::int64_t i) {
        window = Window();
        for (std::int64_t k = std::max<std::int64_t>(i - l, 0); k <= std::min(i + h, n - 1); ++k)
            window.add(x[k], 1);
    };
    for (std::int64_t i = 0; i < n; ++i) {
        if (i % kResum == 0) {
            refill(i);
        } else {
            if (i + h < n)
                window.add(x[i + h], 1);
            if (i - l - 1 >= 0)
                window.add(x[i - l - 1], -1);
        }
        out[i] = window.mean(divisor);
    }
}

} // namespace

void smooth(Column &data, int window)
{
    if (window < 0)
        throw std::logic_error("smooth(): the window must not be negative");
    if (data.is_empty() || window == 1)
        return;
    if (window == 0) {
        data.zeros();
        return;
    }
    const auto n = std::int64_t(data.n_elem);
    if (window <= kDirectWidth) {
        smoothDirect(data.memptr(), n, window);
        return;
    }
    Column out(data.n_elem);
    smoothRunning(data.memptr(), out.memptr(), n, window);
    data.steal_mem(out);
}

void replaceNonFinite(Column &data, int window)
{
    const auto n = std::int64_t(data.n_elem);
    double *x = data.memptr();
    // The finite neighbours of a point are its window less the non-finite points in it, found by
    // binary search in the sorted list of those, so replacements never feed later ones. A point is
    // valued, and written, as soon as the scan has passed its window, while that part of the vector is
    // still in cache. The list keeps only the points a later window can still reach.
    std::vector<std::int64_t> missing;
    std::size_t reachable = 0; // first entry a later window can reach
    std::size_t next = 0;      // first entry not valued yet
    bool failed = false;
    const std::int64_t reach = std::int64_t(window) - 1;
    auto valueUpTo = [&](std::int64_t scanned) {
        for (; !failed && next < missing.size(); ++next) {
            const std::int64_t i = missing[next];
            if (reach < 0) {
                failed = true;
                break;
            }
            const std::int64_t lo = std::max<std::int64_t>(0, i - reach);
            const std::int64_t hi = std::min<std::int64_t>(n - 1, i + reach);
            if (hi >= scanned)
                break;
            const auto at = missing.begin() + std::ptrdiff_t(next);
            const auto first = std::lower_bound(missing.begin() + std::ptrdiff_t(reachable), at, lo);
            const auto last = std::upper_bound(at, missing.end(), hi);
            const std::int64_t count = (hi - lo + 1) - std::int64_t(last - first);
            if (count == 0) {
                failed = true;
                break;
            }
            double total = 0.0;
            std::int64_t from = lo;
            for (auto it = first; it != last; ++it) {
                total += sum(x, from, *it);
                from = *it + 1;
            }
            total += sum(x, from, hi + 1);
            x[i] = total / double(count);
            reachable = std::size_t(first - missing.begin());
        }
        if (reachable >= 1024 && 2 * reachable >= missing.size()) {
            missing.erase(missing.begin(), missing.begin() + std::ptrdiff_t(reachable));
            next -= reachable;
            reachable = 0;
        }
    };
    // Blocks without a non-finite value are passed over after one branch-free check.
    constexpr std::int64_t chunk = 64;
    for (std::int64_t b = 0; b < n; b += chunk) {
        const std::int64_t e = std::min(n, b + chunk);
        if (!allFinite(x + b, std::size_t(e - b)))
            for (std::int64_t k = b; k < e; ++k)
                if (!isFinite(x[k]))
                    missing.push_back(k);
        if (next < missing.size())
            valueUpTo(e);
    }
    if (missing.empty())
        return;
    valueUpTo(n);
    if (failed)
        throw std::logic_error("mean(): object has no elements");
}

Column linearOnto(const Column &x, const Column &y, const Column &xi, double outside)
{
    if (x.n_elem != y.n_elem)
        throw std::logic_error("Linear interpolation needs as many values as times.");
    if (x.n_elem < 2)
        throw std::logic_error("Linear interpolation needs at least two points.");
    const double *xs = x.memptr();
    const double *ys = y.memptr();
    const std::int64_t n = std::int64_t(x.n_elem);
    const double lowest = xs[0];
    const double highest = xs[n - 1];
    Column out(xi.n_elem);
    std::int64_t j = 0; // xs[j] <= t < xs[j + 1] for the last t inside
    for (arma::uword i = 0; i < xi.n_elem; ++i) {
        const double t = xi[i];
        if (!(t >= lowest && t <= highest)) {
            out[i] = outside;
            continue;
        }
        if (t < xs[j])
            j = std::max<std::int64_t>(0, (std::upper_bound(xs, xs + n, t) - xs) - 1);
        while (j + 1 < n && xs[j + 1] <= t)
            ++j;
        if (xs[j] == t || j + 1 >= n) {
            out[i] = ys[j];
            continue;
        }
        const double weight = (t - xs[j]) / (xs[j + 1] - xs[j]);
        out[i] = (1.0 - weight) * ys[j] + weight * ys[j + 1];
    }
    return out;
}

int trimWindow(double trim, double step)
{
    const double points = std::ceil(trim / step);
    if (!(points >= double(INT_MIN) && points <= double(INT_MAX)))
        throw std::runtime_error("Mask trim time is out of range.");
    return int(points);
}

int lowerBound(const Column &sorted, double value)
{
    const double *begin = sorted.memptr();
    return int(std::lower_bound(begin, begin + sorted.n_elem, value) - begin);
}

double meanStep(const Column &values)
{
    return arma::mean(arma::diff(values));
}

} // namespace toolkit
