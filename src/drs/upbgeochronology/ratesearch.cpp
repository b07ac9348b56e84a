/*
 * Gives the sum of squares left when y is fitted by a constant, x where the model has it, and one
 * or two exponentials of given rates. The constructor takes the fixed columns out of y once,
 * prepare does the same to an exponential column, and rss finishes the sum. prepared looks among
 * the kept rates first, then in two scratch slots that hold the last rate tried in each position.
 * rss writes these slots and the work column, so one object serves one thread at a time, and x is
 * read through a pointer, so its array must outlive the object.
 */
#include "ratesearch.h"

#include <cmath>
#include <limits>

namespace upb {

namespace ratesearch {

constexpr double kInf = std::numeric_limits<double>::infinity();

double sumOf(const double *v, std::size_t n)
{
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        s += v[i];
    return s;
}

double dotOf(const double *a, const double *b, std::size_t n)
{
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

// v -= c u
void takeOut(double *v, const double *u, double c, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        v[i] -= c * u[i];
}

// Scales v to unit length; its length before, or 0 where it has none.
double normalise(double *v, std::size_t n)
{
    const double norm = std::sqrt(dotOf(v, v, n));
    // The negated test also catches NaN. In these cases v stays as it was.
    if (!(norm > 0) || !std::isfinite(norm))
        return 0.0;
    for (std::size_t i = 0; i < n; ++i)
        v[i] /= norm;
    return norm;
}

// The 1-norm reciprocal condition number of the upper triangular p × p matrix r (column-major).
double reciprocalCondition(const double *r, std::size_t p)
{
    double norm = 0.0, inverseNorm = 0.0;
    // Room for p up to 3. Each column of the inverse is solved from its diagonal upwards, and both
    // norms are the largest column sum. A diagonal of 1 and 0.001 gives norms 1 and 1000, so the
    // result is 0.001.
    double inverse[9] = {};
    for (std::size_t j = 0; j < p; ++j) {
        double column = 0.0;
        for (std::size_t i = 0; i <= j; ++i)
            column += std::fabs(r[i + p * j]);
        norm = std::max(norm, column);
        inverse[j + p * j] = 1.0 / r[j + p * j];
        for (std::size_t i = j; i-- > 0;) {
            double s = 0.0;
            for (std::size_t k = i + 1; k <= j; ++k)
                s += r[i + p * k] * inverse[k + p * j];
            inverse[i + p * j] = -s / r[i + p * i];
        }
        double inverseColumn = 0.0;
        for (std::size_t i = 0; i <= j; ++i)
            inverseColumn += std::fabs(inverse[i + p * j]);
        inverseNorm = std::max(inverseNorm, inverseColumn);
    }
    if (!(norm > 0) || !(inverseNorm > 0))
        return 0.0;
    return (1.0 / norm) / inverseNorm;
}

bool wellConditioned(const double *r, std::size_t p)
{
    const double rcond = reciprocalCondition(r, p);
    return !std::isnan(rcond) && rcond >= std::numeric_limits<double>::epsilon();
}

} // namespace ratesearch

RateSearch::RateSearch(int model, const MireloArray &x, const MireloArray &y)
    : m_model(model), m_n(x.n_elem), m_x(x.memptr()), m_fixed(model == 2 ? 2 : 1), m_y(y.begin(), y.end())
{
    using namespace ratesearch;
    const double n = double(m_n);
    const double root = std::sqrt(n);
    m_fixedR.assign(m_fixed * m_fixed, 0.0);
    // The unit constant column is 1/√n, so its factor entry is √n. For x = 0, 1, 2, 3 the entries
    // are 2, then 6/2 = 3 for x against the constant and √5 for the length of the centred x.
    m_fixedR[0] = root;
    const double yMean = sumOf(m_y.data(), m_n) / n;
    for (double &v : m_y)
        v -= yMean;
    if (m_fixed == 2) {
        m_xq.assign(x.begin(), x.end());
        const double xSum = sumOf(m_xq.data(), m_n);
        for (double &v : m_xq)
            v -= xSum / n;
        m_fixedR[2] = xSum / root;
        m_fixedR[3] = normalise(m_xq.data(), m_n);
        takeOut(m_y.data(), m_xq.data(), dotOf(m_xq.data(), m_y.data(), m_n), m_n);
    }
    m_column.resize(m_n);
    // NaN equals nothing, so the first lookup in each slot has to prepare it.
    m_first.rate = m_second.rate = std::numeric_limits<double>::quiet_NaN();
}

void RateSearch::prepare(double rate, Prepared &out, bool withY) const
{
    using namespace ratesearch;
    out.rate = rate;
    out.q.resize(m_n);
    double *q = out.q.data();
    for (std::size_t i = 0; i < m_n; ++i)
        q[i] = std::exp(-rate * m_x[i]);
    const double sum = sumOf(q, m_n);
    const double mean = sum / double(m_n);
    // Subtracting the mean takes the constant column out. A rate of 0 gives a column of ones,
    // which becomes all zeros here, so its norm is 0 and ok stays false.
    for (std::size_t i = 0; i < m_n; ++i)
        q[i] -= mean;
    out.r.assign(1, sum / std::sqrt(double(m_n)));
    if (m_fixed == 2) {
        const double against = dotOf(m_xq.data(), q, m_n);
        takeOut(q, m_xq.data(), against, m_n);
        out.r.push_back(against);
    }
    const double norm = normalise(q, m_n);
    out.r.push_back(norm);
    out.ok = norm > 0 && std::isfinite(out.r.front());
    if (!withY)
        return;
    out.y = m_y;
    if (out.ok)
        takeOut(out.y.data(), q, dotOf(q, out.y.data(), m_n), m_n);
}

const RateSearch::Prepared &RateSearch::prepared(double rate, Prepared &scratch, bool withY) const
{
    // Rates are compared exactly. A kept entry has y ready, and each scratch slot is used with one
    // value of withY, so a match by rate alone holds what the caller needs.
    for (const Prepared &kept : m_kept)
        if (kept.rate == rate)
            return kept;
    if (!(scratch.rate == rate))
        prepare(rate, scratch, withY);
    return scratch;
}

void RateSearch::keep(const std::vector<double> &rates)
{
    // Replaces the earlier set of rates.
    m_kept.resize(rates.size());
    for (std::size_t i = 0; i < rates.size(); ++i)
        prepare(rates[i], m_kept[i], true);
}

double RateSearch::rss(double k1, double k2)
{
    using namespace ratesearch;
    const Prepared &first = prepared(k1, m_first, true);
    if (!first.ok)
        return kInf;
    // With one exponential the y in the prepared form has lost every column, so it is already the
    // residual.
    if (m_model != 3) {
        const std::size_t p = m_fixed + 1;
        double r[9] = {};
        for (std::size_t j = 0; j < m_fixed; ++j)
            for (std::size_t i = 0; i <= j; ++i)
                r[i + p * j] = m_fixedR[i + m_fixed * j];
        for (std::size_t i = 0; i < p; ++i)
            r[i + p * m_fixed] = first.r[i];
        if (!wellConditioned(r, p))
            return kInf;
        const double s = dotOf(first.y.data(), first.y.data(), m_n);
        return std::isfinite(s) ? s : kInf;
    }
    // The second exponential, taken out of the constant (its prepared form) and of the first.
    const Prepared &second = prepared(k2, m_second, false);
    if (!second.ok)
        return kInf;
    const double secondNorm = second.r.back();
    double *v = m_column.data();
    // q has unit length; its own norm is put back so that the factor below has the true scale for
    // the condition test.
    for (std::size_t i = 0; i < m_n; ++i)
        v[i] = second.q[i] * secondNorm;
    const double against = dotOf(first.q.data(), v, m_n);
    takeOut(v, first.q.data(), against, m_n);
    const double norm = normalise(v, m_n);
    // Column-major: constant, first exponential, second. Equal rates leave almost nothing of the
    // second column, and the system is refused.
    const double r[9] = {m_fixedR[0], 0, 0, first.r[0], first.r[1], 0, second.r[0], against, norm};
    if (!(norm > 0) || !wellConditioned(r, 3))
        return kInf;
    const double c = dotOf(v, first.y.data(), m_n);
    double s = 0.0;
    for (std::size_t i = 0; i < m_n; ++i) {
        const double e = first.y[i] - c * v[i];
        s += e * e;
    }
    return std::isfinite(s) ? s : kInf;
}

} // namespace upb
