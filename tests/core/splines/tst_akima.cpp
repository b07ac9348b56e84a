/*
 * Drives AkimaSplineInterpolator through its constructor, slopes() and both eval forms. Expected
 * results are either worked numbers or, for the column form on random data, the answers of the
 * single form. Input that cannot carry a spline splits two ways: too few points or a decreasing x
 * leave an object that answers NaN after a debug message, while unequal lengths throw from the
 * constructor. Each test builds its own interpolator and shares no object with the others.
 */
#include "splinetesthelpers.h"
#include "testregistry.h"

#include "splines/akimasplineinterpolator.h"

#include <QtTest>

using namespace splinetest;

class TestAkima : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Akima's own example (J. ACM 17, 1970), checked against values worked out independently.
    void publishedExample()
    {
        const MireloArray x{0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15};
        const MireloArray y{10, 10, 10, 10, 10, 10, 10.5, 15, 50, 60, 85};
        const AkimaSplineInterpolator akima(x, y);
        // At x = 9 the surrounding secants are 0, 0.5, 2.25 and 35. The left one, 0.5, is weighted
        // by |35 - 2.25| = 32.75 and the right one, 2.25, by |0.5 - 0| = 0.5, which gives 17.5 /
        // 33.25 = 0.5263.
        const MireloArray slopes{0, 0, 0, 0, 0, 0, 0.526315789473684, 4.05511811023622, 16.3744075829384, 17, 35};
        QVERIFY(sameColumns(akima.slopes(), slopes, 1e-12));
        const MireloArray at{8.5, 10, 11.5, 13, 14.5};
        const MireloArray values{10.1842105263158, 11.8677994198094, 30.9600888159122, 54.8436018957346, 70.25};
        for (arma::uword i = 0; i < at.n_elem; ++i)
            QVERIFY2(same(akima.eval(at[i]), values[i], 1e-12),
                     qPrintable(QString::number(akima.eval(at[i]), 'g', 17)));
        QVERIFY(sameColumns(akima.eval(at), values, 1e-12));
    }

    void straightLineIsReproducedEverywhere()
    {
        const AkimaSplineInterpolator akima({0, 1, 2, 3}, {1, 3, 5, 7});
        // Equal secants make both Akima weights zero, so the weighted mean alone would be 0 / 0;
        // the slope must still come out as 2.
        QVERIFY(sameColumns(akima.slopes(), {2, 2, 2, 2}));
        for (double t : {-2.0, 0.0, 0.3, 1.0, 2.5, 3.0, 10.0})
            QVERIFY(same(akima.eval(t), 1 + 2 * t));
    }

    // Flat, a unit step, flat: no overshoot, 3w^2 - 2w^3 on the rising piece.
    void stepWithoutOvershoot()
    {
        const AkimaSplineInterpolator akima({0, 1, 2, 3, 4, 5}, {0, 0, 0, 1, 1, 1});
        // The secants are 0, 0, 1, 0, 0. At x = 2 the rising one gets the weight |0 - 0| = 0, and
        // at x = 3 likewise, so both ends of the step are flat.
        QVERIFY(sameColumns(akima.slopes(), arma::zeros<MireloArray>(6)));
        for (double w = 0; w <= 1.0; w += 0.125) {
            QVERIFY(same(akima.eval(2 + w), 3 * w * w - 2 * w * w * w));
            // Against 0.0 the relative comparison of QCOMPARE leaves no tolerance: the flat pieces
            // must be exactly 0.
            QCOMPARE(akima.eval(w * 2), 0.0);
            QCOMPARE(akima.eval(3 + w * 2), 1.0);
        }
    }

    void passesThroughEveryPoint()
    {
        const MireloArray x{0, 0.5, 2, 2.1, 4, 7};
        const MireloArray y{1, -2, 3, 3.5, 0, 8};
        const AkimaSplineInterpolator akima(x, y);
        for (arma::uword i = 0; i < x.n_elem; ++i)
            QVERIFY(same(akima.eval(x[i]), y[i], 1e-12));
    }

    // Beyond the last point: on the tangent there, finite and continuous in value and slope.
    void beyondLastPointFollowsTheTangent()
    {
        const MireloArray x{0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15};
        const MireloArray y{10, 10, 10, 10, 10, 10, 10.5, 15, 50, 60, 85};
        const AkimaSplineInterpolator akima(x, y);
        QVERIFY(same(akima.eval(16.0), 85 + 35));
        QVERIFY(same(akima.eval(15.0 + 1e6), 85 + 35e6));
        const double h = 1e-6;
        // The last piece has the second derivative 24 at x = 15, so this one-sided difference is
        // off by about 1.2e-5, well inside the limit.
        const double inside = (akima.eval(15.0) - akima.eval(15.0 - h)) / h;
        QVERIFY(std::abs(inside - 35) < 1e-3);
    }

    void refusalsLeaveAnObjectThatGivesNaN_data()
    {
        QTest::addColumn<QVector<double>>("xv");
        QTest::addColumn<QString>("message");
        QTest::newRow("two points") << QVector<double>{0, 1} << "Cannot make Akima spline, n < 3!";
        QTest::newRow("no points") << QVector<double>{} << "Cannot make Akima spline, n < 3!";
        QTest::newRow("decreasing") << QVector<double>{0, 2, 1} << "Cannot make Akima spline, dx < 0!";
    }

    void refusalsLeaveAnObjectThatGivesNaN()
    {
        QFETCH(QVector<double>, xv);
        QFETCH(QString, message);
        const MireloArray x(std::vector<double>(xv.begin(), xv.end()));
        // Must come before the constructor, which writes the message; the test also fails if the
        // message never arrives.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        const AkimaSplineInterpolator akima(x, arma::ones<MireloArray>(x.n_elem));
        QVERIFY(akima.slopes().is_empty());
        QVERIFY(std::isnan(akima.eval(0.5)));
        QVERIFY(sameColumns(akima.eval(MireloArray{0, 1}), {NaN, NaN}));
        QCOMPARE(akima.paramCount(), 0);
        QVERIFY(akima.paramVector().empty());
        QCOMPARE(akima.typeAsString(), QStringLiteral("AkimaSplineInterpolator"));
    }

    void lengthMismatchThrows()
    {
        QCOMPARE(thrownText([] {
                     AkimaSplineInterpolator({0, 1, 2, 3}, {1, 2, 3});
                 }),
                 QStringLiteral("element-wise division: incompatible matrix dimensions: 2x1 and 3x1"));
    }

    // The ascending sweep chooses the single rule's piece: queries on knots, between, repeated, outside.
    void columnSweepEqualsSingleForm()
    {
        arma::arma_rng::set_seed(11);
        const MireloArray x = arma::cumsum(arma::randu<MireloArray>(60) + 0.05);
        const MireloArray y = arma::randn<MireloArray>(60);
        const AkimaSplineInterpolator akima(x, y);
        // The knots go in twice to give repeated queries, and the random part reaches 3 beyond
        // zero and beyond the last knot.
        MireloArray q = arma::join_cols(x, x, arma::randu<MireloArray>(400) * (x.max() + 6.0) - 3.0);
        q = arma::sort(q);
        const MireloArray swept = akima.eval(q);
        for (arma::uword j = 0; j < q.n_elem; ++j)
            QCOMPARE(swept[j], akima.eval(q[j]));
        // Unsorted queries and a NaN take the element-wise path.
        const MireloArray mixed{x[5], NaN, x[0] - 1, x[59] + 1, x[30]};
        const MireloArray got = akima.eval(mixed);
        for (arma::uword j = 0; j < mixed.n_elem; ++j)
            QVERIFY(same(got[j], akima.eval(mixed[j]), 0));
    }
};

MIRELO_TEST(TestAkima)
#include "tst_akima.moc"
