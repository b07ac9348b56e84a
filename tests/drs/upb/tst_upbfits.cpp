/*
 * Compares the down-hole fit functions, the automatic fit of a record and the fast rate search
 * with values computed independently. The model tests check parameters, names, text and evaluation
 * through the common base class. The record tests store a record in a scheme, call autoDownholeFit
 * and read the changed record back from downholeMap, in that order. The rate search is held
 * against a dense least-squares solve over a grid of rates, including rates where no solution
 * should exist.
 */
#include "doubleexponentialfitfunction.h"
#include "exponentialfitfunction.h"
#include "exponentialwithlinearfitfunction.h"
#include "linearfitfunction.h"
#include "ratesearch.h"
#include "testregistry.h"
#include "upbfixture.h"

#include <QtTest>

#include <cmath>
#include <memory>
#include <random>

namespace tst_upbfits {

// The residual sum of squares of the dense least-squares solve of y on the model's columns at the
// given rates; infinity where the solve refuses the system.
double denseRss(int model, const arma::vec &x, const arma::vec &y, double k1, double k2)
{
    // Model 1 has the columns 1 and e^(-k1 x), model 2 adds x, and model 3 adds e^(-k2 x) instead,
    // so k2 has no effect on the first two. Both arms are converted to arma::mat because the
    // conditional needs a single type.
    const arma::vec one(x.n_elem, arma::fill::ones);
    arma::mat a = model == 2 ? arma::mat(arma::join_rows(one, x, arma::exp(-k1 * x)))
                             : arma::mat(arma::join_rows(one, arma::exp(-k1 * x)));
    if (model == 3)
        a = arma::join_rows(a, arma::exp(-k2 * x));
    arma::vec c;
    // Without no_approx Armadillo would answer a singular system with an approximate solution, and
    // the refusals to be compared would disappear.
    if (!arma::solve(c, a, y, arma::solve_opts::no_approx))
        return arma::datum::inf;
    const double rss = arma::accu(arma::square(y - a * c));
    // Folding a NaN sum into infinity leaves callers one sign of refusal to test.
    return std::isfinite(rss) ? rss : arma::datum::inf;
}

} // namespace tst_upbfits

// The four down-hole models and the automatic fit of a record.
class TestUPbFits : public QObject
{
    Q_OBJECT

    // A record whose mean profile is the noise-free 0.17 (1 + 0.15 e^(-0.08 x)) on 1..40 s.
    static UPbGeochronology::DownholeStruct profileRecord(int fitFunction)
    {
        UPbGeochronology::DownholeStruct record;
        record.fitFunction = fitFunction;
        record.meanTime = arma::regspace(1.0, 1.0, 40.0);
        record.meanData = 0.17 * (1.0 + 0.15 * arma::exp(-0.08 * record.meanTime));
        // Distinct marker values, none of them a plausible fit, show afterwards which parameters a
        // fit wrote and which it left alone.
        record.param1 = 7;
        record.param2 = 8;
        record.param3 = 9;
        record.param4 = 10;
        record.param5 = 11;
        return record;
    }

private Q_SLOTS:
    void models_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("at2");
        // The names stand in constructor order, which the parameter vector must follow as well.
        QTest::newRow("linear") << 0 << QStringList{"m", "b"} << "NLFitFunction - LinearFitFunction"
                                << "f(x) = 2 * x + 0.5" << 4.5;
        QTest::newRow("exponential") << 1 << QStringList{"c0", "c1", "c2"} << "NLFitFunction - ExponentialFitFunction"
                                     << "f(x) = 1 + -1 * exp( -1 * x )" << 1.0 - std::exp(-2.0);
        QTest::newRow("exponential with linear")
            << 2 << QStringList{"c0", "c1", "c2", "c3"} << "NLFitFunction - ExponentialWithLinearFitFunction"
            << "f(x) = 1 + 0.5 * x +  -1 * exp( -0.25 * x )" << 1.0 + 1.0 - std::exp(-0.5);
        // The text rounds to six significant digits, so 1.234567 prints as 1.23457, while
        // evaluation must use the full value.
        QTest::newRow("double exponential")
            << 3 << QStringList{"c0", "c1", "c2", "c3", "c4"} << "NLFitFunction - DoubleExponentialFitFunction"
            << "f(x) = 0.17 + 0.0255 * exp( -0.08 * x ) +  0.001 * exp( -1.23457 * x )"
            << 0.17 + 0.0255 * std::exp(-0.16) + 0.001 * std::exp(-1.234567 * 2);
    }

    void models()
    {
        QFETCH(int, which);
        QFETCH(QStringList, names);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(double, at2);
        // Held by the base class so that one set of checks serves all four models.
        std::unique_ptr<NLFitFunction> f;
        std::vector<double> initial;
        switch (which) {
        case 0:
            initial = {2, 0.5};
            f = std::make_unique<LinearFitFunction>(2, 0.5);
            break;
        case 1:
            initial = {1, -1, 1};
            f = std::make_unique<ExponentialFitFunction>(1, -1, 1);
            break;
        case 2:
            initial = {1, 0.5, -1, 0.25};
            f = std::make_unique<ExponentialWithLinearFitFunction>(1, 0.5, -1, 0.25);
            break;
        default:
            initial = {0.17, 0.0255, 0.08, 0.001, 1.234567};
            f = std::make_unique<DoubleExponentialFitFunction>(0.17, 0.0255, 0.08, 0.001, 1.234567);
        }
        QCOMPARE(f->paramCount(), names.size());
        QCOMPARE(f->paramVector(), initial);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(f->param(names.at(i)), initial[size_t(i)]);
        QCOMPARE(f->typeAsString(), name);
        QCOMPARE(f->toString(), text);
        // At x = 2 the line gives 2 * 2 + 0.5 = 4.5, and the exponential 1 - e^(-2) = 0.8647.
        QVERIFY(std::fabs(f->evaluateAt(2.0) - at2) < 1e-15);
        const arma::vec v = f->evaluate(arma::vec{0.0, 2.0, 7.5});
        QVERIFY(std::fabs(v[1] - at2) < 1e-15);
        // Evaluating a vector must give the same values as evaluating its points one at a time.
        QCOMPARE(v[2], f->evaluateAt(7.5));
        // Through the name table into the parameter array.
        f->setParam(names.last(), 0.5);
        QCOMPARE(f->paramPointer()[names.size() - 1], 0.5);
    }

    void exponentialEdges()
    {
        ExponentialFitFunction f(1, -1, 1);
        // At x = 0 the terms 1 and -1 cancel exactly. At x = 50 the remaining e^(-50) is about
        // 2e-22, below double precision beside 1.
        QCOMPARE(f.evaluateAt(0.0), 0.0);
        QVERIFY(std::fabs(f.evaluateAt(50.0) - 1.0) < 1e-15);
        QCOMPARE(f.param(QStringLiteral("c1")), -1.0);
        f.setParam(QStringLiteral("c2"), 0.5);
        QCOMPARE(f.paramVector()[2], 0.5);
    }

    void exponentialFitOfANoiseFreeProfile()
    {
        UPbGeochronology scheme;
        scheme.setDownholeRecord(UPbGeochronology::Pb206_U238, profileRecord(UPbGeochronology::Exponential));
        scheme.autoDownholeFit(UPbGeochronology::Pb206_U238);
        const auto r = scheme.downholeMap()[UPbGeochronology::Pb206_U238];
        const QString params = QStringLiteral("%1 %2 %3").arg(r.param1).arg(r.param2).arg(r.param3);
        QVERIFY2(std::fabs(r.param1 / 0.17 - 1.0) < 0.01, qPrintable(params));
        // param2 is the absolute amplitude, 0.17 * 0.15 = 0.0255, so dividing by param1 recovers
        // the 0.15 of the profile.
        QVERIFY2(std::fabs(r.param2 / r.param1 / 0.15 - 1.0) < 0.01, qPrintable(QString::number(r.param2)));
        QVERIFY2(std::fabs(r.param3 / 0.08 - 1.0) < 0.01, qPrintable(QString::number(r.param3)));
        // The exponential uses three parameters, so the fourth must keep its marker.
        QCOMPARE(r.param4, 10.0);
        QVERIFY(arma::approx_equal(r.fitTime, r.meanTime, "absdiff", 0.0));
        QVERIFY(arma::approx_equal(r.fitData, r.meanData, "reldiff", 1e-3));
    }

    void curveModels_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<double>("param1");
        QTest::newRow("None leaves the parameters") << int(UPbGeochronology::None) << 7.0;
        QTest::newRow("RunningMedian: its window") << int(UPbGeochronology::RunningMedian) << 3.0;
    }

    void curveModels()
    {
        QFETCH(int, model);
        QFETCH(double, param1);
        UPbGeochronology scheme;
        UPbGeochronology::DownholeStruct record = profileRecord(model);
        // One missing bin: the curve must still cover every bin, and the mean used by None must
        // skip the gap.
        record.meanData[5] = arma::datum::nan;
        scheme.setDownholeRecord(UPbGeochronology::Pb206_U238, record);
        scheme.autoDownholeFit(UPbGeochronology::Pb206_U238);
        const auto r = scheme.downholeMap()[UPbGeochronology::Pb206_U238];
        QCOMPARE(r.param1, param1);
        QCOMPARE(r.param2, 8.0);
        QCOMPARE(r.fitData.n_elem, record.meanTime.n_elem);
        if (model == UPbGeochronology::None) {
            const arma::vec finite = record.meanData.elem(arma::find_finite(record.meanData));
            // None fits a flat curve at the mean of the finite bins.
            QVERIFY(arma::approx_equal(r.fitData, arma::vec(r.fitData.n_elem, arma::fill::value(arma::mean(finite))),
                                       "reldiff", 1e-12));
        }
    }

    // Trims of 1 s on a profile 0..25 with bins 2..20: the window is 1..24 and the bins 2..20 are fitted.
    void trimsSelectTheFittedBins()
    {
        UPbGeochronology scheme;
        UPbGeochronology::DownholeStruct record;
        record.fitFunction = UPbGeochronology::None;
        record.startTrim = 1;
        record.endTrim = 1;
        record.meanTime = arma::regspace(0.0, 1.0, 25.0);
        // Bins without data stay NaN; only 2..20 and the outlier at time 0 hold values.
        record.meanData = arma::vec(26, arma::fill::value(arma::datum::nan));
        record.meanData.subvec(2, 20) = arma::regspace(2.0, 1.0, 20.0);
        record.meanData[0] = 1000; // outside the window
        scheme.setDownholeRecord(UPbGeochronology::Pb207_U235, record);
        scheme.autoDownholeFit(UPbGeochronology::Pb207_U235);
        // The mean of 2..20 is 209 / 19 = 11. If the trimmed bin at time 0 were let in, it would
        // be 1209 / 20 = 60.45.
        QCOMPARE(scheme.downholeMap()[UPbGeochronology::Pb207_U235].fitData[0], 11.0);
    }

    // Over the whole range of rates an automatic fit searches, the rate search gives the dense solve's
    // residual sums and refuses what it refuses (columns that vanish on the profile, or nearly equal
    // rates).
    void rateSearchMatchesTheDenseSolve_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("flat");
        for (int model : {1, 2, 3})
            for (bool flat : {false, true})
                QTest::addRow("model %d, %s", model, flat ? "flat profile" : "falling and rising") << model << flat;
    }

    void rateSearchMatchesTheDenseSolve()
    {
        QFETCH(int, model);
        QFETCH(bool, flat);
        // 1001 points over 50 s. The late start matters: at 6 s a rate of 100 gives e^(-600), a
        // column that vanishes beside the constant one.
        const arma::vec x = arma::regspace(6.0, 0.05, 56.0);
        arma::vec y = flat ? arma::vec(x.n_elem, arma::fill::value(0.05))
                           : arma::vec(0.17 * (1 + 0.15 * arma::exp(-0.08 * x)) + 2e-4 * x);
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, 1e-4);
        for (double &v : y)
            v += noise(random);
        // The scatter about the mean sets the scale for the allowed difference, so the flat and
        // the curved profile are judged alike.
        const double total = arma::accu(arma::square(y - arma::mean(y)));
        upb::RateSearch search(model, x, y);
        const int grid = model == 3 ? 20 : 40;
        // From 0.1 e-folds over the whole 50 s span, 0.002 per second, to 5 e-folds in one 0.05 s
        // step, 100 per second, spaced evenly in the logarithm.
        const double lo = std::log(0.1 / 50), hi = std::log(5 / 0.05);
        std::vector<double> rates;
        for (int i = 0; i < grid; ++i)
            rates.push_back(std::exp(lo + i * (hi - lo) / (grid - 1)));
        if (model == 3)
            search.keep(rates);
        int refused = 0, compared = 0;
        // Model 3 takes each pair once, with j starting at i. The other models have a single rate,
        // so j starts at the last entry and the inner loop runs once.
        for (size_t i = 0; i < rates.size(); ++i)
            for (size_t j = model == 3 ? i : rates.size() - 1; j < rates.size(); ++j) {
                // Model 3 also takes pairs off the kept grid, as its golden-section searches do.
                const double k1 = rates[i], k2 = model == 3 && j == i ? rates[i] * 1.37 : rates[j];
                const double dense = tst_upbfits::denseRss(model, x, y, k1, k2);
                const double fast = search.rss(k1, k2);
                const QString at =
                    QStringLiteral("k1 %1 k2 %2: dense %3, search %4").arg(k1).arg(k2).arg(dense).arg(fast);
                // Refusals must coincide: a rate pair solved by one method and refused by the
                // other could steer the search to a different minimum.
                QVERIFY2(std::isinf(dense) == std::isinf(fast), qPrintable(at));
                // Two infinities would give a NaN difference, so refused pairs are counted and
                // skipped.
                if (std::isinf(dense)) {
                    ++refused;
                    continue;
                }
                QVERIFY2(std::fabs(fast - dense) <= 1e-9 * total, qPrintable(at));
                ++compared;
            }
        // Both outcomes must occur, or the grid has missed one of the behaviours under test.
        QVERIFY(refused > 0 && compared > 0);
    }

    // A fit that throws leaves the record as it was.
    void failedFitKeepsTheRecord()
    {
        UPbGeochronology scheme;
        UPbGeochronology::DownholeStruct record;
        record.param1 = 4;
        // The record has no mean profile, so there is nothing to fit. The parameter must survive
        // and no fitted curve may appear.
        scheme.setDownholeRecord(UPbGeochronology::Pb206_U238, record);
        scheme.autoDownholeFit(UPbGeochronology::Pb206_U238);
        const auto r = scheme.downholeMap()[UPbGeochronology::Pb206_U238];
        QCOMPARE(r.param1, 4.0);
        QVERIFY(r.fitData.is_empty() && r.fitTime.is_empty());
    }
};

// Q_OBJECT in a source file needs the moc output included after the class, as done below.
MIRELO_TEST(TestUPbFits)
#include "tst_upbfits.moc"
