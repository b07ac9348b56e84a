// Interpolator costs against plain baselines measured in the same run:
//  - evaluation of 1e7 ascending queries over 1e3 knots against a Horner pass into a new column;
//  - construction per knot at 1e3..1e5 knots (Akima, fixed-factor smoothing spline);
//  - the fixed-factor fit against a Thomas tridiagonal solve of the same size;
//  - the automatic fit against the fixed-factor fit.
#include "splines/akimasplineinterpolator.h"
#include "splines/newsplineinterpolator.h"
#include "splines/stepaverageinterpolator.h"
#include "splines/stepbackwardinterpolator.h"
#include "splines/stepforwardinterpolator.h"

#include <benchmark/benchmark.h>

#include "benchrule.h"

#include <memory>

namespace {

// About 10000 ascending queries fall between two neighbouring knots, so the interval seldom
// changes from one query to the next.
constexpr arma::uword kQueries = 10000000;
constexpr arma::uword kKnots = 1000;

// Noisy sine samples with positive weights. The seed is set anew for each object, so equal n gives
// equal data in different benchmarks.
struct Points
{
    explicit Points(arma::uword n)
    {
        arma::arma_rng::set_seed(42);
        // The steps lie between 0.5 and 1.5, so x is strictly ascending with a mean spacing of 1.
        // The sine below then has a period of about 63 knots.
        x = arma::cumsum(arma::randu<MireloArray>(n) + 0.5);
        y = arma::sin(x / 10.0) + 0.1 * arma::randn<MireloArray>(n);
        w = 0.1 + 0.05 * arma::randu<MireloArray>(n);
    }
    MireloArray x, y, w;
};

const Points &knots()
{
    static const Points p(kKnots);
    return p;
}

const MireloArray &queries()
{
    // The range reaches 5 units beyond the knots at both ends, so roughly 1% of the queries also
    // time the evaluation outside them.
    static const MireloArray q = arma::linspace<MireloArray>(knots().x[0] - 5.0, knots().x[kKnots - 1] + 5.0, kQueries);
    return q;
}

void BM_HornerBaseline(benchmark::State &state)
{
    const MireloArray &q = queries();
    const double c0 = 0.3, c1 = -1.2, c2 = 0.7, c3 = 0.05;
    for (auto _ : state) {
        // Allocated in every iteration because eval() returns a new column too; without it the
        // baseline would leave out the cost of fresh memory.
        MireloArray out(q.n_elem, arma::fill::none);
        const double *t = q.memptr();
        double *o = out.memptr();
        for (arma::uword i = 0; i < q.n_elem; ++i)
            o[i] = ((c3 * t[i] + c2) * t[i] + c1) * t[i] + c0;
        benchmark::DoNotOptimize(out.memptr());
    }
}
MIRELO_BENCHMARK(BM_HornerBaseline)->Unit(benchmark::kMillisecond);

template <typename T> void BM_EvalColumn(benchmark::State &state)
{
    const Points &p = knots();
    std::unique_ptr<Interpolator> interp;
    // The smoothing spline also takes weights and a factor. The branch not chosen is not
    // instantiated, so T needs only the constructor that its own branch uses. Construction stays
    // outside the timed loop.
    if constexpr (std::is_same_v<T, NewSplineInterpolator>)
        interp.reset(new NewSplineInterpolator(p.x, p.y, p.w, 0.5));
    else
        interp.reset(new T(p.x, p.y));
    const MireloArray &q = queries();
    for (auto _ : state) {
        MireloArray out = interp->eval(q);
        benchmark::DoNotOptimize(out.memptr());
    }
}
MIRELO_BENCHMARK_TEMPLATE(BM_EvalColumn, StepForwardInterpolator)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_TEMPLATE(BM_EvalColumn, StepBackwardInterpolator)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_TEMPLATE(BM_EvalColumn, StepAverageInterpolator)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_TEMPLATE(BM_EvalColumn, AkimaSplineInterpolator)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_TEMPLATE(BM_EvalColumn, NewSplineInterpolator)->Unit(benchmark::kMillisecond);

// Reports time per knot: the rate is knots times iterations over elapsed time, and kInvert turns
// it over. With 1000 knots and 50 us per iteration it gives 50 ns.
void perKnot(benchmark::State &state)
{
    state.counters["per_knot"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AkimaBuild(benchmark::State &state)
{
    const Points p(arma::uword(state.range(0)));
    for (auto _ : state) {
        AkimaSplineInterpolator a(p.x, p.y);
        benchmark::DoNotOptimize(&a);
    }
    perKnot(state);
}
MIRELO_BENCHMARK(BM_AkimaBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SmoothingFixed(benchmark::State &state)
{
    const Points p(arma::uword(state.range(0)));
    for (auto _ : state) {
        NewSplineInterpolator s(p.x, p.y, p.w, 0.5);
        benchmark::DoNotOptimize(&s);
    }
    perKnot(state);
}
MIRELO_BENCHMARK(BM_SmoothingFixed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SmoothingAuto(benchmark::State &state)
{
    const Points p(arma::uword(state.range(0)));
    for (auto _ : state) {
        // The negative factor selects the automatic fit; BM_SmoothingFixed passes 0.5 on the same
        // points, so the two differ only in how the factor is found.
        NewSplineInterpolator s(p.x, p.y, p.w, -1.0);
        benchmark::DoNotOptimize(&s);
    }
    perKnot(state);
}
MIRELO_BENCHMARK(BM_SmoothingAuto)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Thomas algorithm on the natural-spline tridiagonal system of the same knots (with its set-up).
void BM_ThomasBaseline(benchmark::State &state)
{
    const Points p(arma::uword(state.range(0)));
    const arma::uword n = p.x.n_elem;
    for (auto _ : state) {
        const MireloArray h = arma::diff(p.x);
        // The second derivative of a natural spline is zero at both end knots, so only the n - 2
        // inner knots are unknowns: 998 for 1000 knots. At least three knots are needed.
        const arma::uword m = n - 2;
        MireloArray diag(m), upper(m), rhs(m), sol(m);
        for (arma::uword i = 0; i < m; ++i) {
            // Row i belongs to knot i + 1, between intervals h[i] and h[i + 1]. With three knots
            // at unit spacing and y = 0, 1, 0 the diagonal is 2/3 and the right side -1 - 1 = -2,
            // so the solution is -3.
            diag[i] = (h[i] + h[i + 1]) / 3.0;
            upper[i] = h[i + 1] / 6.0;
            rhs[i] = (p.y[i + 2] - p.y[i + 1]) / h[i + 1] - (p.y[i + 1] - p.y[i]) / h[i];
        }
        // The matrix is symmetric, so upper[i - 1] is also the entry below the diagonal. At unit
        // spacing f = (1/6) / (2/3) = 0.25 and the second diagonal falls from 0.667 to 0.625. The
        // diagonal dominates each row, so no pivoting is needed.
        for (arma::uword i = 1; i < m; ++i) {
            const double f = upper[i - 1] / diag[i - 1];
            diag[i] -= f * upper[i - 1];
            rhs[i] -= f * rhs[i - 1];
        }
        sol[m - 1] = rhs[m - 1] / diag[m - 1];
        // The index is unsigned, so it is tested before it is decremented: the body sees m - 2
        // down to 0, and the loop ends without using a wrapped value.
        for (arma::uword i = m - 1; i-- > 0;)
            sol[i] = (rhs[i] - upper[i] * sol[i + 1]) / diag[i];
        benchmark::DoNotOptimize(sol.memptr());
    }
    perKnot(state);
}
MIRELO_BENCHMARK(BM_ThomasBaseline)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
