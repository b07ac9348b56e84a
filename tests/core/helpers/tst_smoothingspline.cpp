/*
 * Checks the csaps smoothing spline against a second computation of the same fit done with full
 * matrices. DenseSpline builds the coefficients, the score and the band, and the tests compare
 * csaps with it at the knots, between them and outside the data. Other tests cover which input
 * error is reported first, the shape at knots and ends, very small and very large p, and the
 * choice of p by score. DenseSpline works on abscissae scaled to 0..1, so positions and slopes
 * must be converted with the data range of 9.5 before they are compared.
 */
#include "thrownmessage.h"
#include "helpers/smoothingspline.h"
#include "testregistry.h"

#include <QtTest>

#include <cmath>
#include <functional>

using namespace MireloHelpers;

namespace {

// The dense Reinsch form on normalised abscissae, written out matrix by matrix.
struct DenseSpline
{
    // Piece j is a + b s + c s^2 + d s^3, with s measured from knot j on the 0..1 scale. For n
    // knots, a and c hold n values while b and d hold n - 1.
    arma::vec knots, a, b, c, d;
    double score, variance;
    arma::vec band;

    // Needs at least three strictly increasing knots: n - 2 is unsigned, and equal neighbours
    // would divide by zero in 1 / h.
    DenseSpline(const arma::vec &x, const arma::vec &y, const arma::vec &w, double p)
    {
        const arma::uword n = x.n_elem;
        knots = (x - x.min()) / (x.max() - x.min());
        const arma::vec h = arma::diff(knots);
        const arma::mat sigma = arma::diagmat(w);
        arma::mat Q(n, n - 2, arma::fill::zeros);
        arma::mat R(n - 2, n - 2, arma::fill::zeros);
        // Column j of Q turns values into the change of slope at knot j + 1, so Q.t() * y is zero
        // for a straight line. With spacings 0.5 and 0.5 the column is 2, -4, 2 and the diagonal
        // entry of R is 2 * 1 / 3.
        for (arma::uword j = 0; j + 2 < n; ++j) {
            Q(j, j) = 1 / h[j];
            Q(j + 1, j) = -1 / h[j] - 1 / h[j + 1];
            Q(j + 2, j) = 1 / h[j + 1];
            R(j, j) = 2 * (h[j] + h[j + 1]) / 3;
            // R has n - 2 rows, so its last row has no right neighbour; for n = 10 the final pair
            // written is (6, 7) and (7, 6).
            if (j + 3 < n)
                R(j, j + 1) = R(j + 1, j) = h[j + 1] / 3;
        }
        const arma::mat M = Q.t() * sigma * sigma * Q + p * R;
        // Fitted values a satisfy R * gamma = Q.t() * a. Putting a = y - e into that gives this
        // system, where a larger p pulls the curve towards the data.
        const arma::vec gamma = arma::solve(M, p * Q.t() * y);
        const arma::vec e = sigma * sigma * Q * arma::solve(M, Q.t() * y);
        a = y - e;
        // The zeros make the second derivative vanish at both end knots, which lets straight lines
        // continue the curve outside.
        c = arma::join_cols(arma::vec{0}, gamma, arma::vec{0});
        // d follows from c running linearly across a piece (c[j+1] = c[j] + 3 d h), and b from the
        // piece having to reach a[j+1] at its right end. Hence c must be padded before either is
        // computed.
        d = arma::diff(c) / (3 * h);
        b = arma::diff(a) / h - c.head(n - 1) % h - d % arma::square(h);

        const double T = arma::trace(arma::solve(M, R));
        // df is the trace of I - A without forming A: since Q.t() * sigma^2 * Q = M - p * R, that
        // trace is (n - 2) - p * trace(M^-1 R).
        const double df = (n - 2) - p * T;
        score = n * arma::accu(arma::square(e / w)) / (df * df);
        variance = arma::accu(arma::square(e)) / df;
        // A maps y to the fitted values, so its diagonal scales the variance of each fitted point.
        const arma::mat A = arma::eye(n, n) - sigma * sigma * Q * arma::inv(M) * Q.t();
        band = 1.96 * arma::sqrt(A.diag() * variance);
    }

    // Pieces inside, lines outside; the right line from the last knot with the last piece's slope.
    double at(double t) const
    {
        const arma::uword n = knots.n_elem;
        if (t < knots[0])
            return a[0] + b[0] * (t - knots[0]);
        if (t > knots[n - 1])
            return a[n - 1] + b[n - 2] * (t - knots[n - 1]);
        // The search stops at piece n - 2, so the last knot itself is evaluated by the last piece
        // with s equal to its full length.
        arma::uword j = 0;
        while (j + 2 < n && t >= knots[j + 1])
            ++j;
        const double s = t - knots[j];
        return a[j] + b[j] * s + c[j] * s * s + d[j] * s * s * s;
    }
};

// Ten unevenly spaced points of a gentle curve with uneven uncertainties.
struct Data
{
    // The tests use the range 0 to 9.5 as a literal: x / 9.5 is the scaled position, and a scaled
    // slope divided by 9.5 is a slope per unit of x. Changing the first or last value means
    // changing those places too.
    arma::vec x{0.0, 0.7, 1.1, 2.5, 3.0, 4.2, 5.9, 6.3, 8.0, 9.5};
    arma::vec y{1.0, 1.9, 2.1, 3.9, 4.6, 5.1, 7.4, 7.2, 9.9, 10.2};
    arma::vec w{0.3, 0.2, 0.25, 0.4, 0.3, 0.2, 0.35, 0.3, 0.25, 0.4};
};

// A noisy sine on 25 slightly uneven points: its GCV minimum lies inside the search range.
struct NoisyData
{
    arma::vec x, y, w;
    NoisyData()
    {
        x = arma::linspace(0, 6, 25);
        // The shift keeps the points in increasing order, because the derivative 1 + 0.35 cos(7x)
        // stays positive.
        x += 0.05 * arma::sin(7 * x);
        const arma::vec noise{0.05,  -0.08, 0.02, 0.11,  -0.04, -0.09, 0.07, 0.01,  -0.12, 0.06, 0.03,  -0.05, 0.09,
                              -0.02, -0.07, 0.1,  -0.03, 0.04,  -0.1,  0.08, -0.06, 0.02,  0.05, -0.01, -0.04};
        y = arma::sin(x) + noise;
        w = arma::vec(25, arma::fill::value(0.1));
    }
};

bool close(double a, double b, double tol)
{
    // The tolerance is absolute up to |b| = 1 and relative above: for b = 10 and tol = 1e-9 a
    // difference of 1e-8 passes. A NaN on either side compares false and so fails the test.
    return std::abs(a - b) <= tol * std::max(1.0, std::abs(b));
}

bool closeColumns(const arma::vec &a, const arma::vec &b, double tol)
{
    if (a.n_elem != b.n_elem)
        return false;
    for (arma::uword i = 0; i < a.n_elem; ++i)
        if (!close(a[i], b[i], tol))
            return false;
    return true;
}

} // namespace

class SmoothingSplineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The search writes a line per step; keep them out of the test log.
    void init()
    {
        // Qt Test calls init and cleanup around each test function, and around each data row, so
        // the previous handler is back in place between them.
        m_previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    }
    void cleanup() { qInstallMessageHandler(m_previousHandler); }

    void checksInOrder();
    void agreesWithTheDenseForm_data();
    void agreesWithTheDenseForm();
    void shapeAtKnotsAndEnds();
    void extremesOfTheSmoothingParameter();
    void gcvChoiceBeatsTheGrid();
    void evaluationInsideTheDataOnly();

private:
    QtMessageHandler m_previousHandler = nullptr;
};

void SmoothingSplineTest::checksInOrder()
{
    const arma::vec four{0, 1, 2, 3};
    const arma::vec unsorted{0, 2, 1, 3};
    // Each of the first three calls also carries the faults of the later ones, so the message
    // shows which check comes first: here y has 3 elements, w has 5 and x is unsorted, and the
    // complaint is about y.
    QCOMPARE(thrownMessage([&] { csaps(unsorted, arma::vec(3), arma::vec(5), four, 1); }),
             QStringLiteral("x and y do not have the same number of elements"));
    QCOMPARE(thrownMessage([&] { csaps(unsorted, four, arma::vec(5), four, 1); }),
             QStringLiteral("x and w do not have the same number of elements"));
    // Adding 1 lifts the zero in four, which leaves the order of x as the one fault.
    QCOMPARE(thrownMessage([&] { csaps(unsorted, four, four + 1, four, 1); }), QStringLiteral("x must be sorted"));
    QVERIFY_EXCEPTION_THROWN(csaps({0, 1, 2}, {1, 2, 3}, {1, 1, 1}, four, 1), std::logic_error);
    QCOMPARE(thrownMessage([&] { csaps(four, four, {1, 1, 0, 1}, four, 1); }), QStringLiteral("w must be positive"));
    QCOMPARE(thrownMessage([&] { csaps(four, four, {1, -1, 1, 1}, four, 1); }), QStringLiteral("w must be positive"));
    // Equal neighbours pass the order check; the system they make has no solution.
    QCOMPARE(thrownMessage([&] {
                 csaps({0, 1, 1, 3}, four, {1, 1, 1, 1}, four, 1);
             }),
             QStringLiteral("solve(): solution not found"));
}

void SmoothingSplineTest::agreesWithTheDenseForm_data()
{
    QTest::addColumn<double>("p");
    for (const double p : {1e-3, 0.5, 20.0, 1e4})
        QTest::addRow("p = %g", p) << p;
}

void SmoothingSplineTest::agreesWithTheDenseForm()
{
    QFETCH(double, p);
    const Data data;
    const DenseSpline dense(data.x, data.y, data.w, p);

    const csaps_result_t atKnots = csaps(data.x, data.y, data.w, data.x, p);
    QVERIFY(closeColumns(atKnots.values, dense.a, 1e-9));
    QVERIFY(close(atKnots.gcv, dense.score, 1e-9));
    QVERIFY(close(atKnots.variance, dense.variance, 1e-9));
    QVERIFY(closeColumns(atKnots.band, dense.band, 1e-9));
    QCOMPARE(atKnots.p, p);

    // Between, below and beyond the knots, unsorted.
    const arma::vec xx{4.0, -2.0, 0.35, 9.5, 12.0, 6.1, 9.500001, 3.0, -0.1};
    const csaps_result_t between = csaps(data.x, data.y, data.w, xx, p);
    for (arma::uword k = 0; k < xx.n_elem; ++k)
        QVERIFY2(close(between.values[k], dense.at((xx[k] - 0.0) / 9.5), 1e-9), qPrintable(QString::number(xx[k])));
}

void SmoothingSplineTest::shapeAtKnotsAndEnds()
{
    const Data data;
    const double p = 5;
    const DenseSpline dense(data.x, data.y, data.w, p);
    const double delta = 1e-3;
    const auto g = [&](double t) { return csaps(data.x, data.y, data.w, arma::vec{t}, p).values[0]; };
    // One-sided second differences stay within a single piece next to the knot, so a jump in the
    // second derivative would show up as a difference between the left and right values.
    const auto secondLeft = [&](double t) { return (g(t) - 2 * g(t - delta) + g(t - 2 * delta)) / (delta * delta); };
    const auto secondRight = [&](double t) { return (g(t) - 2 * g(t + delta) + g(t + 2 * delta)) / (delta * delta); };
    // The second derivative of a piece at its knot is 2c per squared scaled unit; dividing by 9.5
    // squared converts it to units of x and gives the scale for the bounds below.
    const double curvature = arma::abs(dense.c).max() * 2 / (9.5 * 9.5);

    for (arma::uword k = 1; k + 1 < data.x.n_elem; ++k) {
        const double t = data.x[k];
        const double slopeLeft = (g(t) - g(t - delta)) / delta;
        const double slopeRight = (g(t + delta) - g(t)) / delta;
        // Across a smooth knot the two slopes differ by roughly curvature * delta, so the factor 4
        // leaves room; a real kink would not shrink with delta.
        QVERIFY(std::abs(slopeLeft - slopeRight) < 4 * curvature * delta);
        // A cubic's one-sided second differences at a knot agree to O(delta) when g'' is continuous.
        QVERIFY(std::abs(secondLeft(t) - secondRight(t)) < 0.05 * curvature);
    }
    QVERIFY(std::abs(secondRight(data.x[0])) < 0.05 * curvature);
    QVERIFY(std::abs(secondLeft(data.x[9])) < 0.05 * curvature);

    // Straight outside, with the slopes b0 and b_{n-2} (per unit of x).
    const double b0 = dense.b[0] / 9.5;
    const double bLast = dense.b[8] / 9.5;
    QVERIFY(close(g(-1) - g(-3), 2 * b0, 1e-9));
    QVERIFY(close(g(0) - g(-1), b0, 1e-9));
    QVERIFY(close(g(12) - g(9.5), 2.5 * bLast, 1e-9));
    // Guards against a step in value where evaluation changes from the last piece to the outer
    // line.
    QVERIFY(close(g(9.5 + 1e-6) - g(9.5), 1e-6 * bLast, 1e-6));
}

void SmoothingSplineTest::extremesOfTheSmoothingParameter()
{
    const Data data;
    // The weighted least-squares line.
    arma::mat X = arma::join_rows(arma::ones<arma::vec>(10), data.x);
    // Uncertainties enter the fit squared, so the matching least-squares weights are 1 / w^2.
    const arma::vec weights = 1 / arma::square(data.w);
    const arma::vec beta = arma::solve(X.t() * arma::diagmat(weights) * X, X.t() * (weights % data.y));
    const arma::vec xx = arma::linspace(-1, 10.5, 24);
    const arma::vec line = beta[0] + beta[1] * xx;
    const csaps_result_t stiff = csaps(data.x, data.y, data.w, xx, 1e-5);
    QVERIFY2(arma::abs(stiff.values - line).max() < 1e-6,
             qPrintable(QString::number(arma::abs(stiff.values - line).max())));

    // With a very large p the residual goes to zero and the curve passes through the data points.
    const csaps_result_t loose = csaps(data.x, data.y, data.w, data.x, 1e10);
    QVERIFY(arma::abs(loose.values - data.y).max() < 1e-6);
}

void SmoothingSplineTest::gcvChoiceBeatsTheGrid()
{
    const NoisyData data;
    // Ten exponents from -5 to 10, 5/3 apart, so the grid includes both ends of the range asserted
    // for the chosen p.
    const arma::vec grid = arma::exp10(arma::linspace(-5, 10, 10));
    double bestGrid = std::numeric_limits<double>::infinity();
    for (const double p : grid)
        bestGrid = std::min(bestGrid, csaps(data.x, data.y, data.w, data.x, p).gcv);
    // Zero and negative p both ask csaps to pick p itself. The score must be no worse than the
    // best grid value, with no tolerance, and must also be the true score at the returned p.
    for (const double p : {0.0, -1.0}) {
        const csaps_result_t chosen = csaps(data.x, data.y, data.w, data.x, p);
        QVERIFY(chosen.p >= 1e-5 && chosen.p <= 1e10);
        QVERIFY(chosen.gcv <= bestGrid);
        const DenseSpline dense(data.x, data.y, data.w, chosen.p);
        QVERIFY(close(chosen.gcv, dense.score, 1e-9));
    }
}

void SmoothingSplineTest::evaluationInsideTheDataOnly()
{
    const Data data;
    const DenseSpline dense(data.x, data.y, data.w, 2);
    // Ending before the last knot, and all below the first knot.
    for (const arma::vec &xx : {arma::vec{1.0, 2.0, 3.0}, arma::vec{-3.0, -2.0}, arma::vec{5.0}, arma::vec()}) {
        const csaps_result_t r = csaps(data.x, data.y, data.w, xx, 2);
        QCOMPARE(r.values.n_elem, xx.n_elem);
        for (arma::uword k = 0; k < xx.n_elem; ++k)
            QVERIFY(close(r.values[k], dense.at(xx[k] / 9.5), 1e-9));
    }
}

MIRELO_TEST(SmoothingSplineTest)
#include "tst_smoothingspline.moc"
