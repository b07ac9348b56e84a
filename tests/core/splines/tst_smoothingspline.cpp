/*
 * Checks the smoothing spline at two levels: the interpolator object, and the solver's separate
 * steps on raw arrays. Reference values come mainly from a dense matrix solve, and at the two ends
 * of the factor range also from the data points themselves or a weighted straight line. Most tests
 * share ten fixed knots and compare through a relative tolerance at points spread over the
 * intervals. Others cover the automatic choice of the factor, failure codes and their log entries,
 * evaluation outside the knots, and agreement between column and single-point evaluation.
 */
#include "mireloarraymetatype.h"
#include "denseoracle.h"
#include "splinetesthelpers.h"
#include "testregistry.h"

#include "splines/newsplineinterpolator.h"
#include "splines/smoothingsplinesolver.h"
#include "splines/weightedlinearfitinterpolator.h"

#include <QtTest>

#include <cstring>
#include <limits>
#include <vector>

using namespace splinetest;


namespace {

// Ten unevenly spaced points with unequal standard deviations.
const MireloArray kKnotX{0.0, 0.7, 1.1, 2.6, 3.0, 4.4, 5.9, 6.1, 7.8, 9.5};
const MireloArray kKnotY{1.0, 1.9, 1.4, 3.2, 2.7, 4.1, 3.0, 3.6, 5.5, 4.9};
const MireloArray kKnotW{0.3, 0.2, 0.4, 0.25, 0.3, 0.5, 0.2, 0.35, 0.3, 0.45};

// Gives the knots plus two points inside each interval, sorted ascending: 3n - 2 values, so 28 for
// the ten knots. Between 0.0 and 0.7 it adds 0.35 and about 0.233. The array must not be empty,
// because n_elem is unsigned and n_elem - 1 would wrap.
MireloArray probes(const MireloArray &x)
{
    MireloArray mids = (x.head(x.n_elem - 1) + x.tail(x.n_elem - 1)) / 2.0;
    MireloArray thirds = x.head(x.n_elem - 1) + arma::diff(x) / 3.0;
    return arma::sort(arma::join_cols(x, mids, thirds));
}

// The tolerance scales with the larger magnitude, so the order of a and b does not matter. Two
// zeros pass, but zero against any nonzero value fails for a tolerance below 1. A NaN on either
// side fails, since comparisons with NaN are false.
bool relClose(double a, double b, double tol)
{
    return std::abs(a - b) <= tol * std::max(std::abs(a), std::abs(b));
}

// The published estimate of the true mean square error (unit variance), computed densely.
double trueMse(const MireloArray &x, const MireloArray &y, const MireloArray &w, double p)
{
    const DenseSmoothingSpline dense(x, y, w, DenseSmoothingSpline::lambdaFor(p, x, w));
    const double n = double(x.n_elem);
    // The mean squared deviation brings the estimate back to the units of y, because the residuals
    // below are divided by w.
    const double avw2 = arma::mean(arma::square(w));
    const double rss = avw2 * arma::accu(arma::square((y - dense.g) / w));
    // The influence matrix maps y to the fitted values, so this trace is the residual degrees of
    // freedom: 0 when the curve passes through the points, n - 2 for a straight line.
    const double dof = arma::trace(arma::eye(x.n_elem, x.n_elem) - dense.influence);
    // The estimate can fall below zero and is cut off there. For a line through ten points dof is
    // 8, so the last two terms add up to -0.6 * avw2, and a small residual sum leaves the total
    // negative.
    return std::max(rss / n - 2.0 * avw2 * dof / n + avw2, 0.0);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows that the
// slot of the same name reads with QFETCH. Since Q_OBJECT stands in a .cpp file, the generated
// .moc has to be included after the class.
class TestSmoothingSpline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void againstDenseSolve_data()
    {
        QTest::addColumn<double>("p");
        QTest::newRow("0.1") << 0.1;
        QTest::newRow("0.5") << 0.5;
        QTest::newRow("0.9") << 0.9;
    }

    // Values at knots, mid-points and thirds within 1e-9 relative of the dense solve at lambda.
    void againstDenseSolve()
    {
        QFETCH(double, p);
        const NewSplineInterpolator spline(kKnotX, kKnotY, kKnotW, p);
        const DenseSmoothingSpline dense(kKnotX, kKnotY, kKnotW, DenseSmoothingSpline::lambdaFor(p, kKnotX, kKnotW));
        for (double t : probes(kKnotX))
            QVERIFY2(relClose(spline.eval(t), dense.at(t), 1e-9), qPrintable(QStringLiteral("%1: %2 vs %3")
                                                                                 .arg(t)
                                                                                 .arg(spline.eval(t), 0, 'g', 17)
                                                                                 .arg(dense.at(t), 0, 'g', 17)));
        // A factor given by the caller must come back unchanged, and as the only entry of the
        // parameter vector.
        QCOMPARE(spline.smoothingFactor(), p);
        QCOMPARE(spline.paramVector(), std::vector<double>{p});
    }

    // With lambda 0 there is no smoothing, so the curve must pass through the points whatever the
    // deviations are. The knots are held to 1e-12 against the data itself; between them the dense
    // solve is the reference at 1e-9.
    void zeroFactorIsTheNaturalInterpolant()
    {
        const NewSplineInterpolator spline(kKnotX, kKnotY, kKnotW, 0.0);
        const DenseSmoothingSpline natural(kKnotX, kKnotY, kKnotW, 0.0);
        for (arma::uword i = 0; i < kKnotX.n_elem; ++i)
            QVERIFY(relClose(spline.eval(kKnotX[i]), kKnotY[i], 1e-12));
        for (double t : probes(kKnotX))
            QVERIFY(relClose(spline.eval(t), natural.at(t), 1e-9));
    }

    void unitFactorIsTheWeightedLine()
    {
        const NewSplineInterpolator spline(kKnotX, kKnotY, kKnotW, 1.0);
        // Weights are inverse variances: a deviation of 0.2 counts as 25, one of 0.5 as 4. The
        // sums below solve the normal equations of the weighted line in closed form.
        const MireloArray v = 1.0 / arma::square(kKnotW);
        const double sw = arma::accu(v), sx = arma::accu(v % kKnotX), sy = arma::accu(v % kKnotY);
        const double sxx = arma::accu(v % kKnotX % kKnotX), sxy = arma::accu(v % kKnotX % kKnotY);
        const double slope = (sw * sxy - sx * sy) / (sw * sxx - sx * sx);
        const double intercept = (sy - slope * sx) / sw;
        // -3 and 12 lie outside the knots, so the straight continuation is checked too. The outer
        // MireloArray turns the lazy Armadillo expression into a real array that lives as long as
        // the loop.
        for (double t : MireloArray(arma::join_cols(probes(kKnotX), MireloArray{-3.0, 12.0})))
            QVERIFY2(relClose(spline.eval(t), intercept + slope * t, 1e-9),
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(t).arg(spline.eval(t)).arg(intercept + slope * t)));
        QCOMPARE(spline.smoothingFactor(), 1.0);
    }

    // Real time axes: epoch seconds, and spacings over six decades. The near-singular system of the
    // limit must still give the weighted line.
    void unitFactorOnRealTimeAxes_data()
    {
        QTest::addColumn<MireloArray>("x");
        QTest::addColumn<MireloArray>("y");
        QTest::addColumn<MireloArray>("w");
        // The fixed seed makes the random rows repeat from run to run.
        arma::arma_rng::set_seed(28);
        {
            const arma::uword n = 100000;
            // Steps of 0.25 s give a span of about 25000 s on an offset of 1.7e9, so differences
            // in x are tiny beside x itself.
            const MireloArray x = 1.7e9 + 0.25 * arma::regspace<MireloArray>(0, double(n) - 1);
            const MireloArray w = 0.01 * (1.0 + arma::randu<MireloArray>(n));
            // The offset of 0.05 keeps the line away from zero, where the relative comparison in
            // the test would become meaningless. The slope adds only about 0.005 over the whole
            // span.
            const MireloArray y = 0.05 + 2e-7 * (x - 1.7e9) + w % arma::randn<MireloArray>(n);
            QTest::newRow("1e5 points, epoch seconds") << x << y << w;
        }
        {
            const arma::uword n = 40;
            // The 39 spacings run from 0.001 to 1000 and are shuffled, so very short and very long
            // intervals become neighbours. Their running sum still increases strictly, and doubles
            // near 1.7e9 are about 2.4e-7 apart, so the shortest step survives the offset.
            const MireloArray spacing = arma::shuffle(arma::logspace<MireloArray>(-3, 3, n - 1));
            const MireloArray x = 1.7e9 + arma::join_cols(MireloArray{0.0}, MireloArray(arma::cumsum(spacing)));
            const MireloArray w = 0.01 * (1.0 + arma::randu<MireloArray>(n));
            const MireloArray y = 0.05 + 1e-5 * (x - 1.7e9) + w % arma::randn<MireloArray>(n);
            QTest::newRow("40 points, spacings over six decades") << x << y << w;
        }
    }

    void unitFactorOnRealTimeAxes()
    {
        QFETCH(MireloArray, x);
        QFETCH(MireloArray, y);
        QFETCH(MireloArray, w);
        const NewSplineInterpolator spline(x, y, w, 1.0);
        const WeightedLinearFitInterpolator line(x, y, w);
        // The two outside points are appended after the sorted probes, so this column is not
        // ascending at its end.
        const MireloArray at = arma::join_cols(probes(x), MireloArray{x[0] - 100.0, x[x.n_elem - 1] + 100.0});
        const MireloArray got = spline.eval(at);
        const MireloArray expected = line.eval(at);
        const double worst = arma::max(arma::abs(got - expected) / arma::abs(expected));
        // Locates the worst point only so that the failure message can name it.
        const arma::uword k = arma::index_max(arma::abs(got - expected) / arma::abs(expected));
        QVERIFY2(worst < 1e-9, qPrintable(QStringLiteral("relative difference %1 at %2: %3 against %4")
                                              .arg(worst)
                                              .arg(at[k], 0, 'f', 3)
                                              .arg(got[k], 0, 'g', 17)
                                              .arg(expected[k], 0, 'g', 17)));
    }

    // The automatic choice is a local minimum of the true-MSE criterion.
    void automaticFactorMinimisesTheCriterion()
    {
        // The sine term makes the spacing uneven but cannot reverse it: it changes by less than
        // 0.07 between neighbours, while the even step is about 0.207.
        const MireloArray x =
            arma::linspace<MireloArray>(0, 6, 30) + 0.05 * arma::sin(arma::linspace<MireloArray>(0, 40, 30));
        MireloArray noise{0.08,  -0.12, 0.05, 0.11,  -0.02, -0.09, 0.13,  0.01, -0.07, 0.04,
                          -0.11, 0.09,  0.02, -0.05, 0.12,  -0.03, -0.13, 0.06, 0.1,   -0.08,
                          0.03,  -0.01, 0.07, -0.1,  0.05,  0.11,  -0.06, 0.0,  -0.04, 0.09};
        const MireloArray y = arma::sin(x) + noise;
        const MireloArray w(30, arma::fill::value(0.1));
        // A negative factor and NaN both ask for the automatic choice.
        for (double request : {-1.0, NaN}) {
            const NewSplineInterpolator spline(x, y, w, request);
            const double p = spline.smoothingFactor();
            QVERIFY2(p > 0.0 && p < 1.0, qPrintable(QString::number(p)));
            // The parameter vector must hold the factor that was found, not the request.
            QCOMPARE(spline.paramVector(), std::vector<double>{p});
            const double best = trueMse(x, y, w, p);
            // Moving p by 5 percent either way must not lower the criterion. The densely computed
            // value is used, so the solver is not judged by its own figure.
            QVERIFY(trueMse(x, y, w, p * 1.05) >= best);
            QVERIFY(trueMse(x, y, w, p / 1.05) >= best);
        }
    }

    void failuresAreLoggedAndGiveNaN_data()
    {
        QTest::addColumn<QVector<double>>("xv");
        QTest::addColumn<QVector<double>>("yv");
        QTest::addColumn<QVector<double>>("wv");
        QTest::addColumn<int>("code");
        // Code 130 means fewer than three points, 131 an x that does not strictly increase, 132 a
        // w that is zero or negative, and 129 arrays of unequal length. Three empty arrays count
        // as too few points, whereas an empty w beside four points is a length mismatch.
        QTest::newRow("two points") << QVector<double>{0, 1} << QVector<double>{1, 2} << QVector<double>{1, 1} << 130;
        QTest::newRow("no points") << QVector<double>{} << QVector<double>{} << QVector<double>{} << 130;
        QTest::newRow("repeated x") << QVector<double>{0, 1, 1, 2} << QVector<double>{1, 2, 3, 4}
                                    << QVector<double>{1, 1, 1, 1} << 131;
        QTest::newRow("decreasing x") << QVector<double>{0, 2, 1} << QVector<double>{1, 2, 3}
                                      << QVector<double>{1, 1, 1} << 131;
        QTest::newRow("zero w") << QVector<double>{0, 1, 2} << QVector<double>{1, 2, 3} << QVector<double>{1, 0, 1}
                                << 132;
        QTest::newRow("negative w") << QVector<double>{0, 1, 2} << QVector<double>{1, 2, 3} << QVector<double>{1, 1, -1}
                                    << 132;
        QTest::newRow("empty w") << QVector<double>{0, 1, 2, 3} << QVector<double>{1, 2, 3, 4} << QVector<double>{}
                                 << 129;
        QTest::newRow("short y") << QVector<double>{0, 1, 2, 3} << QVector<double>{1, 2} << QVector<double>{1, 1, 1, 1}
                                 << 129;
    }

    void failuresAreLoggedAndGiveNaN()
    {
        QFETCH(QVector<double>, xv);
        QFETCH(QVector<double>, yv);
        QFETCH(QVector<double>, wv);
        QFETCH(int, code);
        auto col = [](const QVector<double> &v) { return MireloArray(std::vector<double>(v.begin(), v.end())); };
        // Each bad input is tried with a given factor and with the automatic choice, as both must
        // fail in the same way.
        for (double p : {0.5, -1.0}) {
            const unsigned long before = MiLog().messageCount();
            const NewSplineInterpolator spline(col(xv), col(yv), col(wv), p);
            // One failed construction writes exactly one message, which is why the newest entry
            // can be taken as its own.
            QCOMPARE(MiLog().messageCount(), before + 1);
            const auto entry = MiLog().entries().back();
            QCOMPARE(entry->message(),
                     QStringLiteral("An error occurred while calculating a spline. Error code: %1").arg(code));
            QCOMPARE(entry->type(), LogEntry::leDebug);
            for (double t : {-1.0, 0.0, 0.5, 1.0, 10.0})
                QVERIFY(std::isnan(spline.eval(t)));
            // The positions of the NaN results must be 0, 1, 2 and 3, so every element of the
            // column is NaN.
            QVERIFY(arma::all(arma::Col<arma::uword>(arma::conv_to<arma::Col<arma::uword>>::from(arma::find_nan(
                                  spline.eval(MireloArray{-1, 0, 1, 2})))) == arma::Col<arma::uword>{0, 1, 2, 3}));
            // A failed run reports the factor it was given.
            QCOMPARE(spline.smoothingFactor(), p);
        }
    }

    void threePointsSucceed()
    {
        // Three is the smallest number of points accepted; two give code 130 in the table above.
        const NewSplineInterpolator spline({0, 1, 3}, {1, 0, 2}, {1, 1, 1}, 0.3);
        QVERIFY(std::isfinite(spline.eval(2.0)));
    }

    // Epoch seconds: exact end values, NaN in place, straight continuation without a jump.
    void endsAndArguments()
    {
        const MireloArray x = 1.7e9 + kKnotX * 60.0;
        for (double p : {0.0, 0.5}) {
            const NewSplineInterpolator spline(x, kKnotY, kKnotW, p);
            if (p == 0.0) {
                QCOMPARE(spline.eval(x[0]), kKnotY[0]);
                QCOMPARE(spline.eval(x[9]), kKnotY[9]);
            }
            QVERIFY(std::isnan(spline.eval(NaN)));
            const MireloArray got = spline.eval(MireloArray{x[0], NaN, x[5]});
            QVERIFY(std::isnan(got[1]) && std::isfinite(got[0]) && std::isfinite(got[2]));
            // An empty query gives an empty result.
            QCOMPARE(spline.eval(MireloArray()).n_elem, arma::uword(0));
            for (int end = 0; end < 2; ++end) {
                const double knot = end == 0 ? x[0] : x[9];
                const double out = end == 0 ? -1.0 : 1.0;
                const double h = end == 0 ? x[1] - x[0] : x[9] - x[8];
                // s1 is the slope from the end knot to 100 s outside, s2 the slope from there to
                // 5000 s outside, hence the 4900. A jump at the knot would enter s1 but not s2,
                // and a bend further out would also make them differ.
                const double s1 = (spline.eval(knot + out * 100.0) - spline.eval(knot)) / (out * 100.0);
                const double s2 = (spline.eval(knot + out * 5000.0) - spline.eval(knot + out * 100.0)) / (out * 4900.0);
                QVERIFY2(std::abs(s1 - s2) <= 1e-9 * std::max(1.0, std::abs(s1)),
                         qPrintable(QStringLiteral("%1 %2").arg(s1).arg(s2)));
                // The slope is the secant over the outer tenth of the end interval.
                const double tenth = knot - out * 0.1 * h;
                const double secant = (spline.eval(tenth) - spline.eval(knot)) / (tenth - knot);
                QVERIFY(std::abs(s1 - secant) <= 1e-6 * std::max(1.0, std::abs(secant)));
            }
        }
    }

    // The ascending sweep takes the single rule's interval, also on the knots themselves.
    void columnSweepEqualsSingleForm()
    {
        const NewSplineInterpolator spline(kKnotX, kKnotY, kKnotW, 0.4);
        // Every knot occurs at least twice, and 0.0 and 9.5 three times, so the sweep meets
        // repeated queries on interval borders. -2 and 11 fall outside on either side.
        MireloArray q = arma::sort(arma::join_cols(probes(kKnotX), kKnotX, MireloArray{-2.0, 11.0, 0.0, 9.5}));
        const MireloArray swept = spline.eval(q);
        for (arma::uword j = 0; j < q.n_elem; ++j) {
            QCOMPARE(swept[j], spline.eval(q[j]));
            const double single = spline.eval(q[j]);
            // QCOMPARE allows doubles a small relative difference; comparing the bytes demands the
            // same result to the last bit.
            QVERIFY(std::memcmp(&single, &swept[j], sizeof single) == 0);
        }
        // In descending order the column must still match the single form.
        const MireloArray reversed = arma::reverse(q);
        const MireloArray back = spline.eval(reversed);
        for (arma::uword j = 0; j < q.n_elem; ++j)
            QCOMPARE(back[j], spline.eval(reversed[j]));
    }

    // Long columns are evaluated in blocks side by side: still each point as the single form gives it,
    // with a NaN query in one block and a descending stretch in another.
    void longColumnEqualsSingleForm()
    {
        const NewSplineInterpolator spline(kKnotX, kKnotY, kKnotW, -1.0);
        const arma::uword n = 600000;
        // The range passes both ends of the knots, 0 and 9.5, so the long column also contains
        // extrapolated points.
        MireloArray q = arma::linspace<MireloArray>(-1.0, 10.5, n);
        q[123457] = std::numeric_limits<double>::quiet_NaN();
        // subvec includes both bounds, so 1000 values are reversed. The inner copy separates the
        // source from the stretch being overwritten.
        q.subvec(400000, 400999) = arma::reverse(MireloArray(q.subvec(400000, 400999)));
        const MireloArray swept = spline.eval(q);
        QCOMPARE(swept.n_elem, n);
        bool same = true;
        for (arma::uword j = 0; j < n; ++j) {
            const double single = spline.eval(q[j]);
            // Comparing bytes also works for the NaN query, where == would be false even for
            // identical results.
            same = same && std::memcmp(&single, &swept[j], sizeof single) == 0;
        }
        QVERIFY(same);
        QVERIFY(std::isnan(swept[123457]));
    }

    void typeAndParameters()
    {
        const NewSplineInterpolator spline(kKnotX, kKnotY, kKnotW, 0.2);
        QCOMPARE(spline.typeAsString(), QStringLiteral("NewSplineInterpolator"));
        QCOMPARE(spline.paramCount(), 1);
    }

    // The engine's statistics and influence diagonal against the dense influence matrix.
    void solverStatisticsAndStandardErrors()
    {
        const int n = int(kKnotX.n_elem);
        const auto sz = [](int k) { return static_cast<size_t>(k); };
        // dy is a copy because setUp rescales it in place. For ten points c has 27 entries, three
        // columns of n - 1, and wk has 84.
        std::vector<double> dy(kKnotW.begin(), kKnotW.end()), a(sz(n)), c(sz(3 * (n - 1))), wk(sz(7 * (n + 2))), se(sz(n));
        double avh = 0, avdy = 0, p = 0, q = 0;
        // The three solver calls depend on their order: setUp prepares avh, avdy, the scaled dy
        // and the work arrays, fit continues from them, and standardErrors reads wk and p as fit
        // left them.
        QCOMPARE(SmoothingSplineSolver::setUp(kKnotX.memptr(), avh, kKnotY.memptr(), dy.data(), avdy, n, a.data(), c.data(),
                                              n - 1, wk.data()),
                 0);
        // The solver takes the factor as the ratio p / (1 - p). Here rho is about 2.333, and rho /
        // (1 + rho) returns the 0.7 checked below.
        const double rho = 0.7 / 0.3;
        // Since dy was divided by avdy, a variance of avdy squared restores the original scale,
        // equivalent to unit variance with the unscaled deviations.
        const double avar = avdy * avdy;
        SmoothingSplineSolver::Statistics stats;
        const double criterion = SmoothingSplineSolver::fit(kKnotX.memptr(), avh, dy.data(), n, rho, p, q, avar, stats,
                                                            a.data(), c.data(), n - 1, wk.data());
        SmoothingSplineSolver::standardErrors(kKnotX.memptr(), avh, dy.data(), n, wk.data(), p, avar, se.data());

        const DenseSmoothingSpline dense(kKnotX, kKnotY, kKnotW, DenseSmoothingSpline::lambdaFor(0.7, kKnotX, kKnotW));
        const arma::mat I = arma::eye(kKnotX.n_elem, kKnotX.n_elem);
        QVERIFY(relClose(p, 0.7, 1e-12));
        QVERIFY(relClose(stats.stat[1], arma::trace(I - dense.influence), 1e-9));
        QVERIFY(relClose(criterion, trueMse(kKnotX, kKnotY, kKnotW, 0.7), 1e-9));
        // The residuals are divided by the scaled deviations, matching the solver's internal
        // units; trueMse uses the unscaled ones and multiplies by avw2 instead.
        const double rss = arma::accu(arma::square((kKnotY - dense.g) / (kKnotW / avdy)));
        QVERIFY(relClose(stats.stat[3], rss / n, 1e-9));
        // This is the generalised cross-validation value, the mean squared residual divided by the
        // square of dof / n.
        QVERIFY(relClose(stats.stat[2], n * rss / std::pow(arma::trace(I - dense.influence), 2), 1e-9));
        for (int i = 0; i < n; ++i) {
            // dy is still scaled here: se = sqrt(A_ii * var) * dy.
            const double expected = std::sqrt(dense.influence(arma::uword(i), arma::uword(i)) * avar) * dy[size_t(i)];
            QVERIFY2(relClose(se[size_t(i)], expected, 1e-9),
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(i).arg(se[size_t(i)]).arg(expected)));
        }
    }

    void solverSetUpCodes()
    {
        double x[] = {0, 1, 2, 3}, y[] = {1, 2, 3, 4}, dy[] = {1, 1, 1, 1}, a[4], c[9], wk[42], avh, avdy;
        QCOMPARE(SmoothingSplineSolver::setUp(x, avh, y, dy, avdy, 2, a, c, 3, wk), 130);
        // The last integer is the row length of c, which must be at least n - 1: four points need
        // 3, so 2 is refused.
        QCOMPARE(SmoothingSplineSolver::setUp(x, avh, y, dy, avdy, 4, a, c, 2, wk), 129);
        double bad[] = {0, 1, 1, 3};
        QCOMPARE(SmoothingSplineSolver::setUp(bad, avh, y, dy, avdy, 4, a, c, 3, wk), 131);
        double zero[] = {1, 1, 0, 1};
        QCOMPARE(SmoothingSplineSolver::setUp(x, avh, y, zero, avdy, 4, a, c, 3, wk), 132);
    }
};

MIRELO_TEST(TestSmoothingSpline)
#include "tst_smoothingspline.moc"
