/*
 * Checks the concordia age calculation against values worked out independently here: a curve, a
 * covariance matrix and a sum of squared distances built directly from their definitions. The
 * tests feed analyses to calculateConcAge or twoWM and compare mean, age, uncertainty, MSWDs and
 * probabilities, first for points on the curve, then for scattered, reference and extreme data.
 * The helpers take ages in years while the results are in Ma, which is why factors of 1e6 appear
 * throughout.
 */
#include "mireloarraymetatype.h"
#include "helpers/concordia.h"
#include "results/result.h"
#include "testregistry.h"

#include <QtTest>

#include <boost/math/tools/minima.hpp>

#include <cmath>

using namespace MireloHelpers;

// Lets QtTest carry a whole matrix in a data column. The macro has to stand outside any namespace
// and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(arma::mat)

namespace {

// Jaffey et al. (1971) decay constants and the present-day uranium ratio.
const double l238 = 1.55125e-10;
// Both constants are per year, so the ages passed to curve have to be in years.
const double l235 = 9.8485e-10;
const double u238u235 = 137.818;

// Gives the point of the concordia at age t. For 1000 Ma the exponents are 0.155125 and 0.98485,
// so e238 is about 0.1678 and e235 about 1.6774. That is the Wetherill point (1.6774, 0.1678) or
// the Tera-Wasserburg point (5.959, 0.0725). Tera-Wasserburg divides by e238, so t must not be 0
// there.
arma::vec2 curve(double t, bool teraWasserburg)
{
    const double e238 = std::exp(l238 * t) - 1;
    const double e235 = std::exp(l235 * t) - 1;
    if (teraWasserburg)
        return {1 / e238, e235 / (u238u235 * e238)};
    return {e235, e238};
}

// Builds the matrix from standard deviations and their correlation. It has no inverse when sx or
// sy is 0 or rho is exactly 1 or -1, so spreadAbout needs values short of these limits.
arma::mat22 covariance(double sx, double sy, double rho)
{
    return {{sx * sx, rho * sx * sy}, {rho * sx * sy, sy * sy}};
}

// One index describes one analysis across all five vectors, so they must have equal lengths. The
// errors sx and sy are absolute standard deviations, not percentages.
struct Analyses
{
    arma::vec x, y, sx, sy, rho;
};

// Sum of the analyses' squared Mahalanobis distances from the point c.
double spreadAbout(const Analyses &a, const arma::vec2 &c)
{
    // Each term weighs the offset with the inverse covariance. For an uncorrelated analysis that
    // is one sigma off in x and two in y the term is 1 + 4 = 5.
    double sum = 0;
    for (arma::uword i = 0; i < a.x.n_elem; ++i) {
        const arma::vec2 r = arma::vec2{a.x[i], a.y[i]} - c;
        sum += arma::as_scalar(r.t() * arma::inv(covariance(a.sx[i], a.sy[i], a.rho[i])) * r);
    }
    return sum;
}

// Sum of the analyses' squared Mahalanobis distances from the curve at age t.
double summedMisfit(const Analyses &a, double t, bool teraWasserburg)
{
    return spreadAbout(a, curve(t, teraWasserburg));
}

// The offsets dx and dy are relative and stay below half a sigma. The first analysis is moved by
// 0.4 % in x against an error of 1 %, and by 0.2 % in y against 0.8 %, so the data scatter but
// still agree with the curve.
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
    // QtTest runs the private slots and takes the rows for a slot from the one with the same name
    // plus _data, so each pair has to be renamed together.
    void weightedMeanIsTheInverseOfSummedInverseCovariances();
    void analysesOnTheCurveGiveTheirAge_data();
    void analysesOnTheCurveGiveTheirAge();
    void scatteredAnalysesFollowTheSummedMisfit_data();
    void scatteredAnalysesFollowTheSummedMisfit();
    void ludwigReferenceSets_data();
    void ludwigReferenceSets();
    void oneAnalysisProbabilities();
    void largeConcordanceMisfitZeroesProbabilities();
    void degenerateInputGivesNotANumber();
    void nearlyLinearEllipseMeetsTheCurveOnItsLine_data();
    void nearlyLinearEllipseMeetsTheCurveOnItsLine();
    void errorCorrelationAndDiscordia();
};

// Recomputes the mean from its definition: the inverse covariances are summed, the sum is inverted
// to get the covariance of the mean, and this is multiplied by the weighted sum of the points.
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
    // Compared as a difference and not as a ratio like the others, since a correlation is already
    // free of units.
    QVERIFY(std::abs(m.rho - meanCovariance(0, 1) / std::sqrt(meanCovariance(0, 0) * meanCovariance(1, 1))) < tol);
    QCOMPARE(m.spare1, 0.0);
    QCOMPARE(m.spare2, 0.0);

    // A single analysis is its own weighted mean, so it has to come back unchanged, with a
    // covariance of 0.6 * 0.03 * 0.004 = 7.2e-5.
    const CorrelatedData2D one = twoWM({1.5}, {0.2}, {0.03}, {0.004}, {0.6});
    QVERIFY(std::abs(one.x - 1.5) < 1e-12 && std::abs(one.y - 0.2) < 1e-12);
    QVERIFY(std::abs(one.sx - 0.03) < 1e-12 && std::abs(one.sy - 0.004) < 1e-12);
    QVERIFY(std::abs(one.rho - 0.6) < 1e-12 && std::abs(one.cov - 0.6 * 0.03 * 0.004) < 1e-15);

    // Here x has two entries and y only one. Vectors of different length must throw instead of
    // yielding a mean.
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
    // All three analyses sit on the same point of the curve and differ only in their errors.
    // Whatever weights these give, the mean is that point and the true misfit is zero.
    a.x = arma::vec(3, arma::fill::value(c[0]));
    a.y = arma::vec(3, arma::fill::value(c[1]));
    a.sx = arma::vec{0.01, 0.02, 0.015} * c[0];
    a.sy = arma::vec{0.01, 0.012, 0.02} * c[1];
    a.rho = teraWasserburg ? arma::vec{-0.3, 0.0, -0.5} : arma::vec{0.8, 0.6, 0.4};

    const ConcordiaAgeData result = concordiaAge(a, teraWasserburg);
    QVERIFY2(std::abs(result.age / (age / 1e6) - 1) < 1e-5, qPrintable(QString::number(result.age, 'g', 12)));
    // The optimiser stops within 1e-6 of the age, which leaves a misfit far below 1e-6.
    QVERIFY(result.mswdConcordance >= 0 && result.mswdConcordance < 1e-6);
    // With one degree of freedom a misfit of 1e-6 gives a probability about 0.0008 below 1, so
    // this tolerance matches the limit on the misfit above.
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
    // The search needs a bracket with a single minimum inside. The analyses were generated between
    // 590 and 612 Ma, well within 400 to 800 Ma.
    const double best = boost::math::tools::brent_find_minima(misfit, 400e6, 800e6, 40).first;
    QVERIFY2(std::abs(result.age / (best / 1e6) - 1) < 1e-5,
             qPrintable(QStringLiteral("%1 against %2").arg(result.age, 0, 'g', 12).arg(best / 1e6, 0, 'g', 12)));

    // sigma_t from the information of the mean along a finite-difference tangent of the curve.
    const double t = result.age * 1e6;
    // The step is a millionth of the age, about 600 years here, and the central difference cancels
    // the first-order error of the slope.
    const double h = t * 1e-6;
    const arma::vec2 tangent = (curve(t + h, teraWasserburg) - curve(t - h, teraWasserburg)) / (2 * h);
    const arma::mat22 omega = arma::inv(covariance(result.mean.sx, result.mean.sy, result.mean.rho));
    // The tangent is the change of the curve point per year. Weighted with the inverse covariance
    // of the mean it gives the information on the age, and one over its root is the standard
    // deviation in years.
    const double sigma = std::sqrt(1 / arma::as_scalar(tangent.t() * omega * tangent));
    // 1.959964 is the two-sided 95 % factor of the normal distribution, and the division by 1e6
    // turns years into Ma.
    QVERIFY(std::abs(result.ageUncertainty / (1.959964 * sigma / 1e6) - 1) < 1e-5);
    // This confidence is the normal probability within one standard deviation, so the factor is 1
    // and the uncertainty has to equal sigma itself. It shows that the confidence argument is
    // really used.
    const ConcordiaAgeData twoSigma = concordiaAge(a, teraWasserburg, 0.6826894921370859);
    QVERIFY(std::abs(twoSigma.ageUncertainty / (sigma / 1e6) - 1) < 1e-5);

    // Equivalence about the weighted mean, concordance of the mean; their sum is the analyses'
    // summed misfit to the curve.
    const double se = spreadAbout(a, {result.mean.x, result.mean.y});
    Analyses mean;
    mean.x = {result.mean.x};
    mean.y = {result.mean.y};
    mean.sx = {result.mean.sx};
    mean.sy = {result.mean.sy};
    mean.rho = {result.mean.rho};
    const double sc = summedMisfit(mean, t, teraWasserburg);
    // Four analyses have 8 coordinates. The mean takes 2 of them, which leaves 6 degrees of
    // freedom for the equivalence; the concordance has 1, so the combined value is divided by 7.
    QVERIFY(std::abs(result.mswdEquivalence / (se / 6) - 1) < 1e-8);
    QVERIFY(std::abs(result.mswdConcordance / sc - 1) < 1e-8);
    QVERIFY(std::abs(result.mswdCombined / (summedMisfit(a, t, teraWasserburg) / 7) - 1) < 1e-8);
    for (int i = 0; i < 4; ++i) {
        // The result also carries the input analyses, in their original order and with the
        // covariance worked out from rho, sx and sy.
        QCOMPARE(result.points.at(i).x, a.x[i]);
        QCOMPARE(result.points.at(i).rho, a.rho[i]);
        QVERIFY(std::abs(result.points.at(i).cov - a.rho[i] * a.sx[i] * a.sy[i]) <= 1e-15 * std::abs(a.x[i]));
    }
    QVERIFY(result.probEquivalence > 0 && result.probEquivalence < 1);
}

void ConcordiaTest::ludwigReferenceSets_data()
{
    // Columns x, y, sx, sy, rho of each analysis, then the reference values. The references were worked
    // out with python3 (numpy 1.24, scipy 1.10) following Ludwig (1998): weighted mean from the summed
    // inverse covariances (numpy.linalg); the age minimising the analyses' summed misfit to the curve
    // (scipy.optimize.minimize_scalar, bounded, xatol 1e-12 Ma); equivalence S = sum of (X_i - mean)'
    // Omega_i (X_i - mean), concordance S = (mean - C(t))' (sum Omega_i) (mean - C(t)); MSWDs S / (2n - 2),
    // S and their sum / (2n - 1); probabilities scipy.stats.chi2.sf with those degrees of freedom.
    QTest::addColumn<bool>("teraWasserburg");
    QTest::addColumn<arma::mat>("analyses");
    QTest::addColumn<double>("age");
    // The three values are tied together by their degrees of freedom. For ten analyses, (18 *
    // 0.57844 + 1.03851) / 19 gives the combined 0.60266.
    QTest::addColumn<arma::vec>("mswd"); // equivalence, concordance, combined
    QTest::addColumn<arma::vec>("prob");

    // Ten Wetherill analyses near 100 Ma scattered about the curve (the old report: 0.60266 / 0.62445).
    QTest::newRow("10 analyses near 100 Ma")
        << false
        << arma::mat{{0.10415, 0.0157083, 0.00156, 0.000158, 0.777},  {0.103054, 0.0155571, 0.00136, 0.000158, 0.795},
                     {0.104755, 0.0158792, 0.00136, 0.000156, 0.782}, {0.100933, 0.0154427, 0.00137, 0.000132, 0.752},
                     {0.103815, 0.0157104, 0.0013, 0.000138, 0.722},  {0.102016, 0.0156407, 0.00152, 0.000143, 0.729},
                     {0.104442, 0.015722, 0.00158, 0.000161, 0.709},  {0.103097, 0.0155326, 0.00142, 0.00016, 0.753},
                     {0.10271, 0.0155981, 0.00129, 0.000161, 0.765},  {0.104809, 0.0157903, 0.00156, 0.000157, 0.781}}
        << 100.13779680649917 << arma::vec{0.578444554418589, 1.0385123470501054, 0.6026586487676161}
        << arma::vec{0.9176253104434933, 0.30816771317992697, 0.9077527144150231};
    // Eight discordant Tera-Wasserburg analyses near 1 Ga (the old report: 559.12 / 530.02).
    QTest::newRow("8 discordant analyses")
        << true
        << arma::mat{{5.07291, 0.0882377, 0.0279, 0.000246, -0.241}, {5.54381, 0.0711641, 0.024, 0.000275, -0.165},
                     {6.62624, 0.0702406, 0.0252, 0.000263, -0.234}, {5.61576, 0.0726999, 0.0309, 0.000261, -0.234},
                     {5.73667, 0.0729443, 0.0307, 0.000237, -0.194}, {5.2168, 0.064815, 0.0266, 0.000268, -0.209},
                     {6.30783, 0.0755894, 0.0244, 0.000265, -0.183}, {5.40549, 0.0814597, 0.0308, 0.000274, -0.16}}
        << 1043.4071678570363 << arma::vec{592.3920648914011, 93.38130596103123, 559.1246809627098}
        << arma::vec{0.0, 4.313052760536689e-22, 0.0};
}

void ConcordiaTest::ludwigReferenceSets()
{
    QFETCH(bool, teraWasserburg);
    QFETCH(arma::mat, analyses);
    QFETCH(double, age);
    QFETCH(arma::vec, mswd);
    QFETCH(arma::vec, prob);
    const ConcordiaAgeData result = calculateConcAge(analyses.col(0), analyses.col(1), analyses.col(2), analyses.col(3),
                                                     analyses.col(4), teraWasserburg, 0.95);
    // A ratio cannot be formed with a reference of 0, so there the value has to be exactly 0. This
    // concerns two probabilities of the discordant set; the third, 4.3e-22, is still compared by
    // ratio and must not be rounded to zero.
    const auto near = [](double value, double reference) {
        return reference == 0 ? value == 0 : std::abs(value / reference - 1) < 1e-6;
    };
    const arma::vec gotMswd{result.mswdEquivalence, result.mswdConcordance, result.mswdCombined};
    const arma::vec gotProb{result.probEquivalence, result.probConcordance, result.probCombined};
    for (arma::uword i = 0; i < 3; ++i) {
        QVERIFY2(
            near(gotMswd[i], mswd[i]),
            qPrintable(
                QStringLiteral("MSWD %1: %2 against %3").arg(i).arg(gotMswd[i], 0, 'g', 12).arg(mswd[i], 0, 'g', 12)));
        QVERIFY2(near(gotProb[i], prob[i]), qPrintable(QStringLiteral("probability %1: %2 against %3")
                                                           .arg(i)
                                                           .arg(gotProb[i], 0, 'g', 12)
                                                           .arg(prob[i], 0, 'g', 12)));
    }
    // The age and the mean stay what they were: the optimiser's tolerance on the age, the mean exact.
    QVERIFY2(std::abs(result.age / age - 1) < 1e-5, qPrintable(QString::number(result.age, 'g', 12)));
    // The mean inside the age result has to agree with what twoWM returns for the same input, so
    // the two must not drift apart.
    const CorrelatedData2D m =
        twoWM(analyses.col(0), analyses.col(1), analyses.col(2), analyses.col(3), analyses.col(4));
    QCOMPARE(result.mean.x, m.x);
    QCOMPARE(result.mean.y, m.y);
    QCOMPARE(result.mean.rho, m.rho);
}

void ConcordiaTest::oneAnalysisProbabilities()
{
    const arma::vec2 c = curve(800e6, false);
    // Against errors of 1 %, x is three sigma too high and y one sigma too low. With positively
    // correlated errors, offsets in opposite directions weigh even more, so the misfit is clearly
    // not zero.
    const Analyses a{{c[0] * 1.03}, {c[1] * 0.99}, {0.01 * c[0]}, {0.01 * c[1]}, {0.5}};
    const ConcordiaAgeData result = concordiaAge(a, false);
    const double s = summedMisfit(a, result.age * 1e6, false);
    // Guards the test case itself: the ratios below divide by s and would say little if it were
    // close to zero.
    QVERIFY(s > 1 && s < 100);
    // No degrees of freedom for the equivalence of one analysis; combined is concordance (1 degree).
    QVERIFY(std::isnan(result.mswdEquivalence) && std::isnan(result.probEquivalence));
    QVERIFY(std::abs(result.mswdConcordance / s - 1) < 1e-8);
    QVERIFY(std::abs(result.mswdCombined / s - 1) < 1e-8);
    // For one degree of freedom the chi-square tail is erfc(sqrt(s / 2)); a misfit of 4, for
    // instance, gives about 0.0455.
    QVERIFY(std::abs(result.probConcordance - std::erfc(std::sqrt(s / 2))) < 1e-10);
    QVERIFY(std::abs(result.probCombined - std::erfc(std::sqrt(s / 2))) < 1e-10);
}

void ConcordiaTest::largeConcordanceMisfitZeroesProbabilities()
{
    const arma::vec2 c = curve(800e6, false);
    // The x values lie about 500 sigma off the curve and 10 sigma from each other. About their
    // midpoint the spread is 2 * 25 / (1 - 0.81), roughly 263, with 2 degrees of freedom.
    const Analyses a{{c[0] * 1.5, c[0] * 1.49},
                     {c[1], c[1]},
                     {0.001 * c[0], 0.001 * c[0]},
                     {0.001 * c[1], 0.001 * c[1]},
                     {0.9, 0.9}};
    const ConcordiaAgeData result = concordiaAge(a, false);
    QVERIFY(result.mswdConcordance > 1000);
    QVERIFY(std::isfinite(result.mswdEquivalence) && std::isfinite(result.mswdCombined));
    // Taken alone, the equivalence would still have a tiny probability of about exp(-131.6). The
    // comparison with exactly 0 therefore expects the large concordance misfit to set all three to
    // zero, while the MSWDs stay finite.
    QCOMPARE(result.probEquivalence, 0.0);
    QCOMPARE(result.probConcordance, 0.0);
    QCOMPARE(result.probCombined, 0.0);
}

void ConcordiaTest::degenerateInputGivesNotANumber()
{
    // Has to be set before the call. QtTest also fails the test if the announced message never
    // appears, so this checks the message as well.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("concordia age could not be found")));
    // The first analysis has an x error of 0, which makes its covariance matrix singular, so it
    // has no inverse to weigh it with. The outcome is expected as NaN in the result, not as an
    // exception.
    const ConcordiaAgeData result =
        calculateConcAge({1.2, 1.3}, {0.2, 0.21}, {0.0, 0.01}, {0.002, 0.002}, {0.5, 0.5}, false, 0.95);
    QVERIFY(std::isnan(result.age) && std::isnan(result.ageUncertainty));
    QVERIFY(std::isnan(result.mswdEquivalence) && std::isnan(result.mswdConcordance));
    QVERIFY(std::isnan(result.mswdCombined) && std::isnan(result.probEquivalence));
    QVERIFY(std::isnan(result.probConcordance) && std::isnan(result.probCombined));
    // The analyses are passed on even though no age was found, including the valid second one.
    QCOMPARE(result.points.size(), 2);
    QCOMPARE(result.points.at(1).sx, 0.01);
}

void ConcordiaTest::nearlyLinearEllipseMeetsTheCurveOnItsLine_data()
{
    QTest::addColumn<bool>("teraWasserburg");
    QTest::addColumn<double>("rho");
    // The factor 1 - rho * rho, by which the inverse covariance divides, is about 2e-10 here and
    // 2e-13 in the next row, so rounding errors in the inverse are magnified strongly.
    QTest::newRow("Wetherill, rho 1 - 1e-10") << false << 1 - 1e-10;
    QTest::newRow("Wetherill, rho 1 - 1e-13") << false << 1 - 1e-13;
    QTest::newRow("Tera-Wasserburg, rho -1 + 1e-10") << true << -1 + 1e-10;
}

// An analysis whose ellipse is almost a line, three sigma from the curve at 1000 Ma along that line:
// the misfit is least where the line meets the curve, found here by bisection of the standardised
// distance across the line.
void ConcordiaTest::nearlyLinearEllipseMeetsTheCurveOnItsLine()
{
    QFETCH(bool, teraWasserburg);
    QFETCH(double, rho);
    // Picks the direction of the ellipse's long axis: with positive rho, y rises with x, with
    // negative rho it falls.
    const double sign = rho > 0 ? 1 : -1;
    const arma::vec2 c = curve(1000e6, teraWasserburg);
    const double sx = 0.01 * c[0], sy = 0.01 * c[1];
    const double x = c[0] + 3 * sx, y = c[1] + 3 * sign * sy;
    // Zero where the curve point lies on the long axis through (x, y). At 1000 Ma both scaled
    // offsets come to 3 and cancel, so the crossing to be found is 1000 Ma itself.
    const auto across = [&](double t) {
        const arma::vec2 p = curve(t, teraWasserburg);
        return (x - p[0]) / sx - sign * (y - p[1]) / sy;
    };
    double lo = 900e6, hi = 1100e6;
    // Bisection needs a change of sign between the two ends; without it the loop would settle on a
    // meaningless age.
    QVERIFY(across(lo) * across(hi) < 0);
    // The bracket is 2e8 years wide, so about 51 halvings reach the resolution of a double near
    // 1e9. The remaining passes no longer change the outcome noticeably.
    for (int i = 0; i < 200; ++i) {
        // The end to be replaced is chosen so that the change of sign stays between lo and hi. A
        // product of exactly 0 moves hi, which keeps a root hit by mid inside the bracket.
        const double mid = (lo + hi) / 2;
        (across(lo) * across(mid) <= 0 ? hi : lo) = mid;
    }
    const double crossing = (lo + hi) / 2;

    const ConcordiaAgeData result = calculateConcAge({x}, {y}, {sx}, {sy}, {rho}, teraWasserburg, 0.95);
    QVERIFY2(
        std::abs(result.age / (crossing / 1e6) - 1) < 1e-5,
        qPrintable(QStringLiteral("%1 Ma against %2 Ma").arg(result.age, 0, 'g', 12).arg(crossing / 1e6, 0, 'g', 12)));
    // Even with an almost singular covariance, uncertainty and misfit have to be usable numbers; a
    // misfit below zero would be a sign of lost precision.
    QVERIFY(std::isfinite(result.ageUncertainty) && result.ageUncertainty > 0);
    QVERIFY(std::isfinite(result.mswdConcordance) && result.mswdConcordance >= 0);
}

void ConcordiaTest::errorCorrelationAndDiscordia()
{
    // All three relative errors are 1 %, so the result is (1 + 1 - 1) / (2 * 1 * 1) = 0.5. The
    // error of the first ratio is the one subtracted; the order of the arguments therefore
    // matters.
    QVERIFY(std::abs(errorCorrelation(Result(0.06, 0.0006), Result(0.8, 0.008), Result(0.1, 0.001)) - 0.5) < 1e-12);
    QVERIFY(std::abs(errorCorrelation(0.06, 0.0006, 0.8, 0.008, 0.1, 0.001) - 0.5) < 1e-12);
    // 3 %, 4 % and 5 %: (16 + 25 - 9) / 40.
    QVERIFY(std::abs(errorCorrelation(2.0, 0.06, 1.0, 0.04, 10.0, 0.5) - 0.8) < 1e-12);
    // The second value is 0, so its relative error is infinite. The function reports this through
    // a result that is not finite, and callers have to test for it.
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
