/*
 * Runs the concordia age module on synthetic results whose age is fixed in advance and compares
 * what it reports with that age. The helpers turn an age into exact isotope ratios and write them
 * straight into the session's results, so no data reduction takes place. Before a test, the
 * session is emptied and a Zircon material with an accepted age of 1000 Ma is created; the test
 * then adds a group, names it in the module's settings and calls run(). Age, status, messages,
 * report text and plot ranges are read back from the module, and signal spies count the finished
 * runs.
 */
#include "qaqcfixture.h"
#include "testregistry.h"

#include "qaqc/qaqcconcordiaage.h"
#include "runoutcomes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace qaqctest;

namespace {

const QString kZircon = QStringLiteral("Zircon");
// Names of the error correlations that zircons() registers: the first belongs to the Wetherill
// diagram, the second to the Tera-Wasserburg one.
const QString kRho75 = QStringLiteral("rho 206Pb/238U v 207Pb/235U");
const QString kRho38 = QStringLiteral("rho 207Pb/206Pb v 238U/206Pb");
// Decay constants of 238U and 235U per year, so an age in Ma has to be multiplied by 1e6 before
// use.
constexpr double kL238 = 1.55125e-10;
constexpr double kL235 = 9.8485e-10;

// One point on both diagrams: x75 and y68 are the Wetherill coordinates, x38 and y76 the
// Tera-Wasserburg ones.
struct Ratios
{
    double x75, y68, x38, y76;
};

// The concordia point of an age in Ma, on both diagrams.
Ratios concordiaAt(double ageMa)
{
    const double t = ageMa * 1e6;
    const double e238 = std::exp(kL238 * t) - 1.0;
    const double e235 = std::exp(kL235 * t) - 1.0;
    // The last ratio is 207Pb/206Pb, got by dividing the two Pb/U ratios and then by 238U/235U =
    // 137.818. For 1000 Ma the four values are about 1.6774, 0.16780, 5.959 and 0.07253. An age of
    // 0 has no finite x38.
    return {e235, e238, 1.0 / e238, e235 / e238 / 137.818};
}

// Overwrites the stored result of one selection and channel in place. The channel must exist by
// then, which zircons() sees to. The uncertainty is given as 2SE, and the propagated one is NaN
// unless passed.
void setResult(const QSharedPointer<Selection> &s, const QString &name, double value, double twoSE,
               double propagated = kNaN)
{
    Result *r = Session().results()->result_ptr(s, channel(name));
    *r = Result(value, twoSE, 1, 0, 1, value);
    // Set after the assignment above, which replaces the whole result.
    r->setPropagatedUncertainty(propagated);
}

// The four final ratio channels and a group of three selections, every selection at the concordia
// point of its age (Wetherill and Tera-Wasserburg ages may differ) with 0.5 % (2SE) uncertainties.
QSharedPointer<SelectionGroup> zircons(const QString &name, double wetherillAge, double teraWasserburgAge,
                                       int count = 3)
{
    // A channel is added only if the session lacks it. Its own data of ones do not matter for the
    // age, since the results are written for each selection further down.
    for (const char *c : {"Final Pb206/U238", "Final Pb207/U235", "Final U238/Pb206", "Final Pb207/Pb206"})
        if (!Session().data()->timeSeriesExists(QString::fromLatin1(c), TimeSeriesData::AllTimeSeriesTypes))
            addOutput(QString::fromLatin1(c), QString(), {1, 1, 1});
    const auto group = addGroup(name, count);
    // Separate ages for the two diagrams let a test show which pair was read: with 1049 and 3000
    // Ma, a module that used the wrong ratios would land near 3000.
    const Ratios w = concordiaAt(wetherillAge);
    const Ratios tw = concordiaAt(teraWasserburgAge);
    for (const auto &s : group->selections()) {
        setResult(s, QStringLiteral("Final Pb207/U235"), w.x75, 0.005 * w.x75);
        setResult(s, QStringLiteral("Final Pb206/U238"), w.y68, 0.005 * w.y68);
        setResult(s, QStringLiteral("Final U238/Pb206"), tw.x38, 0.005 * tw.x38);
        setResult(s, QStringLiteral("Final Pb207/Pb206"), tw.y76, 0.005 * tw.y76);
    }
    // The same constant for whichever selection is asked about. The two differ in size and sign,
    // so a point's rho tells which diagram it was built for.
    Session().results()->registerAssociatedResult(kRho75, [](QSharedPointer<Selection>) { return Result(0.5, 0); });
    Session().results()->registerAssociatedResult(kRho38, [](QSharedPointer<Selection>) { return Result(-0.2, 0); });
    return group;
}

} // namespace

class TestConcordiaAge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so rows do not see one
    // another's groups or results.
    void init()
    {
        clearSession();
        setMaterial(kZircon, {{QStringLiteral("Age"), 1000.0}}, Result::Ma);
    }

    void beforeAnyRun()
    {
        QAQCConcordiaAge module;
        QVERIFY(std::isnan(module.ageData().age));
        QVERIFY(std::isnan(module.ageData().mswdCombined));
        QVERIFY(std::isnan(module.ageData().mean.x));
        QVERIFY(module.ageData().points.isEmpty());
        module.setSetting(QStringLiteral("GroupName"), kZircon);
        // Naming a group is enough for a figure: there is one without a run, but with no ellipses
        // on it.
        QCOMPARE(module.figures().size(), 1);
        QCOMPARE(module.reportEllipses(), 0);
        QCOMPARE(module.settings().value(QStringLiteral("Conf")).toDouble(), 0.95);
        QCOMPARE(module.name(), QStringLiteral("Concordia Age"));
        QCOMPARE(module.metaData().description,
                 QStringLiteral("Calculates a concordia age and optionally compares it with a known value."));
    }

    void allowedDifference_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<double>("allowed");
        QTest::addColumn<int>("status");
        // Against the accepted 1000 Ma, 1049 and 951 are 4.9 % off and pass, while 1051 is 5.1 %
        // off and fails. Both directions are covered, but not the exact limit.
        QTest::newRow("1049 Ma within 5 %") << 1049.0 << 5.0 << int(QAQCModule::Success);
        QTest::newRow("1051 Ma beyond 5 %") << 1051.0 << 5.0 << int(QAQCModule::Error);
        QTest::newRow("951 Ma within 5 %") << 951.0 << 5.0 << int(QAQCModule::Success);
        // With a limit of -1 even a difference of 0 % is too large, so a perfect age fails.
        QTest::newRow("allowed -1 fails the accepted age") << 1000.0 << -1.0 << int(QAQCModule::Error);
    }

    void allowedDifference()
    {
        QFETCH(double, age);
        QFETCH(double, allowed);
        QFETCH(int, status);
        zircons(kZircon, age, 3000.0);
        QAQCConcordiaAge module;
        module.setSetting(QStringLiteral("GroupName"), kZircon);
        module.setSetting(QStringLiteral("AllowableDifference"), allowed);
        QSignalSpy finished(&module, &QAQCModule::finished);
        module.run();
        // Half a Ma is tight enough to keep 1049 and 1051 on their own sides of the 1050 Ma limit.
        QVERIFY2(qAbs(module.ageData().age - age) < 0.5, qPrintable(QString::number(module.ageData().age)));
        QCOMPARE(int(module.status()), status);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(int(finished.first().first().value<QAQCModule::Status>()), status);
        // Even a failed age leaves one message, the measured age at information level. The failure
        // itself shows in the status.
        QCOMPARE(module.messages().size(), 1);
        QCOMPARE(module.messages().first().level, int(QAQCModule::InformationMessage));
        QCOMPARE(module.messages().first().text,
                 Result(module.ageData().age, module.ageData().ageUncertainty).tidyResultString(Result::Basic));
    }

    void teraWasserburg()
    {
        // The reverse of the allowed-difference test: the Wetherill ratios now carry the
        // misleading 3000 Ma. 1020 Ma is 2 % off and passes with the default limit of 5.
        zircons(kZircon, 3000.0, 1020.0);
        QAQCConcordiaAge module;
        module.setSetting(QStringLiteral("GroupName"), kZircon);
        module.setSetting(QStringLiteral("TW"), true);
        module.run();
        QVERIFY2(qAbs(module.ageData().age - 1020.0) < 0.5, qPrintable(QString::number(module.ageData().age)));
        QCOMPARE(module.ageData().points.size(), 3);
        QVERIFY(qAbs(module.ageData().points.first().rho + 0.2) < 1e-12);
        QCOMPARE(module.reportAxisLabels(), (QStringList{"²³⁸U/²⁰⁶Pb", "²⁰⁷Pb/²⁰⁶Pb"}));
        QCOMPARE(module.status(), QAQCModule::Success);

        // The axis labels follow the setting at once, with no call to run() in between.
        module.setSetting(QStringLiteral("TW"), false);
        QCOMPARE(module.reportAxisLabels(), (QStringList{"²⁰⁷Pb/²³⁵U", "²⁰⁶Pb/²³⁸U"}));
    }

    void propagatedUncertainty()
    {
        const auto group = zircons(kZircon, 1000.0, 1000.0);
        // Only the Wetherill pair gets propagated uncertainties, as that is the diagram used while
        // TW is off.
        for (const auto &s : group->selections()) {
            Session()
                .results()
                ->result_ptr(s, channel(QStringLiteral("Final Pb207/U235")))
                ->setPropagatedUncertainty(0.02);
            Session()
                .results()
                ->result_ptr(s, channel(QStringLiteral("Final Pb206/U238")))
                ->setPropagatedUncertainty(0.002);
        }
        QAQCConcordiaAge module;
        module.setSetting(QStringLiteral("GroupName"), kZircon);
        module.setSetting(QStringLiteral("UseProp"), true);
        module.run();
        // Stored uncertainties are 2SE and the points hold half of that: 0.02 becomes 0.01 and
        // 0.002 becomes 0.001.
        QCOMPARE(module.ageData().points.first().sx, 0.01);
        QCOMPARE(module.ageData().points.first().sy, 0.001);
        module.setSetting(QStringLiteral("UseProp"), false);
        module.run();
        // Back to the measured uncertainty: 0.5 % as 2SE is 0.25 % of the ratio, about 0.0042 for
        // 1.6774. The second run must replace the points of the first.
        QVERIFY(qAbs(module.ageData().points.first().sx - 0.0025 * concordiaAt(1000).x75) < 1e-15);
    }

    // Sixteen unrelated unknowns: an age is computed and drawn, but with no material of the group's
    // name there is nothing to check it against.
    void groupThatIsNoMaterial()
    {
        const auto group = zircons(QStringLiteral("Unknowns"), 700.0, 700.0, 16);
        for (int i = 0; i < group->count(); ++i) {
            // Sixteen ages in equal steps of 225.8 Ma: 33, 258.8 and so on up to 3420. They
            // replace the 700 Ma that zircons() wrote.
            const double age = 33.0 + i * (3420.0 - 33.0) / 15.0;
            const Ratios r = concordiaAt(age);
            const auto s = group->selection(i);
            setResult(s, QStringLiteral("Final Pb207/U235"), r.x75, 0.005 * r.x75);
            setResult(s, QStringLiteral("Final Pb206/U238"), r.y68, 0.005 * r.y68);
            setResult(s, QStringLiteral("Final U238/Pb206"), r.x38, 0.005 * r.x38);
            setResult(s, QStringLiteral("Final Pb207/Pb206"), r.y76, 0.005 * r.y76);
        }
        QAQCConcordiaAge module;
        module.setSetting(QStringLiteral("GroupName"), QStringLiteral("Unknowns"));
        QSignalSpy finished(&module, &QAQCModule::finished);
        module.run();
        // An age that cannot be compared counts as not run, neither passed nor failed, yet the
        // finished signal is still sent with that status.
        QCOMPARE(module.status(), QAQCModule::NotRun);
        QCOMPARE(finished.first().first().value<QAQCModule::Status>(), QAQCModule::NotRun);
        QCOMPARE(module.ageData().points.size(), 16);
        const QString reason =
            QStringLiteral("Not checked: no reference material is named Unknowns, so there is no accepted age");
        // The messages come in a fixed order: measured age, doubt about its reliability, and last
        // the reason why it was not checked.
        QCOMPARE(module.messages().last().text, reason);
        QCOMPARE(module.messages().last().level, int(QAQCModule::WarningMessage));
        QVERIFY(module.reportText().startsWith("Measured age = "));
        QVERIFY(!module.reportText().contains("Accepted age"));
        // simplified() turns line breaks and runs of blanks into single spaces, so the sentence is
        // found even if the report wraps it.
        QVERIFY(module.reportText().simplified().contains(reason));
        // One ellipse for each of the 16 selections and one for the mean.
        QCOMPARE(module.reportEllipses(), 17);
        // Ages from 33 to 3420 Ma are no one age: said too.
        QCOMPARE(module.messages().size(), 3);
        QVERIFY(module.messages().at(1).text.startsWith("Not a reliable concordia age: "));
    }

    // Discordant results pass at most with a warning that names the probability and the MSWD;
    // a failed age stays failed.
    void discordantSecondary_data()
    {
        QTest::addColumn<double>("allowed");
        QTest::addColumn<int>("status");
        // A limit of 20 % leaves room for the shift that the discordance gives the age, so this
        // row tests the warning and not the age limit.
        QTest::newRow("close to the accepted age") << 20.0 << int(QAQCModule::SuccessWithWarnings);
        QTest::newRow("beyond the allowed difference") << -1.0 << int(QAQCModule::Error);
    }

    void discordantSecondary()
    {
        QFETCH(double, allowed);
        QFETCH(int, status);
        const auto group = zircons(kZircon, 1000.0, 1000.0);
        for (const auto &s : group->selections()) {
            // Moves 207Pb/235U 4 % up, from 1.6774 to 1.7445, and leaves 206Pb/238U alone. The
            // point leaves the curve by some fifteen times its 1-sigma uncertainty in x, so the
            // probability of concordance falls far below 0.05.
            const double x = 1.04 * concordiaAt(1000.0).x75;
            setResult(s, QStringLiteral("Final Pb207/U235"), x, 0.005 * x);
        }
        QAQCConcordiaAge module;
        module.setSetting(QStringLiteral("GroupName"), kZircon);
        module.setSetting(QStringLiteral("AllowableDifference"), allowed);
        module.run();
        const auto &a = module.ageData();
        QVERIFY2(a.probConcordance < 0.05, qPrintable(QString::number(a.probConcordance)));
        QCOMPARE(int(module.status()), status);
        const QString text = module.messages().last().text;
        QCOMPARE(module.messages().last().level, int(QAQCModule::WarningMessage));
        // The numbers are formatted here with three significant digits, as in the message, so that
        // the texts can be compared literally.
        QVERIFY2(text.startsWith("Not a reliable concordia age: probability of concordance = " +
                                 QString::number(a.probConcordance, 'g', 3) +
                                 " (MSWD = " + QString::number(a.mswdConcordance, 'g', 3) + ")"),
                 qPrintable(text));
        QVERIFY(text.endsWith(", below 0.05"));
        QVERIFY(module.reportText().simplified().contains(text));
    }

    // A concordant secondary passes without a warning.
    void concordantSecondary()
    {
        // All three selections sit on the same point of the curve, so there is neither scatter nor
        // distance from the concordia.
        zircons(kZircon, 1000.0, 1000.0);
        QAQCConcordiaAge module;
        module.setSetting(QStringLiteral("GroupName"), kZircon);
        module.run();
        QVERIFY(module.ageData().probConcordance >= 0.05);
        QCOMPARE(module.status(), QAQCModule::Success);
        QCOMPARE(module.messages().size(), 1);
    }

    void report()
    {
        zircons(kZircon, 1010.0, 1010.0);
        QAQCConcordiaAge module;
        module.setSetting(QStringLiteral("GroupName"), kZircon);
        // Connected before the run, so that the last emission can be compared with the HTML the
        // module holds afterwards.
        QSignalSpy report(&module, &QAQCModule::reportChanged);
        module.run();
        QCOMPARE(module.figures().size(), 1);
        QCOMPARE(module.figures().first().value<QPixmap>().size(), QSize(600, 500));
        // The picture is embedded in the HTML as base64 data, so the report needs no image file
        // beside it.
        QVERIFY(module.html().startsWith(QLatin1String("<img src=\"data:image/png;base64,")));
        QCOMPARE(module.html().count(QLatin1String("<img")), 1);
        QCOMPARE(report.last().first().toString(), module.html());
        QCOMPARE(module.reportEllipses(), 4); // three selections and the mean
        // The mean is an ellipse the points show through; every ellipse lies whole inside the axes.
        QVERIFY(module.reportMeanOpacity() >= 0 && module.reportMeanOpacity() < 128);
        // The ranges come as x minimum, x maximum, y minimum, y maximum, hence the pairing of 0
        // with 2 and 1 with 3 for the corners.
        const QList<double> view = module.reportRanges();
        const QRectF axes(QPointF(view.at(0), view.at(2)), QPointF(view.at(1), view.at(3)));
        QCOMPARE(module.reportEllipseBounds().size(), 4);
        for (const QRectF &bounds : module.reportEllipseBounds())
            QVERIFY(axes.contains(bounds));
        const auto &a = module.ageData();
        // Taken from the material itself, so the expected text follows the same rounding as the
        // accepted age in the report.
        const QString accepted =
            Session().RMs()->referenceMaterial(kZircon)->result(QStringLiteral("Age"))->tidyResultString(Result::Basic);
        QCOMPARE(module.reportText(),
                 QStringLiteral("Measured age = %1 Ma\nAccepted age = %2 Ma\nProbability = %3 "
                                "(combined)\nMSWD = %4 (combined)")
                     .arg(Result(a.age, a.ageUncertainty).tidyResultString(Result::Basic), accepted,
                          QString::number(a.probCombined, 'g', 3), QString::number(a.mswdCombined, 'g', 3)));
    }

    // Nothing to check leaves nothing of the previous group's age and says why, never "passed".
    void nothingToCheck_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such group") << "group"
                                       << "No results to check: there is no group named Elsewhere";
        QTest::newRow("no final channels") << "channels"
                                           << "No results to check: run the U-Pb scheme first";
        // This row removes the channels as the previous one does and also records a failed run.
        // The recorded failure must win over the advice to run the scheme.
        QTest::newRow("the U-Pb run failed")
            << "failed"
            << "No results to check: the U-Pb run failed (There was a problem compiling your downhole data)";
    }

    void nothingToCheck()
    {
        QFETCH(QString, missing);
        QFETCH(QString, reason);
        // Cleared here as well as at the end, because a failed check returns early and would leave
        // its outcome for the next row.
        RunOutcomes::clear();
        zircons(kZircon, 1010.0, 1010.0);
        QAQCConcordiaAge module;
        module.setSetting(QStringLiteral("GroupName"), kZircon);
        // A first run that passes gives the module an age, points and ellipses, so that the second
        // run has something old to remove.
        module.run();
        QCOMPARE(module.status(), QAQCModule::Success);

        if (missing == QLatin1String("group")) {
            // The Zircon results stay in the session; the module must not fall back on them when
            // the named group is missing.
            module.setSetting(QStringLiteral("GroupName"), QStringLiteral("Elsewhere"));
        } else {
            Session().data()->removeTimeSeriesByType(TimeSeriesData::tsOutput);
            if (missing == QLatin1String("failed"))
                RunOutcomes::record(QStringLiteral("U-Pb Geochronology"), RunOutcomes::State::Failed,
                                    QStringLiteral("There was a problem compiling your downhole data"));
        }
        // Created after the first run, so the count of 1 belongs to the second.
        QSignalSpy finished(&module, &QAQCModule::finished);
        module.run();
        QCOMPARE(module.status(), QAQCModule::NotRun);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<QAQCModule::Status>(), QAQCModule::NotRun);
        QVERIFY(std::isnan(module.ageData().age));
        QVERIFY(module.ageData().points.isEmpty());
        QCOMPARE(module.reportEllipses(), 0);
        QCOMPARE(module.messages().last().text, reason);
        QCOMPARE(module.reportText(), reason);
        // The HTML carries the reason in escaped form, so the expected text is escaped before the
        // search.
        QVERIFY(module.html().contains(reason.toHtmlEscaped()));
        // The view is the concordia, not 0 to 1e10.
        const QList<double> ranges = module.reportRanges();
        QCOMPARE(ranges.size(), 4);
        for (double bound : ranges)
            QVERIFY(std::isfinite(bound) && std::fabs(bound) < 1e3);
        QVERIFY(ranges.at(0) < ranges.at(1) && ranges.at(2) < ranges.at(3));
        RunOutcomes::clear();
    }

    // Without a material of the group's name the view is the whole concordia; with it, the curve
    // around the accepted age (1000 Ma: 800 to 1200 Ma with a margin).
    void axesWithoutResults()
    {
        QAQCConcordiaAge module;
        module.setSetting(QStringLiteral("GroupName"), kZircon);
        // No group exists yet, only the material, so this view can come from nothing but the
        // accepted age.
        module.run();
        const QList<double> around = module.reportRanges();
        const Ratios low = concordiaAt(800), high = concordiaAt(1200);
        // The edge must lie outside the 800 to 1200 Ma stretch, but by less than a fifth of its
        // width. That stretch runs from about 1.199 to 2.260 in x, so the left edge has to fall
        // between 0.987 and 1.199.
        QVERIFY(around.at(0) < low.x75 && low.x75 < around.at(0) + 0.2 * (high.x75 - low.x75));
        QVERIFY(around.at(1) > high.x75 && high.x75 > around.at(1) - 0.2 * (high.x75 - low.x75));
        QVERIFY(around.at(2) < low.y68 && around.at(3) > high.y68);
        module.setSetting(QStringLiteral("GroupName"), QStringLiteral("Unknowns"));
        addGroup(QStringLiteral("Unknowns"), 1);
        module.run();
        const QList<double> whole = module.reportRanges();
        // At 4400 Ma 207Pb/235U is about 75, far beyond the view around 1000 Ma, so reaching it
        // shows that the range was widened.
        QVERIFY(whole.at(1) > concordiaAt(4400).x75);
    }

    // MSWD and probability read "–" with the reason when they cannot be computed.
    void statisticsNotComputable()
    {
        const auto group = zircons(kZircon, 1010.0, 1010.0);
        // Removes from the end until a single selection is left, too few for a scatter statistic.
        while (group->count() > 1)
            group->removeSelection(group->selections().last());
        QAQCConcordiaAge module;
        module.setSetting(QStringLiteral("GroupName"), kZircon);
        module.run();
        QCOMPARE(module.ageData().points.size(), 1);
        QVERIFY(!module.reportText().contains("nan"));
        // The wording is checked only if the statistic is NaN; the test does not demand that it
        // is. What must hold either way is that no "nan" reaches the report.
        if (std::isnan(module.ageData().mswdCombined))
            QVERIFY2(module.reportText().contains("MSWD = – (one selection: needs two or more) (combined)"),
                     qPrintable(module.reportText()));
        if (std::isnan(module.ageData().probCombined))
            QVERIFY(module.reportText().contains("Probability = – ("));
    }

    void settingsForm()
    {
        // Three cases for the list of names: B is a group without a material, Zircon is both, and
        // A is a material without a group.
        zircons(QStringLiteral("B"), 1000.0, 1000.0);
        addGroup(kZircon, 1);
        setMaterial(QStringLiteral("A"), {});
        QAQCConcordiaAge module;
        module.setSetting(QStringLiteral("GroupName"), kZircon);
        module.setSetting(QStringLiteral("TW"), true);
        // Filling the widgets must not write back to the settings or start a run, so the state
        // before the form is built is kept for comparison.
        const QVariantMap before = module.settings();
        QSignalSpy finished(&module, &QAQCModule::finished);
        // The caller owns the returned form. Declared after the module, it is destroyed before it.
        std::unique_ptr<QWidget> form(module.settingsWidget());
        QCOMPARE(module.settings(), before);
        QCOMPARE(finished.count(), 0);

        auto *groups = form->findChild<QComboBox *>(QStringLiteral("groupComboBox"));
        QVERIFY(groups);
        QStringList items;
        for (int i = 0; i < groups->count(); ++i)
            items << groups->itemText(i);
        // Materials and groups together, with Zircon listed once although it is in both, in sorted
        // order.
        QStringList expected = Session().RMs()->referenceMaterialNames() + QStringList{"B", kZircon};
        expected.removeDuplicates();
        std::sort(expected.begin(), expected.end());
        QCOMPARE(items, expected);
        QVERIFY(items.contains(QStringLiteral("A")));
        QCOMPARE(groups->currentText(), kZircon);
        QVERIFY(form->findChild<QCheckBox *>(QStringLiteral("TW"))->isChecked());
        QCOMPARE(form->findChild<QDoubleSpinBox *>(QStringLiteral("AllowableDifference"))->value(), 5.0);
        // The minimum is negative, so the limits below zero used in the tests above can also be
        // entered by hand.
        QCOMPARE(form->findChild<QDoubleSpinBox *>(QStringLiteral("AllowableDifference"))->minimum(), -100.0);

        // A change in the form is stored and starts a run by itself, so each of these two edits
        // adds one finished signal.
        form->findChild<QCheckBox *>(QStringLiteral("TW"))->setChecked(false);
        QCOMPARE(module.settings().value(QStringLiteral("TW")).toBool(), false);
        QCOMPARE(finished.count(), 1);
        form->findChild<QDoubleSpinBox *>(QStringLiteral("AllowableDifference"))->setValue(7.5);
        QCOMPARE(module.settings().value(QStringLiteral("AllowableDifference")).toDouble(), 7.5);
        QCOMPARE(finished.count(), 2);

        module.setPTAction(true);
        // Storing this setting does not start a run: the count stays at 2.
        form->findChild<QCheckBox *>(QStringLiteral("UseProp"))->click();
        QCOMPARE(module.settings().value(QStringLiteral("UseProp")).toBool(), true);
        QCOMPARE(finished.count(), 2);
    }
};

MIRELO_TEST(TestConcordiaAge)
#include "tst_concordiaage.moc"
