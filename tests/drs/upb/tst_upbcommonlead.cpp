/*
 * Feeds lead ratios of known age to the age, common-lead and model-choice functions and asks for
 * the known answer back. The correction tests mix common lead into concordant ratios and expect
 * both methods to remove it, or, for points off concordia, to leave the ratios alone or return
 * NaN. Further tests check the 207Pb/206Pb age and its slope, the uncertainties carried through
 * derived results, and the order in which rejected down-hole models give way to others. Decay
 * constants come from the library or the fixture, with ages in years or in Ma depending on the
 * function.
 */
#include "commonlead.h"
#include "downholefit.h"
#include "testregistry.h"
#include "upbages.h"
#include "upbfixture.h"
#include "upbmath.h"

#include <QtTest>

#include <cmath>

// Ages of mean ratios, the common-lead corrections and the down-hole model choice, against values
// worked out by hand or by building the input from a known answer.
class TestUPbCommonLead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void staceyKramersPresentDay()
    {
        // The model's composition at t = 0, as its paper tables it.
        const upb::LeadComposition c = upb::staceyKramers(0.0, upb::DecayConstants());
        // The paper rounds; its decay constants were those of the time.
        QVERIFY(std::fabs(c.r64 - 18.700) < 0.005);
        QVERIFY(std::fabs(c.r74 - 15.628) < 0.005);
        QVERIFY(std::fabs(c.r84 - 38.63) < 0.1);
        // The two stages meet at 3.70 Ga.
        const upb::LeadComposition below = upb::staceyKramers(3.7e9 - 1, upb::DecayConstants());
        // One year either side of the boundary selects one stage each. The younger stage must give
        // 11.152 to 1e-6, the older only to 0.01, so a small step between them is accepted.
        const upb::LeadComposition above = upb::staceyKramers(3.7e9 + 1, upb::DecayConstants());
        QVERIFY(std::fabs(below.r64 - 11.152) < 1e-6 && std::fabs(above.r64 - 11.152) < 0.01);
    }

    void correctionsRecoverAKnownMixture_data()
    {
        // The ages crowd together above 2500 Ma and lie on both sides of the model's 3.7 Ga stage
        // boundary; f = 0 checks that lead without a common part comes back unchanged.
        QTest::addColumn<double>("ma");
        QTest::addColumn<double>("f");
        QTest::addColumn<bool>("model");
        for (const bool model : {false, true})
            for (const double ma :
                 {50.0, 300.0, 1000.0, 1875.0, 2500.0, 3000.0, 3200.0, 3300.0, 3400.0, 3500.0, 3600.0, 3900.0, 4000.0})
                for (const double f : {0.0, 0.01, 0.05})
                    QTest::addRow("%g Ma, f206 %g, %s", ma, f, model ? "model" : "given") << ma << f << model;
    }

    void correctionsRecoverAKnownMixture()
    {
        // Exact inputs: a zircon of that age whose 206Pb is a fraction f common lead of the composition.
        QFETCH(double, ma);
        QFETCH(double, f);
        QFETCH(bool, model);
        const upb::DecayConstants k;
        const upb::LeadComposition given{18.7, 15.628, 38.63};
        const upb::LeadComposition c = model ? upb::staceyKramers(ma * 1e6, k) : given;
        const double r68 = upbt::r68(ma), r76 = upbt::r76(ma);
        upb::CommonLeadInput in;
        // The radiogenic part is 1 - f of all 206Pb, so the total is larger by 1 / (1 - f): for f
        // = 0.05 the ratio grows by a factor of 1.0526.
        in.r68 = r68 / (1 - f);
        // Each 206Pb source brings its own 207Pb, weighted by its share. With the given
        // composition and f = 0.05 the common part adds 0.05 * 15.628 / 18.7 = 0.0418.
        in.r76 = r76 * (1 - f) + f * c.r74 / c.r64;
        // Uses the mixed r76 and r68, so it has to follow both; 207/235 is 207/206 times 206/238
        // times 238U/235U.
        in.r75 = in.r76 * in.r68 * k.u238u235;
        // All 204Pb is common, so 204/206 is f divided by the common 206/204: 0.05 / 18.7 =
        // 0.00267.
        in.r46 = f / c.r64;
        for (auto method : {upb::CommonLeadCorrection::Pb204, upb::CommonLeadCorrection::Pb207}) {
            // A default composition asks for the model one. The correction then has to find the
            // composition itself, while the input was built with that of the true age.
            const upb::CommonLeadCorrection correct(method, k, model ? upb::LeadComposition() : given);
            const upb::CommonLeadOutput out = correct(in);
            const QString seen = QStringLiteral("%1 method: f206 %2, 206/238 age %3 Ma")
                                     .arg(method == upb::CommonLeadCorrection::Pb204 ? "204Pb" : "207Pb")
                                     .arg(out.f206)
                                     .arg(upb::ratioAge(out.r68, k.l238));
            QVERIFY2(!out.missesConcordia, qPrintable(seen));
            QVERIFY2(std::fabs(out.f206 - f) < 1e-4, qPrintable(seen));
            // ratioAge gives Ma and age76 gives years, hence the 1e-6 in the last of the three age
            // checks. All three ages must agree with the input to 0.1 %.
            QVERIFY2(std::fabs(upb::ratioAge(out.r68, k.l238) / ma - 1) < 1e-3, qPrintable(seen));
            QVERIFY2(std::fabs(upb::ratioAge(out.r75, k.l235) / ma - 1) < 1e-3, qPrintable(seen));
            QVERIFY2(std::fabs(upb::age76(out.r76, k.l235, k.l238, k.u238u235) * 1e-6 / ma - 1) < 1e-3,
                     qPrintable(seen));
        }
    }

    void pb207LinesOffConcordia_data()
    {
        QTest::addColumn<double>("r68");
        QTest::addColumn<double>("r76");
        QTest::addColumn<bool>("model");
        QTest::addColumn<bool>("misses");
        for (const bool model : {false, true}) {
            // The given common lead has 207Pb/206Pb = 15.628 / 18.7 = 0.836, so the first row's
            // 1.1 lies above it.
            const char *composition = model ? "model" : "given";
            // A 207Pb/206Pb above that of common lead: the line rises away from concordia.
            QTest::addRow("more 207Pb than common lead, %s", composition) << upbt::r68(1500) << 1.1 << model << true;
            // A 206Pb/238U beyond that of 4.6 Ga, the line below the curve's old end.
            QTest::addRow("past 4.6 Ga, %s", composition) << 2.0 << 0.1 << model << true;
            // Below concordia, on its far side from common lead: the line meets concordia between the two,
            // so the correction would be a negative f206: none.
            QTest::addRow("below concordia, %s", composition)
                << upbt::r68(1000) << 0.9 * upbt::r76(1000) << model << false;
            QTest::addRow("just below concordia, old, %s", composition)
                << upbt::r68(3300) << 0.995 * upbt::r76(3300) << model << false;
        }
        // Further below, the line passes under concordia's old end.
        QTest::addRow("below concordia, old, given") << upbt::r68(3300) << 0.97 * upbt::r76(3300) << false << true;
    }

    void pb207LinesOffConcordia()
    {
        QFETCH(double, r68);
        QFETCH(double, r76);
        QFETCH(bool, model);
        QFETCH(bool, misses);
        const upb::DecayConstants k;
        // The fields are r68, r75, r76 and r46. r75 is derived from the other two so that the
        // three ratios agree; 204Pb is left at zero.
        const upb::CommonLeadInput in{r68, r76 * r68 * k.u238u235, r76, 0.0};
        const upb::LeadComposition fixed = model ? upb::LeadComposition() : upb::LeadComposition{18.7, 15.628, 38.63};
        const upb::CommonLeadOutput out = upb::CommonLeadCorrection(upb::CommonLeadCorrection::Pb207, k, fixed)(in);
        QCOMPARE(out.missesConcordia, misses);
        // A miss must blank every output, so that no partly corrected ratio passes for a result.
        // Otherwise the input comes back with f206 of exactly zero: QCOMPARE is relative, and
        // against 0.0 even a tiny negative fraction fails.
        if (misses) {
            QVERIFY(std::isnan(out.f206) && std::isnan(out.r68) && std::isnan(out.r75) && std::isnan(out.r76));
        } else {
            QCOMPARE(out.f206, 0.0);
            QCOMPARE(out.r68, in.r68);
            QCOMPARE(out.r76, in.r76);
        }
    }

    void noCommonLeadChangesNothing()
    {
        upb::CommonLeadInput in{upbt::r68(1000), upbt::r75(1000), upbt::r76(1000), 0.0};
        // Without 204Pb there is no common lead to subtract, so the ratios must come through as
        // they went in.
        const upb::CommonLeadOutput out = upb::CommonLeadCorrection(upb::CommonLeadCorrection::Pb204, {})(in);
        QCOMPARE(out.f206, 0.0);
        QCOMPARE(out.r68, in.r68);
        // Not finite in, not finite out.
        in.r68 = std::nan("");
        QVERIFY(std::isnan(upb::CommonLeadCorrection(upb::CommonLeadCorrection::Pb207, {})(in).r68));
    }

    void ageOfA76Ratio()
    {
        for (double t : {5e7, 1.0654e9, 3.0e9}) {
            const double r = upb::ratio76(t, upbt::kL235, upbt::kL238, upbt::kU);
            QVERIFY(std::fabs(upb::age76(r, upbt::kL235, upbt::kL238, upbt::kU) - t) < 1.0);
            // The step scales with the age, 50 years at 5e7, so the central difference stays
            // accurate over the whole range.
            const double h = t * 1e-6;
            const double slope = (upb::ratio76(t + h, upbt::kL235, upbt::kL238, upbt::kU) -
                                  upb::ratio76(t - h, upbt::kL235, upbt::kL238, upbt::kU)) /
                                 (2 * h);
            QVERIFY(std::fabs(upb::ratio76Slope(t, upbt::kL235, upbt::kL238, upbt::kU) / slope - 1) < 1e-6);
        }
        // With the usual decay constants the ratio is about 0.64 at 4.6 Ga and 0.85 at 5 Ga. An
        // age for 0.9 would be older still, and NaN is expected instead.
        QVERIFY(std::isnan(upb::age76(0.9, upbt::kL235, upbt::kL238, upbt::kU)));
    }

    void derivedResultsCarryTheirUncertainty()
    {
        // 100 points, 2SD 0.02: 2SE 0.002; g = age of the ratio.
        Result ratio(0.17916, 0.02, 100, 0, 100, 0.0);
        ratio.setPropagatedUncertainty(0.004);
        const Result age =
            upb::derived({ratio}, [](const std::vector<double> &x) { return upb::ratioAge(x[0], upbt::kL238); });
        // The derivative of ln(1 + r) / lambda, in Ma. With lambda = 1.55125e-10 it is about 5467
        // Ma per unit of ratio, so a 2SE of 0.002 becomes 10.9 Ma and the propagated 0.004 twice
        // that.
        const double slope = 1e-6 / upbt::kL238 / (1 + ratio.value());
        QVERIFY(std::fabs(age.value() - std::log1p(ratio.value()) / upbt::kL238 * 1e-6) < 1e-9);
        QVERIFY(std::fabs(age.uncertaintyAs2SE() / (slope * 0.002) - 1) < 1e-6);
        QVERIFY(std::fabs(age.propagatedUncertainty() / (slope * 0.004) - 1) < 1e-6);
        QCOMPARE(age.numFinitePoints(), 100);
        // Two independent sources add in quadrature.
        const Result a(2.0, 0.3, 9, 0, 9, 0.0), b(3.0, 0.4, 9, 0, 9, 0.0);
        // The 2SEs are 0.3 / 3 = 0.1 and 0.4 / 3 = 0.133, so the sum has 0.167. Neither input was
        // given a propagated uncertainty, and the sum must report NaN for it rather than its 2SE.
        const Result sum = upb::derived({a, b}, [](const std::vector<double> &x) { return x[0] + x[1]; });
        QVERIFY(std::fabs(sum.uncertaintyAs2SE() - std::hypot(0.1, 0.4 / 3)) < 1e-9);
        QVERIFY(std::isnan(sum.propagatedUncertainty()));
    }

    void automaticModelChoice_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("expected");
        // The models are 0 linear, 1 exponential, 2 exponential with linear and 3 double
        // exponential. This profile is model 2 by construction, so a start at 1 has to move on to
        // 2.
        QTest::addRow("falls then rises: exponential rejected") << "risingTail" << 1 << 2;
        QTest::addRow("pure exponential kept") << "exponential" << 1 << 1;
        QTest::addRow("a line: every curve rejected") << "line" << 1 << 0;
        // Two equal rates make the second exponential redundant. The order tries 2 next, and that
        // fit is accepted before the plain exponential is reached.
        QTest::addRow("double exponential of one rate") << "exponential" << 3 << 2;
    }

    void automaticModelChoice()
    {
        QFETCH(QString, profile);
        QFETCH(int, chosen);
        QFETCH(int, expected);
        const arma::vec x = arma::regspace(1.0, 0.2, 30.0);
        arma::vec y;
        if (profile == QLatin1String("risingTail"))
            y = 1 + 0.12 * arma::exp(-x / 7) + 0.0035 * x;
        else if (profile == QLatin1String("exponential"))
            y = 0.17 * (1 + 0.15 * arma::exp(-0.08 * x));
        else
            y = 0.2 + 0.001 * x;
        // A little noise, as a mean profile has.
        std::mt19937 random(3);
        // The fixed seed makes the profile repeatable, and 1e-5 is small beside the 0.0255
        // amplitude of the exponential profile.
        std::normal_distribution<double> noise(0.0, 1e-5);
        for (double &v : y)
            v += noise(random);
        // Stays -1 if every model in the order is rejected, which no row expects.
        int taken = -1;
        for (int model : upb::fallbackOrder(chosen)) {
            const upb::ModelFit fit = upb::fitModel(model, x, y);
            // An empty text means the fit is not degenerate; the first such model wins, as in an
            // automatic choice.
            if (upb::degeneracy(fit, x, y).isEmpty()) {
                taken = model;
                if (model == 1 && profile == QLatin1String("exponential"))
                    QVERIFY(std::fabs(fit.params[2] / 0.08 - 1) < 0.01);
                break;
            }
        }
        QCOMPARE(taken, expected);
    }
};

MIRELO_TEST(TestUPbCommonLead)
#include "tst_upbcommonlead.moc"
