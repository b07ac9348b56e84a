#include "splines/newsplineinterpolator.h"
#include "helpers/notanumber.h"

#include "log/log.h"
#include "splines/parallelblocks.h"
#include "splines/querysweep.h"
#include "splines/smoothingsplinesolver.h"
#include "splines/smoothingsplinestate.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kBadJob = 133;
constexpr int kMaxNarrowingSteps = 1000;
// Columns from this length are evaluated block by block on the thread pool.
constexpr arma::uword kParallelPoints = arma::uword(1) << 18;
constexpr arma::uword kBlockPoints = arma::uword(1) << 16;

// The published driver: a search for the smoothing parameter that minimises the criterion (JOB 0, 1),
// or one fit at the state's RHO (JOB 2); then the coefficients, optionally the standard errors, and
// the statistics in WK(1..7).
int runDriver(SmoothingSplineState &s, const double *x, const double *f, double *df, int n, int ic, double var, int job)
{
    if (unsigned(job) > 2u)
        return kBadJob;
    double *y = s.fitted.data();
    double *c = s.coefficients.data();
    double *wk = s.work.data();
    const int code = SmoothingSplineSolver::setUp(x, s.AVH, f, df, s.AVDF, n, y, c, ic, wk);
    if (code != SmoothingSplineSolver::Ok)
        return code;
    s.AVAR = var;
    if (var > s.ZERO)
        s.AVAR = var * s.AVDF * s.AVDF;

    SmoothingSplineSolver::Statistics stats;
    auto fitAt = [&](double rho) {
        return SmoothingSplineSolver::fit(x, s.AVH, df, n, rho, s.P, s.Q, s.AVAR, stats, y, c, ic, wk);
    };

    if (job == 2) {
        fitAt(s.RHO);
    } else {
        bool searching = true;
        // Bracket the minimum: first toward smaller rho, then toward larger.
        s.R1 = s.ONE;
        s.R2 = s.RATIO * s.R1;
        s.GF2 = fitAt(s.R2);
        for (;;) {
            s.GF1 = fitAt(s.R1);
            if (s.GF1 > s.GF2)
                break;
            if (s.P <= s.ZERO) {
                searching = false;
                break;
            }
            s.R2 = s.R1;
            s.GF2 = s.GF1;
            s.R1 = s.R1 / s.RATIO;
        }
        if (searching) {
            s.R3 = s.RATIO * s.R2;
            for (;;) {
                s.GF3 = fitAt(s.R3);
                if (s.GF3 > s.GF2)
                    break;
                if (s.Q <= s.ZERO) {
                    searching = false;
                    break;
                }
                s.R2 = s.R3;
                s.GF2 = s.GF3;
                s.R3 = s.RATIO * s.R3;
            }
        }
        if (searching) {
            // Golden-section narrowing of [R1, R2].
            s.R2 = s.R3;
            s.GF2 = s.GF3;
            s.ALPHA = (s.R2 - s.R1) / s.TAU;
            s.R4 = s.R1 + s.ALPHA;
            s.R3 = s.R2 - s.ALPHA;
            s.GF3 = fitAt(s.R3);
            s.GF4 = fitAt(s.R4);
            s.loopIndex = 0;
            do {
                ++s.loopIndex;
                if (s.GF3 <= s.GF4) {
                    s.R2 = s.R4;
                    s.GF2 = s.GF4;
                    s.R4 = s.R3;
                    s.GF4 = s.GF3;
                    s.ALPHA = s.ALPHA / s.TAU;
                    s.R3 = s.R2 - s.ALPHA;
                    s.GF3 = fitAt(s.R3);
                } else {
                    s.R1 = s.R3;
                    s.GF1 = s.GF3;
                    s.R3 = s.R4;
                    s.GF3 = s.GF4;
                    s.ALPHA = s.ALPHA / s.TAU;
                    s.R4 = s.R1 + s.ALPHA;
                    s.GF4 = fitAt(s.R4);
                }
                s.ERR = (s.R2 - s.R1) / (s.R1 + s.R2);
            } while (s.ERR * s.ERR + s.ONE > s.ONE && s.ERR > 1.0e-6 && s.loopIndex < kMaxNarrowingSteps);
            s.R1 = (s.R1 + s.R2) * 0.5;
            s.GF1 = fitAt(s.R1);
        }
    }

    SmoothingSplineSolver::coefficients(x, s.AVH, f, df, n, s.P, s.Q, y, c, ic, wk);
    if (job == 1) {
        if (var < s.ZERO) {
            s.AVAR = stats.stat[5];
            var = s.AVAR / (s.AVDF * s.AVDF);
        }
        SmoothingSplineSolver::standardErrors(x, s.AVH, df, n, wk, s.P, s.AVAR, s.standardErrors.data());
    }
    for (int i = 0; i < n; ++i)
        df[i] *= s.AVDF;
    std::copy(std::begin(stats.stat), std::end(stats.stat), std::begin(s.STAT));
    for (int i = 0; i < 6; ++i)
        wk[i] = stats.stat[i];
    wk[6] = var;
    return SmoothingSplineSolver::Ok;
}

} // namespace

SmoothingSplineState::SmoothingSplineState(int points, double factor)
    : smoothingFactor(factor), fitted(size_t(std::max(points, 0))), coefficients(size_t(std::max(3 * points - 3, 0))),
      work(size_t(std::max(7 * points + 14, 14))), standardErrors(size_t(std::max(points, 0))),
      knots(size_t(std::max(points, 0))), n(points)
{
}

NewSplineInterpolator::NewSplineInterpolator(const MireloArray &x, const MireloArray &y, const MireloArray &w, double p)
    : m_state(new SmoothingSplineState(int(x.n_elem), p))
{
    SmoothingSplineState &s = *m_state;
    const int n = s.n;
    const int job = p >= 0.0 ? 2 : 0;
    s.RHO = p / (1.0 - p);
    if (std::isinf(s.RHO))
        s.RHO = std::numeric_limits<double>::max();

    int code = SmoothingSplineSolver::ArrayTooSmall;
    if (y.n_elem >= x.n_elem && w.n_elem >= x.n_elem) {
        std::copy(x.begin(), x.end(), s.knots.begin());
        const std::vector<double> f(y.begin(), y.begin() + n);
        std::vector<double> df(w.begin(), w.begin() + n);
        code = runDriver(s, s.knots.data(), f.data(), df.data(), n, n - 1, 1.0, job);
    }
    if (code != 0) {
        MiLog().debug(QStringLiteral("An error occurred while calculating a spline. Error code: %1").arg(code),
                      QDateTime::currentDateTime());
        s.failed = true;
    } else {
        s.failed = false;
        if (job == 0)
            s.smoothingFactor = s.work[0];
    }
}

NewSplineInterpolator::~NewSplineInterpolator()
{
    delete m_state;
}

namespace {

// One interval's cubic, d past its left knot.
struct Piece
{
    double x, y, c1, c2, c3;
    double at(double t) const
    {
        const double d = t - x;
        return ((c3 * d + c2) * d + c1) * d + y;
    }
};

Piece pieceOf(const SmoothingSplineState &s, int i)
{
    const size_t rows = size_t(s.n - 1);
    const size_t k = size_t(i);
    return {s.knots[k], s.fitted[k], s.coefficients[k], s.coefficients[rows + k], s.coefficients[2 * rows + k]};
}

// Queries taken per run of one interval, so that a run's queries are still in cache when evaluated.
constexpr arma::uword kRunPoints = 2048;

} // namespace

double NewSplineInterpolator::interior(int i, double x) const
{
    return pieceOf(*m_state, i).at(x);
}

// Secant slope over the outer tenth of the first interval. The step is the one the rounded point
// takes, which on an epoch-second axis differs from the tenth in its sixth digit.
double NewSplineInterpolator::lowerSlope() const
{
    const SmoothingSplineState &s = *m_state;
    const double t = s.knots[0] + 0.1 * (s.knots[1] - s.knots[0]);
    return (interior(0, t) - s.fitted[0]) / (t - s.knots[0]);
}

// Secant slope over the outer tenth of the last interval.
double NewSplineInterpolator::upperSlope() const
{
    const SmoothingSplineState &s = *m_state;
    const size_t last = size_t(s.n - 1);
    const double t = s.knots[last] - 0.1 * (s.knots[last] - s.knots[last - 1]);
    return (interior(s.n - 2, t) - s.fitted[last]) / (t - s.knots[last]);
}

double NewSplineInterpolator::eval(double x) const
{
    const SmoothingSplineState &s = *m_state;
    if (s.failed || std::isnan(x))
        return kNaN;
    const size_t last = size_t(s.n - 1);
    if (x <= s.knots[0])
        return s.fitted[0] + lowerSlope() * (x - s.knots[0]);
    if (x >= s.knots[last])
        return s.fitted[last] + upperSlope() * (x - s.knots[last]);
    const auto k = std::lower_bound(s.knots.begin(), s.knots.end(), x) - s.knots.begin();
    return interior(int(k - 1), x);
}

void NewSplineInterpolator::evalRange(const double *q, double *o, arma::uword m, double lower, double upper) const
{
    // Ascending queries with a cursor on the knots: the single rule's interval for each, the queries of
    // one interval evaluated together. Queries out of ascending order (or NaN) are evaluated one by one
    // instead.
    const SmoothingSplineState &s = *m_state;
    const int n = s.n;
    const double *X = s.knots.data();
    const double *Y = s.fitted.data();
    const double last = X[n - 1];
    double previous = -std::numeric_limits<double>::infinity();
    int k = 1;
    arma::uword j = 0;
    while (j < m) {
        const double t = q[j];
        if (!(t >= previous)) {
            for (arma::uword i = 0; i < m; ++i)
                o[i] = eval(q[i]);
            return;
        }
        previous = t;
        if (t <= X[0]) {
            o[j++] = Y[0] + lower * (t - X[0]);
            continue;
        }
        if (t >= last) {
            o[j++] = Y[n - 1] + upper * (t - last);
            continue;
        }
        while (X[k] < t)
            ++k;
        // The ascending queries after t up to X[k] (and below the last knot) share its interval.
        const double top = X[k];
        const arma::uword end = std::min(m, j + kRunPoints);
        arma::uword e = j + 1;
        while (e < end && q[e] >= previous && q[e] <= top && q[e] < last)
            previous = q[e++];
        const Piece piece = pieceOf(s, k - 1);
        for (arma::uword i = j; i < e; ++i)
            o[i] = piece.at(q[i]);
        j = e;
    }
}

MireloArray NewSplineInterpolator::eval(const MireloArray &x) const
{
    const SmoothingSplineState &s = *m_state;
    MireloArray out(x.n_elem, arma::fill::none);
    if (s.failed) {
        out.fill(kNaN);
        return out;
    }
    const arma::uword m = x.n_elem;
    const double *q = x.memptr();
    double *o = out.memptr();
    const double lower = lowerSlope();
    const double upper = upperSlope();
    // Every point gets the value eval(double) gives it, so long columns are split into blocks
    // evaluated on the thread pool.
    if (m < kParallelPoints) {
        evalRange(q, o, m, lower, upper);
        return out;
    }
    parallelblocks::run(size_t((m + kBlockPoints - 1) / kBlockPoints), [&](size_t block) {
        const arma::uword b = arma::uword(block) * kBlockPoints;
        evalRange(q + b, o + b, std::min(kBlockPoints, m - b), lower, upper);
    });
    return out;
}

double NewSplineInterpolator::smoothingFactor() const
{
    return m_state->smoothingFactor;
}

int NewSplineInterpolator::paramCount() const
{
    return 1;
}

std::vector<double> NewSplineInterpolator::paramVector() const
{
    return {m_state->smoothingFactor};
}

QString NewSplineInterpolator::typeAsString() const
{
    return QStringLiteral("NewSplineInterpolator");
}
