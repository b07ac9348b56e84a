/*
 * Checks the numeric helpers behind the U-Pb scheme: denominators and ratios, ages, down-hole
 * factors, interpolation, table search, drift correction and error correlation. Small cases have
 * results worked out by hand, while long random columns compare a fast form with the plain
 * expression it stands for. Random tests set their seed first, so each run sees the same numbers.
 * Special values are planted at known rows, because NaN and infinity must come through as the
 * plain expressions give them. Columns of unequal length must throw a logic_error.
 */
#include "ascendingsearch.h"
#include "splines/parallelblocks.h"
#include "testregistry.h"
#include "upbfixture.h"
#include "upbmath.h"
#include "vectormath.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The scheme's arithmetic on plain columns.
class TestUPbMath : public QObject
{
    Q_OBJECT

    // Two points: U238 3000000 and 1000000, U235 20000 and 7256.
    static const arma::vec &ratesOf(const QString &key)
    {
        // The columns are static because the function returns references, which must stay valid
        // after it returns.
        static const arma::vec u238{3000000.0, 1000000.0};
        static const arma::vec u235{20000.0, 7256.0};
        static const arma::vec th232{5.0, 6.0};
        if (key == QLatin1String("U238"))
            return u238;
        if (key == QLatin1String("U235"))
            return u235;
        if (key == QLatin1String("Th232"))
            return th232;
        // A key other than the three above throws, so a helper that asks for an unexpected column
        // fails its test.
        throw std::runtime_error("[DataManager::timeSeries] no matches for _CPS");
    }

    // Equal element by element, NaN where the other is NaN.
    static bool same(const arma::vec &a, const arma::vec &b)
    {
        if (a.n_elem != b.n_elem)
            return false;
        // The comparison has no tolerance. NaN needs its own test because it is unequal to itself,
        // while zeros of either sign count as equal.
        for (arma::uword i = 0; i < a.n_elem; ++i)
            if (!(a[i] == b[i]) && !(std::isnan(a[i]) && std::isnan(b[i])))
                return false;
        return true;
    }

private Q_SLOTS:
    void denominators_data()
    {
        const double u = upbt::kU;
        QTest::addColumn<QString>("den");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<arma::vec>("expected");
        // Th232 is divided by its own column, even under a mode that names 235.
        QTest::newRow("Th232") << "Th232"
                               << "235 only" << arma::vec{5.0, 6.0};
        QTest::newRow("235 only, U238") << "U238"
                                        << "235 only" << arma::vec{20000.0 * u, 7256.0 * u};
        QTest::newRow("235 only, U235") << "U235"
                                        << "235 only" << arma::vec{20000.0, 7256.0};
        // With the cutoff of 2000000 used in denominators(), the first point (U238 3000000) is
        // high and takes U235 times kU, while the second (1000000) keeps its measured U238.
        QTest::newRow("235 when 238 high, U238") << "U238"
                                                 << "235 when 238 high" << arma::vec{20000.0 * u, 1000000.0};
        // The same choice expressed as U235: the high point takes the measured 20000, the low one
        // takes 1000000 / kU.
        QTest::newRow("235 when 238 high, U235") << "U235"
                                                 << "235 when 238 high" << arma::vec{20000.0, 1000000.0 / u};
        QTest::newRow("238 when 235 low, U238") << "U238"
                                                << "238 when 235 low" << arma::vec{3000000.0, 1000000.0};
        QTest::newRow("235 and 238, U235") << "U235"
                                           << "235 and 238" << arma::vec{20000.0, 7256.0};
        // The default rule derives U235 from U238 by dividing by kU, so the measured U235 column
        // has no part in the result.
        QTest::newRow("default, U235") << "U235"
                                       << "U238" << arma::vec{3000000.0 / u, 1000000.0 / u};
        QTest::newRow("default, U238") << "U238"
                                       << "U238" << arma::vec{3000000.0, 1000000.0};
        // Modes are matched with regard to case, so "235 Only" is not "235 only" and U238 is used
        // as measured.
        QTest::newRow("case differs: default rule") << "U238"
                                                    << "235 Only" << arma::vec{3000000.0, 1000000.0};
    }

    void denominators()
    {
        QFETCH(QString, den);
        QFETCH(QString, mode);
        QFETCH(arma::vec, expected);
        // The cutoff lies between the two U238 rates, so each row of the table covers a point
        // above it and one below it.
        const arma::vec d = upb::denominator(den, mode, 2000000.0, upbt::kU, &TestUPbMath::ratesOf);
        QVERIFY2(arma::approx_equal(d, expected, "reldiff", 1e-14), qPrintable(QString::number(d[1], 'g', 17)));
        // The raw ratio over the same rule, without the denominator column, to the last bit.
        const arma::vec numerator{165000.0, 0.5};
        const arma::vec ratio = upb::rawRatio(numerator, den, mode, 2000000.0, upbt::kU, &TestUPbMath::ratesOf);
        QVERIFY(same(ratio, numerator / d));
        // A numerator with one element against rates with two must be refused, whatever the mode.
        QVERIFY_EXCEPTION_THROWN(upb::rawRatio(arma::vec{1.0}, den, mode, 2000000.0, upbt::kU, &TestUPbMath::ratesOf),
                                 std::logic_error);
    }

    void ages()
    {
        // The age is ln(ratio + 1) over the decay constant. Ratio 0 gives 0, -1 gives ln 0 and so
        // minus infinity, and -2 gives NaN. For 0.1678039275 the logarithm is about 0.155125,
        // which at 1.55125e-10 per year makes 1000 million years.
        const arma::vec a = upb::ageOf(arma::vec{0.0, -1.0, -2.0, 0.1678039275}, upbt::kL238);
        QCOMPARE(a[0], 0.0);
        QVERIFY(std::isinf(a[1]) && a[1] < 0);
        QVERIFY(std::isnan(a[2]));
        QVERIFY(std::fabs(a[3] - 1000.0) <= 1e-9 * 1000.0);
    }

    // The stretch forms of log and exp against std::log and std::exp: ordinary values within a few units
    // in the last place, the special ones (NaN, infinities, zero, overflow) the same, at every length
    // (whole groups of four and the rest) and in place.
    void stretchLogAndExp()
    {
        arma::arma_rng::set_seed(11);
        // For log(x + 1), -1 gives minus infinity and -2 gives NaN. For exp(-0.08 x), infinity
        // gives 0 and minus infinity gives infinity.
        const std::vector<double> special{arma::datum::nan,
                                          arma::datum::inf,
                                          -arma::datum::inf,
                                          -1.0,
                                          -2.0,
                                          0.0,
                                          -0.0,
                                          4.9e-324,
                                          1e308,
                                          -800.0,
                                          720.0};
        // NaN must meet NaN, and infinities and zero must match exactly, since a relative
        // tolerance means nothing there. Other values may differ by four epsilons of the expected
        // one.
        const auto agree = [](double got, double want) {
            if (std::isnan(want))
                return bool(std::isnan(got));
            if (!std::isfinite(want) || want == 0.0)
                return got == want;
            return std::fabs(got - want) <= 4 * std::numeric_limits<double>::epsilon() * std::fabs(want);
        };
        // The lengths cover an empty column, less than one group of four (1 and 3), exactly one
        // group (4), one group and a rest (5), and 250 groups and a rest (1001).
        for (const arma::uword n :
             {arma::uword(0), arma::uword(1), arma::uword(3), arma::uword(4), arma::uword(5), arma::uword(1001)}) {
            // The values lie between -1 and 59, so x + 1 is not negative before the special values
            // are planted.
            arma::vec x = arma::randu<arma::vec>(n) * 60.0 - 1.0;
            // Steps of 7 modulo n put the special values at distinct rows and in different places
            // within a group of four. For n = 5 the rows are 0, 2, 4, 1 and 3, so only the first
            // five special values are used.
            for (arma::uword i = 0; i < n && i < special.size(); ++i)
                x[(i * 7) % n] = special[i];
            arma::vec logs(n), exps(n), inPlace = x;
            upb::vectormath::logOf(x.memptr(), 1.0, logs.memptr(), n);
            upb::vectormath::expOf(x.memptr(), -0.08, exps.memptr(), n);
            // Source and destination are the same memory here, so a group must be read before it
            // is overwritten.
            upb::vectormath::logOf(inPlace.memptr(), 1.0, inPlace.memptr(), n);
            for (arma::uword i = 0; i < n; ++i) {
                QVERIFY2(agree(logs[i], std::log(x[i] + 1.0)), qPrintable(QString::number(x[i], 'g', 17)));
                QVERIFY2(agree(exps[i], std::exp(x[i] * -0.08)), qPrintable(QString::number(x[i], 'g', 17)));
                // The bytes are compared because a NaN result would fail an ordinary comparison
                // with itself.
                QVERIFY(std::memcmp(&inPlace[i], &logs[i], sizeof(double)) == 0);
            }
        }
    }

    // F recomputed from param1..param5 for every analytic model, normalised at its constant term.
    void analyticFactors_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<arma::vec>("p");
        // Linear holds the slope first and the constant second, whereas the other models start
        // with the constant. Entries a model does not use are set to 1.
        QTest::newRow("Linear") << 0 << arma::vec{0.002, 0.17, 1, 1, 1};
        QTest::newRow("Exponential") << 1 << arma::vec{0.17, 0.0255, 0.08, 1, 1};
        QTest::newRow("ExponentialWithLinear") << 2 << arma::vec{0.17, 0.0003, 0.0255, 0.08, 1};
        QTest::newRow("DoubleExponential") << 3 << arma::vec{0.17, 0.0255, 0.08, 0.01, 0.5};
        // With no exponential part the factor is 0.17 / 0.17 = 1 at each time.
        QTest::newRow("Exponential, p2 = 0") << 1 << arma::vec{0.17, 0.0, 0.08, 1, 1};
    }

    void analyticFactors()
    {
        QFETCH(int, model);
        QFETCH(arma::vec, p);
        const arma::vec x = arma::regspace(0.0, 0.5, 30.0);
        arma::vec f(x.n_elem);
        for (arma::uword i = 0; i < x.n_elem; ++i) {
            const double xi = x[i];
            double model_ = 0.0;
            // Each case divides by the constant term. For the linear row at x = 10 this gives
            // (0.02 + 0.17) / 0.17, about 1.118.
            switch (model) {
            case 0:
                model_ = p[0] * xi + p[1];
                f[i] = model_ / p[1];
                break;
            case 1:
                f[i] = (p[0] + p[1] * std::exp(-p[2] * xi)) / p[0];
                break;
            case 2:
                f[i] = (p[0] + p[1] * xi + p[2] * std::exp(-p[3] * xi)) / p[0];
                break;
            default:
                f[i] = (p[0] + p[1] * std::exp(-p[2] * xi) + p[3] * std::exp(-p[4] * xi)) / p[0];
            }
        }
        const double params[5] = {p[0], p[1], p[2], p[3], p[4]};
        const arma::vec got = upb::analyticFactor(model, params, x);
        QVERIFY(arma::approx_equal(got, f, "reldiff", 1e-13));
        // At time 0 the linear factor is exactly 1, but the exponential ones keep their
        // amplitudes: 1 + 0.0255 / 0.17 = 1.15 for model 1. The factor is therefore relative to
        // the constant term, not to the start of the spot.
        QVERIFY(std::fabs(upb::analyticFactor(model, params, arma::vec{0.0})[0] - (model == 0 ? 1.0 : f[0])) < 1e-15);
    }

    // A curve on 2..20 s: inside, its interpolation; before and after it, its end values (not 1).
    void curveFactorOutsideTakesTheEnds()
    {
        const arma::vec t = arma::regspace(0.0, 1.0, 25.0);
        arma::vec y = 0.17 * (1.0 + 0.15 * arma::exp(-0.08 * t));
        // Blanking the first two and the last five of the 26 points leaves finite values from 2 to
        // 20 s, so the curve's ends must be found from the data and not from the time column.
        y.head(2).fill(arma::datum::nan);
        y.tail(5).fill(arma::datum::nan);
        // The times lie before the curve, on its first point, halfway between two points, on its
        // last point and after it.
        const arma::vec bs{0.0, 2.0, 2.5, 20.0, 25.0};
        const arma::vec f = upb::curveFactor(t, y, bs);
        QCOMPARE(f[0], y[2]);
        QCOMPARE(f[1], y[2]);
        QVERIFY(std::fabs(f[2] - 0.5 * (y[2] + y[3])) < 1e-15);
        QCOMPARE(f[3], y[20]);
        QCOMPARE(f[4], y[20]);
        // A ratio divided by it stays on one scale across the whole spot.
        const arma::vec ratio = 0.17 * (1.0 + 0.15 * arma::exp(-0.08 * arma::clamp(bs, 2.0, 20.0)));
        // The ratio is built with its times held to 2..20, just as the factor is. The tolerance
        // leaves room for the straight line between curve points at 2.5 s.
        QVERIFY(arma::approx_equal(ratio / f, arma::vec(5, arma::fill::ones), "absdiff", 1e-3));
        // A curve without one finite value has no end to hold, so it throws.
        QVERIFY_EXCEPTION_THROWN(upb::curveFactor(t, arma::vec(t.n_elem, arma::fill::value(arma::datum::nan)), bs),
                                 std::runtime_error);
    }

    void interpolationTakesUnsortedPoints()
    {
        const arma::vec t{1, 2, 4};
        const arma::vec y{10, 20, 40};
        // The query times are out of order, while the table is ascending. Time 3 lies halfway from
        // 20 to 40 and gives 30. The end points 1 and 4 are still inside, but 0.5 and 5 give NaN,
        // unlike curveFactor(), which holds the ends.
        const arma::vec got = upb::interpolate(t, y, arma::vec{3, 1, 0.5, 4, 2.5, 5});
        QCOMPARE(got[0], 30.0);
        QCOMPARE(got[1], 10.0);
        QVERIFY(std::isnan(got[2]));
        QCOMPARE(got[3], 40.0);
        QCOMPARE(got[4], 25.0);
        QVERIFY(std::isnan(got[5]));
    }

    // The block-wise helpers give what the plain expressions give, bit for bit, across many blocks.
    void elementwiseHelpersOverLongColumns()
    {
        arma::arma_rng::set_seed(7);
        // The odd length leaves a remainder for any even block size, and the zero planted in the
        // last row checks that the remainder is handled.
        const arma::uword n = 300001;
        arma::vec a = arma::randu<arma::vec>(n) * 1e6;
        const arma::vec b = arma::randu<arma::vec>(n) + 0.5;
        a[5] = arma::datum::nan;
        a[n - 1] = 0.0;
        QVERIFY(same(upb::quotient(a, b), a / b));
        // The scale is applied to the numerator before the division. Multiplying by 0.37 / b could
        // round differently and would break the exact comparison.
        const arma::vec scaled = upb::quotient(a, b, 0.37);
        QVERIFY(same(scaled, (a * 0.37) / b));
        QVERIFY(std::isnan(scaled[5]));
        QVERIFY(same(upb::reciprocal(b), 1.0 / b));
        QVERIFY_EXCEPTION_THROWN(upb::quotient(a, arma::vec{1.0}), std::logic_error);

        const arma::vec t = arma::regspace(0.0, 0.5, 100.0);
        const arma::vec y = arma::square(t);
        // The queries run from -10 to 110 over a table of 0 to 100, so some fall outside and must
        // give NaN in both results.
        arma::vec x = arma::randu<arma::vec>(n) * 120.0 - 10.0;
        x[3] = arma::datum::nan;
        arma::vec zeroed = x;
        // interpolateScaled() reads a NaN query as 0. Row 3 therefore takes the table's value at
        // 0, which is 0, and not NaN.
        zeroed.replace(arma::datum::nan, 0.0);
        const arma::vec plain = upb::interpolate(t, y, zeroed) * 1e-6;
        const arma::vec got = upb::interpolateScaled(t, y, x, 1e-6);
        QVERIFY(same(got, plain));
        QCOMPARE(got[3], 0.0);
    }

    // The bucketed search gives std::upper_bound's index for queries at, beside, between and outside the
    // entries of ascending tables (the 207/206 table, repeats, two entries) and of tables it searches whole.
    void ascendingSearchGivesTheUpperBound_data()
    {
        const double nan = arma::datum::nan;
        QTest::addColumn<arma::vec>("table");
        // The scheme is made just for its table. The row stores its own copy, because the scheme
        // is gone when this function returns.
        UPbGeochronology scheme;
        QTest::newRow("207/206 ratio table") << arma::vec(scheme.ratio76Table());
        // For a repeated value the index lies past its last copy: 2 gives 5 in this table.
        QTest::newRow("repeats") << arma::vec{1, 1, 2, 2, 2, 3, 5, 5, 5, 9};
        QTest::newRow("uneven") << arma::vec(arma::exp(arma::regspace(0.0, 0.01, 30.0)));
        QTest::newRow("two entries") << arma::vec{-1.0, 4.0};
        // A single entry, like entries that are all equal, spans a range of zero width, which
        // cannot be divided into buckets.
        QTest::newRow("one entry") << arma::vec{2.0};
        QTest::newRow("all equal") << arma::vec{3.0, 3.0, 3.0};
        QTest::newRow("not ascending") << arma::vec{1, 3, 2, 4, 6};
        QTest::newRow("not finite") << arma::vec{1, 2, nan, 4};
    }
    void ascendingSearchGivesTheUpperBound()
    {
        QFETCH(arma::vec, table);
        const double *begin = table.memptr();
        const double *end = begin + table.n_elem;
        const double inf = arma::datum::inf;
        // No entry is greater than NaN or infinity, so both give the table's length. Minus
        // infinity gives 0 in an ascending table.
        std::vector<double> queries{arma::datum::nan, inf, -inf};
        for (arma::uword i = 0; i < table.n_elem; ++i) {
            // The nearest doubles on either side of each entry would show a bucket edge that is
            // wrong by a single rounding.
            queries.insert(queries.end(), {table[i], std::nextafter(table[i], -inf), std::nextafter(table[i], inf)});
            if (i + 1 < table.n_elem)
                queries.push_back((table[i] + table[i + 1]) / 2);
        }
        arma::arma_rng::set_seed(11);
        // The added 1 keeps the span above zero when all entries are equal. For the table -1, 4
        // the span is 6 and the random queries run from -1.6 to 5.6.
        const double low = table.min(), span = table.max() - low + 1.0;
        const arma::vec random = low - 0.1 * span + 1.2 * span * arma::randu<arma::vec>(20000);
        queries.insert(queries.end(), random.begin(), random.end());

        const AscendingSearch search(begin, table.n_elem);
        for (const double x : queries) {
            const std::size_t expected = std::size_t(std::upper_bound(begin, end, x) - begin);
            if (search.upperBound(x) != expected)
                QFAIL(qPrintable(QStringLiteral("query %1: %2, expected %3")
                                     .arg(x, 0, 'g', 17)
                                     .arg(search.upperBound(x))
                                     .arg(expected)));
        }
    }

    // The one-pass ratio-and-age helpers give the separate passes' values bit for bit, and the bounds a
    // scan of each finished column gives, across many blocks with NaN, infinite and negative values.
    void onePassRatiosAndAges()
    {
        arma::arma_rng::set_seed(5);
        const arma::uword n = 300001;
        arma::vec raw = arma::randu<arma::vec>(n) * 0.3;
        const arma::vec bs = arma::randu<arma::vec>(n) * 40.0;
        const arma::vec spline = arma::randu<arma::vec>(n) + 0.5;
        raw[7] = arma::datum::nan;
        raw[70000] = -2.0; // log of a negative number: NaN
        raw[n - 1] = arma::datum::inf;
        const auto check = [&](const upb::RatioAndAge &got, const arma::vec &ratio, double lambda) {
            QVERIFY(same(got.ratio.values, ratio));
            QVERIFY(same(got.age.values, upb::ageOf(ratio, lambda)));
            for (const upb::Scanned *scanned : {&got.ratio, &got.age}) {
                // The expected bounds come from a separate scan of the finished column. The count
                // must be n, so rows with NaN are counted too.
                const ColumnBounds expected = parallelblocks::dataBounds(scanned->values);
                QCOMPARE(scanned->bounds.count(), quint64(n));
                QCOMPARE(scanned->bounds.min(), expected.min());
                QCOMPARE(scanned->bounds.max(), expected.max());
            }
        };
        const double p[5] = {0.17, 0.025, 0.08, 0.01, 0.3};
        // Both sides use the same model number, so this shows that the two paths agree. The
        // formulas themselves are checked in analyticFactors() for models 0 to 3.
        for (int model = 0; model <= 4; ++model)
            check(upb::correctedAndAge(raw, model, p, bs, 1.55125e-10),
                  upb::quotient(raw, upb::analyticFactor(model, p, bs)), 1.55125e-10);
        check(upb::driftCorrectedAndAge(0.17, spline, raw, 9.8485e-10), upb::driftCorrected(0.17, spline, raw),
              9.8485e-10);
        // The return type is spelled out because a lambda would otherwise return a copy of the
        // column and not a reference. Each key gets the same column.
        const auto counts = [&](const QString &) -> const arma::vec & { return spline; };
        check(upb::rawRatioAndAge(raw, QStringLiteral("U238"), QStringLiteral("U238"), 0.0, upbt::kU, counts,
                                  1.55125e-10),
              upb::rawRatio(raw, QStringLiteral("U238"), QStringLiteral("U238"), 0.0, upbt::kU, counts), 1.55125e-10);
        // Ages read off the 207/206 table, with ratios inside and outside it.
        UPbGeochronology scheme;
        const arma::vec &t = scheme.ratio76Table(), &y = scheme.ageTable();
        // Multiplying by the spline here and dividing by it in the next step gives back about 3
        // times raw, so the ordinary ratios spread from 0 to 0.9.
        const arma::vec pb207 = raw % spline * 3.0;
        const arma::vec ratio76 = upb::quotient(pb207, spline);
        const upb::RatioAndAge made = upb::quotientAndTableAge(pb207, spline, t, y, 1e-6);
        QVERIFY(same(made.ratio.values, ratio76));
        QVERIFY(same(made.age.values, upb::interpolateScaled(t, y, ratio76, 1e-6)));
        const arma::vec final76 = upb::driftCorrected(0.07, spline, ratio76);
        const upb::RatioAndAge drifted = upb::driftCorrectedAndTableAge(0.07, spline, ratio76, t, y, 1e-6);
        QVERIFY(same(drifted.ratio.values, final76));
        QVERIFY(same(drifted.age.values, upb::interpolateScaled(t, y, final76, 1e-6)));
        QCOMPARE(drifted.age.bounds.max(), parallelblocks::dataBounds(drifted.age.values).max());
        // Ratios outside the table have NaN as their age, and a finite minimum shows that the
        // bounds pass over them.
        QVERIFY(arma::is_finite(drifted.age.bounds.min()));
        QVERIFY_EXCEPTION_THROWN(upb::correctedAndAge(raw, 1, p, arma::vec{1.0}, 1.0), std::logic_error);
        QVERIFY_EXCEPTION_THROWN(upb::driftCorrectedAndAge(1.0, arma::vec{1.0}, raw, 1.0), std::logic_error);
    }

    void driftCorrection()
    {
        // Each ratio is multiplied by the reference value and divided by the spline: 4 * 2 / 4 = 2
        // and 3 * 2 / 1 = 6.
        const arma::vec got = upb::driftCorrected(2.0, arma::vec{4.0, 1.0}, arma::vec{4.0, 3.0});
        QCOMPARE(got[0], 2.0);
        QCOMPARE(got[1], 6.0);
        QVERIFY_EXCEPTION_THROWN(upb::driftCorrected(1.0, arma::vec{1.0}, arma::vec{1.0, 2.0}), std::logic_error);
    }

    void errorCorrelations_data()
    {
        const double nan = arma::datum::nan;
        QTest::addColumn<arma::vec>("x");
        QTest::addColumn<arma::vec>("y");
        QTest::addColumn<double>("rho");
        QTest::addColumn<int>("pairs");
        QTest::newRow("proportional") << arma::vec{1, 2, 3, 4} << arma::vec{2, 4, 6, 8} << 1.0 << 4;
        QTest::newRow("c - x") << arma::vec{1, 2, 3, 4} << arma::vec{9, 8, 7, 6} << -1.0 << 4;
        // A pair is dropped when either side is NaN. Rows 1 and 2 go, and (1, 2), (4, 8) and (5,
        // 10) remain on one line.
        QTest::newRow("NaN apart") << arma::vec{1, nan, 3, 4, 5} << arma::vec{2, 4, nan, 8, 10} << 1.0 << 3;
        // Means 2.75; sums 7.75, 8.75 and 8.75.
        QTest::newRow("NaN last") << arma::vec{1, 2, 3, 5, nan} << arma::vec{1, 3, 2, 5, 4} << 7.75 / 8.75 << 4;
        // A single pair has no spread, so the correlation is NaN although the pair is still
        // counted.
        QTest::newRow("one pair") << arma::vec{1, nan} << arma::vec{2, 3} << nan << 1;
        QTest::newRow("none") << arma::vec{nan, 1} << arma::vec{2, nan} << nan << 0;
    }

    void errorCorrelations()
    {
        QFETCH(arma::vec, x);
        QFETCH(arma::vec, y);
        QFETCH(double, rho);
        QFETCH(int, pairs);
        // The start value 99 matches no expected count, so the check also shows that the count is
        // written when no pair is left.
        arma::uword kept = 99;
        const double got = upb::errorCorrelation(x, y, &kept);
        QCOMPARE(int(kept), pairs);
        if (std::isnan(rho))
            QVERIFY(std::isnan(got));
        else
            QVERIFY(std::fabs(got - rho) < 1e-12);
    }
};

MIRELO_TEST(TestUPbMath)
#include "tst_upbmath.moc"
