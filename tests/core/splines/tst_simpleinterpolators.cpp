/*
 * Checks the interpolators that need no spline: constant, nearest, linear, step, running median
 * and straight-line fits. Two tables carry most of the work, one with queries and worked values
 * for both eval forms, the other with actions and the exact text they must throw. A data function
 * passes just the row number, and the test looks the row up in the same static table. Separate
 * tests cover the step sweep on random data and the line fits, where the two classes treat bad
 * input differently: the unweighted fit throws or turns non-finite, the weighted one writes a
 * debug message and answers NaN.
 */
#include "splinetesthelpers.h"
#include "testregistry.h"

#include "splines/linearfitinterpolator.h"
#include "splines/meaninterpolator.h"
#include "splines/medianinterpolator.h"
#include "splines/nearestinterpolator.h"
#include "splines/nodatainterpolator.h"
#include "splines/runningmedianinterpolator.h"
#include "splines/stepaverageinterpolator.h"
#include "splines/stepbackwardinterpolator.h"
#include "splines/stepforwardinterpolator.h"
#include "splines/steplinearinterpolator.h"
#include "splines/weightedlinearfitinterpolator.h"

#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using namespace splinetest;

namespace {

using Maker = std::function<Interpolator *()>;

// An empty vector becomes an empty column, which the fit tests use to mean that there are no
// weights.
MireloArray toColumn(const QVector<double> &v)
{
    return MireloArray(std::vector<double>(v.begin(), v.end()));
}

// One row: an interpolator, queries and the values both eval forms must give at them.
struct ValueCase
{
    const char *name;
    // A factory rather than an object, so that the table owns no interpolator and each run starts
    // with a fresh one.
    Maker make;
    MireloArray queries;
    MireloArray single; // expected from eval(double)
    // Differs from single where the two forms treat queries outside the points differently, as the
    // running median does.
    MireloArray column; // expected from eval(column); empty means: same as single
};

// The values 1, 2, 4 and the averages 1.5 and 3 are all different, so a result from the wrong
// interval cannot pass by chance.
const double a = 1.0, b = 2.0, c = 4.0;
const MireloArray kSteps{0, 10, 20};
const MireloArray kStepY{a, b, c};
// Outside, on each knot and midway between knots. At 5 the forward kind gives 1, the backward kind
// 2 and the average 1.5. A knot belongs to the interval on its right: at 10 the forward kind gives
// 2 and the backward kind already 4.
const MireloArray kStepQueries{-5, 0, 5, 10, 15, 20, 25};

const std::vector<ValueCase> &valueCases()
{
    // Built on the first call and then kept, so the row numbers handed out by values_data stay
    // valid in values.
    static const std::vector<ValueCase> cases = {
        {"no data", [] { return new NoDataInterpolator(); }, {0, 1, 2, 3, 4}, {NaN, NaN, NaN, NaN, NaN}, {}},
        {"mean",
         [] {
             // (1 + 2 + 6) / 3 = 3, whatever the query, outside the points too.
             return new MeanInterpolator({0, 1, 2}, {1, 2, 6});
         },
         {-1, 0.5, 9},
         {3, 3, 3},
         {}},
        {"median even count",
         [] {
             // With an even count the two middle values are averaged: (2 + 6) / 2 = 4.
             return new MedianInterpolator({0, 1, 2, 3}, {1, 2, 6, 7});
         },
         {-1, 2, 9},
         {4, 4, 4},
         {}},
        // Windows {1,9} {1,9,2} {9,2,8} {2,8,3} {8,3}; below and above, the column continues on the lines
        // through points 0 and floor(5/4) = 1 and through points 4 and 3.
        {"running median w=1",
         [] {
             // The medians are 5, 2, 8, 3 and 5.5, joined by straight lines, so 0.5 gives 3.5.
             // Outside, the single form gives NaN. The column form runs on: at -1 the line through
             // (0, 5) and (1, 2) gives 8, and at 5 the line through (3, 3) and (4, 5.5) gives 8 as
             // well.
             return new RunningMedianInterpolator({0, 1, 2, 3, 4}, {1, 9, 2, 8, 3}, 1);
         },
         {-1, 0, 0.5, 1, 2, 3, 4, 5},
         {NaN, 5, 3.5, 2, 8, 3, 5.5, NaN},
         {8, 5, 3.5, 2, 8, 3, 5.5, 8}},
        // Every window is cut to all points; with n < 4 the end lines are degenerate (NaN).
        {"running median w=3, four points",
         [] {
             // The median of all four values is (2 + 8) / 2 = 5 at each knot. With floor(4/4) = 1
             // the end lines still have two different points, so the column form continues at 5.
             return new RunningMedianInterpolator({0, 1, 2, 3}, {1, 9, 2, 8}, 3);
         },
         {-1, 0, 1.5, 3, 4},
         {NaN, 5, 5, 5, NaN},
         {5, 5, 5, 5, 5}},
        {"running median, three points",
         [] {
             // floor(3/4) = 0 makes both points of an end line the same one, so here the column
             // form gives NaN outside, just as the single form does.
             return new RunningMedianInterpolator({0, 1, 2}, {1, 9, 2}, 3);
         },
         {-1, 0, 2, 3},
         {NaN, 2, 2, NaN},
         {NaN, 2, 2, NaN}},
        {"nearest",
         [] {
             // A tie goes to the lower point: 5 lies midway and gives 1, while 5.1 gives 2.
             // Outside, the end values hold.
             return new NearestInterpolator({0, 10}, {1, 2});
         },
         {-3, 0, 5, 5.1, 10, 12},
         {1, 1, 1, 2, 2, 2},
         {}},
        {"piecewise linear",
         [] {
             // No extrapolation: -1 gives the first value 0 and 11 the last value 10.
             return new StepLinearInterpolator({0, 10}, {0, 10});
         },
         {-1, 0, 2.5, 10, 11},
         {0, 0, 2.5, 10, 10},
         {}},
        {"step forward",
         [] { return new StepForwardInterpolator(kSteps, kStepY); },
         kStepQueries,
         {a, a, a, b, b, c, c},
         {}},
        {"step backward",
         [] { return new StepBackwardInterpolator(kSteps, kStepY); },
         kStepQueries,
         {a, b, b, c, c, c, c},
         {}},
        {"step average",
         [] { return new StepAverageInterpolator(kSteps, kStepY); },
         kStepQueries,
         {a, (a + b) / 2, (a + b) / 2, (b + c) / 2, (b + c) / 2, c, c},
         {}},
        {"step forward, one query", [] { return new StepForwardInterpolator(kSteps, kStepY); }, {5}, {a}, {}},
        {"step backward, one query", [] { return new StepBackwardInterpolator(kSteps, kStepY); }, {5}, {b}, {}},
        {"step average, one query", [] { return new StepAverageInterpolator(kSteps, kStepY); }, {5}, {(a + b) / 2}, {}},
        // Runs between points that hold no query, repeated queries and queries on every knot.
        {"step forward, sparse and repeated",
         [] {
             // Each value equals its index, so the result names the point chosen: 3.5 gives point
             // 3. No query falls between 0 and 3, so the sweep has to pass over several knots at
             // once.
             return new StepForwardInterpolator({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4});
         },
         {-1, 0, 0, 3.5, 3.5, 4, 9},
         {0, 0, 0, 3, 3, 4, 4},
         {}},
        {"step backward, sparse and repeated",
         [] {
             // The query 0 already gives point 1, whereas -1 gives point 0. From the last knot on
             // there is no next point, and the last value holds.
             return new StepBackwardInterpolator({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4});
         },
         {-1, 0, 0, 3.5, 3.5, 4, 9},
         {0, 1, 1, 4, 4, 4, 4},
         {}},
        {"step average, one point", [] { return new StepAverageInterpolator({3}, {7}); }, {-1, 3, 5}, {7, 7, 7}, {}},
        {"step forward, descending queries",
         [] { return new StepForwardInterpolator(kSteps, kStepY); },
         {25, 15, 5, -5},
         {c, b, a, a},
         {}},
        {"step backward, NaN query",
         [] { return new StepBackwardInterpolator(kSteps, kStepY); },
         {0, NaN, 15},
         {b, NaN, c},
         {}},
        {"linear fit",
         [] {
             // The points lie on 2x + 1, which is followed outside them as well: -1 gives -1.
             return new LinearFitInterpolator({0, 1, 2}, {1, 3, 5});
         },
         {1.5, -1},
         {4, -1},
         {}},
        {"linear fit, scattered points",
         [] {
             // The means are 2.5 and 3.5, the slope is 4 / 5 = 0.8 and the intercept 3.5 - 0.8 *
             // 2.5 = 1.5, so 5 gives 5.5.
             return new LinearFitInterpolator({1, 2, 3, 4}, {2, 3, 5, 4});
         },
         {0, 5},
         {1.5, 5.5},
         {}},
        {"linear fit, one point", [] { return new LinearFitInterpolator({2}, {3}); }, {2}, {NaN}, {}},
        {"linear fit, default", [] { return new LinearFitInterpolator(); }, {-7, 0, 3}, {0, 0, 0}, {}},
    };
    return cases;
}

// One row: an action that must throw the library's exception with this text.
struct ErrorCase
{
    const char *name;
    // Includes the construction, since some classes refuse their input there and others may do so
    // at the query.
    std::function<void()> action;
    const char *text;
};

// Wraps construction and a single query into one action. T is named by the caller because it
// cannot be deduced from a lambda, and make is captured by value because the action is stored in a
// table that outlives this call.
template <typename T> std::function<void()> single(std::function<T *()> make, double x)
{
    return [make, x] {
        std::unique_ptr<T> p(make());
        (void)p->eval(x);
    };
}

// The same for the column form, with the queries copied into the action.
template <typename T> std::function<void()> column(std::function<T *()> make, MireloArray q)
{
    return [make, q] {
        std::unique_ptr<T> p(make());
        (void)p->eval(q);
    };
}

const std::vector<ErrorCase> &errorCases()
{
    using I = Interpolator;
    // A row whose action merely constructs an object shows that the constructor itself throws; the
    // rows made with single or column go on to a query.
    static const std::vector<ErrorCase> cases = {
        {"mean of nothing", [] { MeanInterpolator({}, {}); }, "mean(): object has no elements"},
        {"median of nothing", [] { MedianInterpolator({}, {}); }, "median(): object has no elements"},
        {"median with NaN",
         [] {
             MedianInterpolator({0, 1, 2}, {1, NaN, 3});
         },
         "median(): detected NaN"},
        {"running median with NaN",
         [] {
             // No query is made, so the medians must already be calculated in the constructor.
             RunningMedianInterpolator({0, 1, 2}, {1, NaN, 3}, 1);
         },
         "median(): detected NaN"},
        {"running median of nothing, single", single<I>([] { return new RunningMedianInterpolator({}, {}, 3); }, 1.0),
         "interp1(): X must have at least two unique elements"},
        {"running median of nothing, column", column<I>([] { return new RunningMedianInterpolator({}, {}, 3); }, {1.0}),
         "interp1(): X must have at least two unique elements"},
        {"nearest without points, single", single<I>([] { return new NearestInterpolator({}, {}); }, 1.0),
         "Mat::min(): object has no elements"},
        {"nearest without points, column", column<I>([] { return new NearestInterpolator({}, {}); }, {1.0}),
         "interp1(): X must have at least two unique elements"},
        {"nearest with one point", single<I>([] { return new NearestInterpolator({1}, {2}); }, 1.0),
         "interp1(): X must have at least two unique elements"},
        {"piecewise linear, NaN in x",
         column<I>(
             [] {
                 // Two different finite values, 0 and 1, are present, yet the NaN in x leads to
                 // the same refusal as too few points.
                 return new StepLinearInterpolator({0, NaN, 1}, {1, 2, 3});
             },
             {0.5}),
         "interp1(): X must have at least two unique elements"},
        {"piecewise linear, lengths differ, single",
         single<I>(
             [] {
                 // Three x values against two y values; the column row below expects the same text
                 // from the other form.
                 return new StepLinearInterpolator({0, 1, 2}, {1, 2});
             },
             0.5),
         "interp1(): X and Y must have the same number of elements"},
        {"piecewise linear, lengths differ, column",
         column<I>(
             [] {
                 return new StepLinearInterpolator({0, 1, 2}, {1, 2});
             },
             {0.5}),
         "interp1(): X and Y must have the same number of elements"},
        {"step forward without points, single", single<I>([] { return new StepForwardInterpolator({}, {}); }, 1.0),
         "min(): object has no elements"},
        {"step backward without points, column",
         column<I>([] { return new StepBackwardInterpolator({}, {}); }, {1.0, 2.0}), "min(): object has no elements"},
        {"step average without points, single", single<I>([] { return new StepAverageInterpolator({}, {}); }, 1.0),
         "min(): object has no elements"},
        {"step backward, y shorter than x",
         single<I>(
             [] {
                 // The query 1.5 lies between points 1 and 2, so the backward kind asks for y[2],
                 // while y holds a single value. The bounds check of the element access reports
                 // it.
                 return new StepBackwardInterpolator({0, 1, 2}, {5});
             },
             1.5),
         "Mat::operator(): index out of bounds"},
        {"linear fit of nothing", [] { LinearFitInterpolator({}, {}); }, "mean(): object has no elements"},
        {"linear fit, lengths differ",
         [] {
             // Non-empty columns have a mean, so the refusal comes from the covariance, whose text
             // carries the lengths 3 and 2.
             LinearFitInterpolator({0, 1, 2}, {1, 2});
         },
         "cov(): incompatible matrix dimensions: 1x3 and 2x1"},
    };
    return cases;
}

} // namespace

class TestSimpleInterpolators : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void values_data()
    {
        QTest::addColumn<int>("row");
        // Passing the index spares the table's types, a std::function among them, a registration
        // with Qt's meta-type system.
        for (size_t i = 0; i < valueCases().size(); ++i)
            QTest::newRow(valueCases()[i].name) << int(i);
    }

    // Both eval forms against worked values; the column form also on the empty column.
    void values()
    {
        QFETCH(int, row);
        const ValueCase &vc = valueCases()[size_t(row)];
        std::unique_ptr<Interpolator> p(vc.make());
        for (arma::uword i = 0; i < vc.queries.n_elem; ++i)
            QVERIFY2(same(p->eval(vc.queries[i]), vc.single[i]),
                     qPrintable(QStringLiteral("single at %1: %2").arg(vc.queries[i]).arg(p->eval(vc.queries[i]))));
        // An empty column field can serve as the mark because no row has an empty list of queries.
        const MireloArray expected = vc.column.is_empty() ? vc.single : vc.column;
        const MireloArray got = p->eval(vc.queries);
        QVERIFY2(sameColumns(got, expected), qPrintable(QString::fromStdString([&] {
                     std::ostringstream s;
                     got.t().raw_print(s);
                     return s.str();
                 }())));
        // Holds for each row of the table: no queries give no values and no exception.
        QCOMPARE(p->eval(MireloArray()).n_elem, arma::uword(0));
        QCOMPARE(int(p->paramVector().size()), p->paramCount());
    }

    void errors_data()
    {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < errorCases().size(); ++i)
            QTest::newRow(errorCases()[i].name) << int(i);
    }

    void errors()
    {
        QFETCH(int, row);
        const ErrorCase &ec = errorCases()[size_t(row)];
        // An action that throws nothing yields an empty text, which matches no row, so a missing
        // exception fails as well.
        QCOMPARE(thrownText(ec.action), QString::fromUtf8(ec.text));
    }

    void stepKindsOnEmptyColumnLookAtNoPoints()
    {
        // With a query these objects would throw "min(): object has no elements"; an empty column
        // has to return before the points are touched.
        QCOMPARE(StepForwardInterpolator({}, {}).eval(MireloArray()).n_elem, arma::uword(0));
        QCOMPARE(StepAverageInterpolator({}, {}).eval(MireloArray()).n_elem, arma::uword(0));
    }

    void negativeRunningMedianWindowIsRefused()
    {
        QVERIFY_EXCEPTION_THROWN(RunningMedianInterpolator({0, 1, 2}, {1, 2, 3}, -1), std::invalid_argument);
    }

    // A long ascending axis with queries on, between and beyond the knots: the sweep gives what the
    // single form gives, element by element.
    void stepSweepEqualsSingleForm()
    {
        // A fixed seed repeats the same data, so a failure can be reproduced.
        arma::arma_rng::set_seed(7);
        // The added 0.01 keeps neighbouring knots apart even where the random number is zero, so x
        // is strictly ascending.
        const MireloArray x = arma::cumsum(arma::randu<MireloArray>(40) + 0.01);
        const MireloArray y = arma::randn<MireloArray>(40);
        // Joining x puts a query on each knot, and the random ones range from -2 to 2 beyond the
        // last knot. The sort is what makes the axis ascending.
        MireloArray q = arma::sort(arma::join_cols(x, arma::randu<MireloArray>(500) * (x.max() + 4.0) - 2.0));
        // Filled inside a lambda because an initialiser list would have to copy the unique_ptr
        // elements.
        const std::vector<std::unique_ptr<Interpolator>> kinds = [&] {
            std::vector<std::unique_ptr<Interpolator>> v;
            v.emplace_back(new StepForwardInterpolator(x, y));
            v.emplace_back(new StepBackwardInterpolator(x, y));
            v.emplace_back(new StepAverageInterpolator(x, y));
            return v;
        }();
        for (const auto &k : kinds) {
            const MireloArray got = k->eval(q);
            for (arma::uword j = 0; j < q.n_elem; ++j)
                QCOMPARE(got[j], k->eval(q[j]));
        }
    }

    void typeTextsAndParameters()
    {
        // The weighted class reports the name of its base, so this text cannot tell the two apart.
        QCOMPARE(WeightedLinearFitInterpolator({0, 1}, {0, 1}, {1, 1}).typeAsString(),
                 QStringLiteral("LinearFitInterpolator"));
        QCOMPARE(StepLinearInterpolator({0, 1}, {0, 1}).typeAsString(), QStringLiteral("StepLinearInterpolator"));
        const RunningMedianInterpolator rm({0, 1, 2}, {1, 2, 3}, 3);
        QCOMPARE(rm.paramCount(), 1);
        // The window width is the one parameter and is reported as a double.
        QCOMPARE(rm.paramVector(), std::vector<double>{3.0});
    }

    void linearFits_data()
    {
        QTest::addColumn<QVector<double>>("xv");
        QTest::addColumn<QVector<double>>("yv");
        QTest::addColumn<QVector<double>>("wv"); // empty: unweighted
        QTest::addColumn<double>("slope");
        QTest::addColumn<double>("intercept");
        QTest::addColumn<double>("tolerance");
        // Values are streamed in the order of the columns above and must have exactly the column's
        // type, hence 2.0 and not 2.
        QTest::newRow("exact line") << QVector<double>{0, 1, 2} << QVector<double>{1, 3, 5} << QVector<double>() << 2.0
                                    << 1.0 << 1e-12;
        // The means are 2.5 and 3, and Sxy / Sxx = 4 / 5 = 0.8; the intercept is 3 - 0.8 * 2.5 =
        // 1.
        QTest::newRow("steps") << QVector<double>{1, 2, 3, 4} << QVector<double>{2, 2, 4, 4} << QVector<double>() << 0.8
                               << 1.0 << 1e-12;
        // Equal weights must give the plain least-squares line: slope 4 / 2 = 2 and intercept 5/3
        // - 2 = -1/3.
        QTest::newRow("equal weights") << QVector<double>{0, 1, 2} << QVector<double>{0, 1, 4}
                                       << QVector<double>{1, 1, 1} << 2.0 << -1.0 / 3.0 << 1e-12;
        // Two points determine the line completely, so unequal weights cannot move it.
        QTest::newRow("two points, any weights")
            << QVector<double>{0, 1} << QVector<double>{0, 2} << QVector<double>{1, 2} << 2.0 << 0.0 << 1e-12;
        // One very precise point: the line passes through (2, 4) to about 1e-6.
        QTest::newRow("pinned point") << QVector<double>{0, 1, 2} << QVector<double>{0, 1, 4}
                                      << QVector<double>{1, 1, 1e-3} << 2.2 << -0.4 << 1e-5;
    }

    void linearFits()
    {
        QFETCH(QVector<double>, xv);
        const MireloArray x = toColumn(xv);
        QFETCH(QVector<double>, yv);
        const MireloArray y = toColumn(yv);
        QFETCH(QVector<double>, wv);
        const MireloArray w = toColumn(wv);
        QFETCH(double, slope);
        QFETCH(double, intercept);
        QFETCH(double, tolerance);
        // An empty w has to select the unweighted class, as the weighted one would answer it with
        // NaN. Both are held through the base pointer, which offers slope() and intercept().
        std::unique_ptr<LinearFitInterpolator> fit(w.is_empty() ? new LinearFitInterpolator(x, y)
                                                                : new WeightedLinearFitInterpolator(x, y, w));
        QVERIFY2(same(fit->slope(), slope, tolerance), qPrintable(QString::number(fit->slope(), 'g', 17)));
        QVERIFY2(same(fit->intercept(), intercept, tolerance), qPrintable(QString::number(fit->intercept(), 'g', 17)));
        QCOMPARE(fit->paramVector(), (std::vector<double>{fit->slope(), fit->intercept()}));
        // True for the pinned row alone. A small w binds strongly, so the line is held at (2, 4)
        // and the slope s minimises (2s - 4)^2 + (s - 3)^2, which gives s = 2.2 and the intercept
        // 4 - 4.4 = -0.4.
        if (tolerance > 1e-12)
            QVERIFY(std::abs(fit->eval(2.0) - 4.0) < 1e-5);
    }

    void unweightedDegenerateFitsAreNotFinite()
    {
        // One point, or two with the same x, have no spread in x to divide by. Either NaN or
        // infinity is accepted, and unlike the weighted class no message is expected.
        QVERIFY(!std::isfinite(LinearFitInterpolator({3}, {1}).slope()));
        QVERIFY(!std::isfinite(LinearFitInterpolator({3, 3}, {1, 2}).eval(1.0)));
    }

    void weightedFailuresGiveNaNAndMessage_data()
    {
        QTest::addColumn<QVector<double>>("xv");
        QTest::addColumn<QVector<double>>("yv");
        QTest::addColumn<QVector<double>>("wv");
        QTest::addColumn<QString>("message");
        // With unit weights the normal matrix is {3, 6; 6, 12}, whose determinant is 36 - 36 = 0.
        QTest::newRow("all x equal") << QVector<double>{2, 2, 2} << QVector<double>{1, 2, 3} << QVector<double>{1, 1, 1}
                                     << "inv(): matrix is singular";
        // A single point has no spread either, and at an x this large rounding must not make the
        // matrix look invertible.
        QTest::newRow("one point") << QVector<double>{1.7e9} << QVector<double>{1} << QVector<double>{0.5}
                                   << "inv(): matrix is singular";
        // The unweighted class throws for the same input; here the failure stays inside the
        // object.
        QTest::newRow("no points") << QVector<double>() << QVector<double>() << QVector<double>()
                                   << "inv(): matrix is singular";
        QTest::newRow("empty w") << QVector<double>{0, 1, 2} << QVector<double>{1, 2, 3} << QVector<double>()
                                 << "element-wise multiplication: incompatible matrix dimensions: 0x1 and 3x1";
    }

    void weightedFailuresGiveNaNAndMessage()
    {
        QFETCH(QVector<double>, xv);
        const MireloArray x = toColumn(xv);
        QFETCH(QVector<double>, yv);
        const MireloArray y = toColumn(yv);
        QFETCH(QVector<double>, wv);
        const MireloArray w = toColumn(wv);
        QFETCH(QString, message);
        // Announced before the constructor runs, since the message is written there.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        const WeightedLinearFitInterpolator fit(x, y, w);
        QVERIFY(std::isnan(fit.slope()) && std::isnan(fit.intercept()));
        QVERIFY(std::isnan(fit.eval(1.0)));
    }

    // Epoch seconds: 5 points over 600 s, and over 30 s, on a known line with unequal weights.
    void weightedLineOnEpochSeconds_data()
    {
        QTest::addColumn<double>("span");
        QTest::newRow("600 s") << 600.0;
        QTest::newRow("30 s") << 30.0;
    }

    void weightedLineOnEpochSeconds()
    {
        QFETCH(double, span);
        // At this size x^2 is about 2.9e18, where neighbouring doubles lie 512 apart. Sums of raw
        // squares would lose the spread of points that cover only 30 s.
        const double t0 = 1.7e9;
        const MireloArray x = t0 + arma::linspace<MireloArray>(0, span, 5);
        const double slope = 2.5e-3;
        const MireloArray y = 10.0 + slope * (x - t0);
        const MireloArray w{0.1, 0.2, 0.05, 0.3, 0.1};
        const WeightedLinearFitInterpolator fit(x, y, w);
        // For values below 1 the tolerance of same() is absolute, so the slope 0.0025 may be off
        // by 1e-9.
        QVERIFY2(same(fit.slope(), slope, 1e-9), qPrintable(QString::number(fit.slope(), 'g', 17)));
        // Values on the data: only the rounding of slope * x (about 1e-16 * 4e6) is allowed.
        for (arma::uword i = 0; i < x.n_elem; ++i)
            QVERIFY2(std::abs(fit.eval(x[i]) - y[i]) < 1e-6, qPrintable(QString::number(fit.eval(x[i]) - y[i])));
    }
};

MIRELO_TEST(TestSimpleInterpolators)
#include "tst_simpleinterpolators.moc"
