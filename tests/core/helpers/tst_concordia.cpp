#include "helpers/concordia.h"
#include "results/result.h"
#include "testregistry.h"

#include <QtTest>

#include <boost/math/tools/minima.hpp>

#include <cmath>

using namespace MireloHelpers;

namespace {

// Jaffey et al. (1971) decay constants and the present-day uranium ratio.
const double l238 = 1.55125e-10;
const double l235 = 9.8485e-10;
const double u238u235 = 137.818;

arma::vec2 curve(double t, bool teraWasserburg)
{
    const double e238 = std::exp(l238 * t) - 1;
    const double e235 = std::exp(l235 * t) - 1;
    if (teraWasserburg)
        return {1 / e238, e235 / (u238u235 * e238)};
    return {e235, e238};
}

arma::mat22 covariance(double sx, double sy, double rho)
{
    return {{sx * sx, rho * sx * sy}, {rho * sx * sy, sy * sy}};
}

struct Analyses
{
    arma::vec x, y, sx, sy, rho;
};

// Sum of the analyses' squared Mahalanobis distances from the curve at age t.
double summedMisfit(const Analyses &a, double t, bool teraWasserburg)
{
    double sum = 0;
    for (arma::uword i = 0; i < a.x.n_elem; ++i) {
        const arma::vec2 r = arma::vec2{a.x[i], a.y[i]} - curve(t, teraWasserburg);
        sum += arma::as_scalar(r.t() * arma::inv(covariance(a.sx[i], a.sy[i], a.rho[i])) * r);
    }
    return sum;
}

Analyses scattered(bool teraWasserburg)
{
    // Four analyses near 600 Ma, displaced off the curve in both coordinates.
    Analyses a;
    const arma::vec ages{590e6, 605e6, 598e6, 612e6};
    const arma::vec dx{0.004, -0.003, 0.002, -0.001};
    const arma::vec dy{-0.002, 0.003, 0.001, 0.0};
    a.x.set_size(4);
    a.y.set_size(4);
    for (arma::uword i = 0; i < 4; ++i) {
        const arma::vec2 c = curve(ages[i], teraWasserburg);
        a.x[i] = c[0] * (1 + dx[i]);
        a.y[i] = c[1] * (1 + dy[i]);
    }
    a.sx = 0.01 * a.x;
    a.sy = 0.008 * a.y;
    a.rho = teraWasserburg ? arma::vec{-0.2, -0.4, 0.1, -0.3} : arma::vec{0.7, 0.5, 0.8, 0.6};
    return a;
}

ConcordiaAgeData concordiaAge(const Analyses &a, bool teraWasserburg, double confidence = 0.95)
{
    return calculateConcAge(a.x, a.y, a.sx, a.sy, a.rho, teraWasserburg, confidence);
}

} // namespace

class ConcordiaTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void weightedMeanIsTheInverseOfSummedInverseCovariances();
    void analysesOnTheCurveGiveTheirAge_data();
    void analysesOnTheCurveGiveTheirAge();
    void scatteredAnalysesFollowTheSummedMisfit_data();
    void scatteredAnalysesFollowTheSummedMisfit();
    void oneAnalysisProbabilities();
    void largeConcordanceMisfitZeroesProbabilities();
    void degenerateInputGivesNotANumber();
    void errorCorrelationAndDiscordia();
};

void ConcordiaTest::weightedMeanIsTheInverseOfSummedInverseCovariances()
{
    const Analyses a = scattered(false);
    arma::mat22 information(arma::fill::zeros);
    arma::vec2 weighted(arma::fill::zeros);
    for (arma::uword i = 0; i < a.x.n_elem; ++i) {
        const arma::mat22 omega = arma::inv(covariance(a.sx[i], a.sy[i], a.rho[i]));
        information += omega;
        weighted += omega * arma::vec2{a.x[i], a.y[i]};
    }
    const arma::mat22 meanCovariance = arma::inv(information);
    const arma::vec2 mean = meanCovariance * weighted;

    const CorrelatedData2D m = twoWM(a.x, a.y, a.sx, a.sy, a.rho);
    const double tol = 1e-10;
    QVERIFY(std::abs(m.x / mean[0] - 1) < tol);
    QVERIFY(std::abs(m.y / mean[1] - 1) < tol);
    QVERIFY(std::abs(m.sx / std::sqrt(meanCovariance(0, 0)) - 1) < tol);
    QVERIFY(std::abs(m.sy / std::sqrt(meanCovariance(1, 1)) - 1) < tol);
    QVERIFY(std::abs(m.cov / meanCovariance(0, 1) - 1) < tol);
    QVERIFY(std::abs(m.rho - meanCovariance(0, 1) / std::sqrt(meanCovariance(0, 0) * meanCovariance(1, 1))) < tol);
    QCOMPARE(m.spare1, 0.0);
    QCOMPARE(m.spare2, 0.0);

    const CorrelatedData2D one = twoWM({1.5}, {0.2}, {0.03}, {0.004}, {0.6});
    QVERIFY(std::abs(one.x - 1.5) < 1e-12 && std::abs(one.y - 0.2) < 1e-12);
    QVERIFY(std::abs(one.sx - 0.03) < 1e-12 && std::abs(one.sy - 0.004) < 1e-12);
    QVERIFY(std::abs(one.rho - 0.6) < 1e-12 && std::abs(one.cov - 0.6 * 0.03 * 0.004) < 1e-15);

    QVERIFY_EXCEPTION_THROWN(twoWM({1, 2}, {1}, {1, 1}, {1, 1}, {0, 0}), std::logic_error);
}

void ConcordiaTest::analysesOnTheCurveGiveTheirAge_data()
{
    QTest::addColumn<double>("age");
    QTest::addColumn<bool>("teraWasserburg");
    for (const double age : {100e6, 1000e6, 2500e6}) {
        QTest::addRow("Wetherill %g Ma", age / 1e6) << age << false;
        QTest::addRow("Tera-Wasserburg %g Ma", age / 1e6) << age << true;
    }
}

void ConcordiaTest::analysesOnTheCurveGiveTheirAge()
{
    QFETCH(double, age);
    QFETCH(bool, teraWasserburg);
    const arma::vec2 c = curve(age, teraWasserburg);
    Analyses a;
    a.x = arma::vec(3, arma::fill::value(c[0]));
    a.y = arma::vec(3, arma::fill::value(c[1]));
    a.sx = arma::vec{0.01, 0.02, 0.015} * c[0];
    a.sy = arma::vec{0.01, 0.012, 0.02} * c[1];
    a.rho = teraWasserburg ? arma::vec{-0.3, 0.0, -0.5} : arma::vec{0.8, 0.6, 0.4};

    const ConcordiaAgeData result = concordiaAge(a, teraWasserburg);
    QVERIFY2(std::abs(result.age / (age / 1e6) - 1) < 1e-5, qPrintable(QString::number(result.age, 'g', 12)));
    // The optimiser stops within 1e-6 of the age, which leaves a misfit far below 1e-6.
    QVERIFY(result.mswdConcordance >= 0 && result.mswdConcordance < 1e-6);
    QVERIFY(std::abs(result.probConcordance - 1) < 1e-3);
    QCOMPARE(result.points.size(), 3);
    QVERIFY(result.ageUncertainty > 0);
}

void ConcordiaTest::scatteredAnalysesFollowTheSummedMisfit_data()
{
    QTest::addColumn<bool>("teraWasserburg");
    QTest::newRow("Wetherill") << false;
    QTest::newRow("Tera-Wasserburg") << true;
}

void ConcordiaTest::scatteredAnalysesFollowTheSummedMisfit()
{
    QFETCH(bool, teraWasserburg);
    const Analyses a = scattered(teraWasserburg);
    const ConcordiaAgeData result = concordiaAge(a, teraWasserburg);

    // The age minimises the analyses' summed misfit (equivalently the mean's).
    const auto misfit = [&](double t) { return summedMisfit(a, t, teraWasserburg); };
    const double best = boost::math::tools::brent_find_minima(misfit, 400e6, 800e6, 40).first;
    QVERIFY2(std::abs(result.age / (best / 1e6) - 1) < 1e-5,
             qPrintable(QStringLiteral("%1 against %2").arg(result.age, 0, 'g', 12).arg(best / 1e6, 0, 'g', 12)));

    // sigma_t from the information of the mean along a finite-difference tangent of the curve.
    const double t = result.age * 1e6;
    const double h = t * 1e-6;
    const arma::vec2 tangent = (curve(t + h, teraWasserburg) - curve(t - h, teraWasserburg)) / (2 * h);
    const arma::mat22 omega = arma::inv(covariance(result.mean.sx, result.mean.sy, result.mean.rho));
    const double sigma = std::sqrt(1 / arma::as_scalar(tangent.t() * omega * tangent));
    QVERIFY(std::abs(result.ageUncertainty / (1.959964 * sigma / 1e6) - 1) < 1e-5);
    const ConcordiaAgeData twoSigma = concordiaAge(a, teraWasserburg, 0.6826894921370859);
    QVERIFY(std::abs(twoSigma.ageUncertainty / (sigma / 1e6) - 1) < 1e-5);

    // MSWDs measured from the concordia point.
    const double se = summedMisfit(a, t, teraWasserburg);
    Analyses mean;
    mean.x = {result.mean.x};
    mean.y = {result.mean.y};
    mean.sx = {result.mean.sx};
    mean.sy = {result.mean.sy};
    mean.rho = {result.mean.rho};
    const double sc = summedMisfit(mean, t, teraWasserburg);
    QVERIFY(std::abs(result.mswdEquivalence / (se / 7) - 1) < 1e-8);
    QVERIFY(std::abs(result.mswdConcordance / sc - 1) < 1e-8);
    QVERIFY(std::abs(result.mswdCombined / ((se + sc) / 8) - 1) < 1e-8);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(result.points.at(i).x, a.x[i]);
        QCOMPARE(result.points.at(i).rho, a.rho[i]);
        QVERIFY(std::abs(result.points.at(i).cov - a.rho[i] * a.sx[i] * a.sy[i]) <= 1e-15 * std::abs(a.x[i]));
    }
    QVERIFY(result.probEquivalence > 0 && result.probEquivalence < 1);
}

void ConcordiaTest::oneAnalysisProbabilities()
{
    const arma::vec2 c = curve(800e6, false);
    const Analyses a{{c[0] * 1.03}, {c[1] * 0.99}, {0.01 * c[0]}, {0.01 * c[1]}, {0.5}};
    const ConcordiaAgeData result = concordiaAge(a, false);
    const double s = summedMisfit(a, result.age * 1e6, false);
    QVERIFY(s > 1 && s < 100);
    QVERIFY(std::abs(result.mswdEquivalence / s - 1) < 1e-8);
    QVERIFY(std::abs(result.mswdCombined / s - 1) < 1e-8);
    QVERIFY(std::abs(result.probEquivalence - std::erfc(std::sqrt(s / 2))) < 1e-10);
    QVERIFY(std::abs(result.probConcordance - std::erfc(std::sqrt(s / 2))) < 1e-10);
    QVERIFY(std::abs(result.probCombined - std::exp(-s)) < 1e-10);
}

void ConcordiaTest::largeConcordanceMisfitZeroesProbabilities()
{
    const arma::vec2 c = curve(800e6, false);
    const Analyses a{{c[0] * 1.5, c[0] * 1.49},
                     {c[1], c[1]},
                     {0.001 * c[0], 0.001 * c[0]},
                     {0.001 * c[1], 0.001 * c[1]},
                     {0.9, 0.9}};
    const ConcordiaAgeData result = concordiaAge(a, false);
    QVERIFY(result.mswdConcordance > 1000);
    QVERIFY(std::isfinite(result.mswdEquivalence) && std::isfinite(result.mswdCombined));
    QCOMPARE(result.probEquivalence, 0.0);
    QCOMPARE(result.probConcordance, 0.0);
    QCOMPARE(result.probCombined, 0.0);
}

void ConcordiaTest::degenerateInputGivesNotANumber()
{
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("concordia age could not be found")));
    const ConcordiaAgeData result =
        calculateConcAge({1.2, 1.3}, {0.2, 0.21}, {0.0, 0.01}, {0.002, 0.002}, {0.5, 0.5}, false, 0.95);
    QVERIFY(std::isnan(result.age) && std::isnan(result.ageUncertainty));
    QVERIFY(std::isnan(result.mswdEquivalence) && std::isnan(result.mswdConcordance));
    QVERIFY(std::isnan(result.mswdCombined) && std::isnan(result.probEquivalence));
    QVERIFY(std::isnan(result.probConcordance) && std::isnan(result.probCombined));
    QCOMPARE(result.points.size(), 2);
    QCOMPARE(result.points.at(1).sx, 0.01);
}

void ConcordiaTest::errorCorrelationAndDiscordia()
{
    QVERIFY(std::abs(errorCorrelation(Result(0.06, 0.0006), Result(0.8, 0.008), Result(0.1, 0.001)) - 0.5) < 1e-12);
    QVERIFY(std::abs(errorCorrelation(0.06, 0.0006, 0.8, 0.008, 0.1, 0.001) - 0.5) < 1e-12);
    // 3 %, 4 % and 5 %: (16 + 25 - 9) / 40.
    QVERIFY(std::abs(errorCorrelation(2.0, 0.06, 1.0, 0.04, 10.0, 0.5) - 0.8) < 1e-12);
    QVERIFY(!std::isfinite(errorCorrelation(0.06, 0.0006, 0.0, 0.008, 0.1, 0.001)));

    const Analyses a = scattered(false);
    const DiscordiaAgeData d = calculateDiscordia(a.x, a.y, a.sx, a.sy, a.rho, false, 0.95);
    QCOMPARE(d.lowerIntercept, 0.0);
    QCOMPARE(d.lowerInterceptUncertainty, 0.0);
    QCOMPARE(d.upperIntercept, 0.0);
    QCOMPARE(d.upperInterceptUncertainty, 0.0);
    QCOMPARE(d.mswd, 0.0);
    QCOMPARE(d.probability, 0.0);
    QVERIFY(d.points.isEmpty());
}

MIRELO_TEST(ConcordiaTest)
#include "tst_concordia.moc"
