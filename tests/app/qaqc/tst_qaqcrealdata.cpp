/*
 * Checks the QA/QC window on measured data in two sessions, one for trace elements and one for
 * U-Pb. The first class works out the percentage differences itself from the session's results,
 * compares them with the module's and then narrows the limits to provoke a warning and an alert.
 * The second runs the U-Pb scheme on copies of zircon exports and reads the age, the report and
 * the down-hole plots. Both prepare their session in initTestCase(); a skip there, when the data
 * are absent, makes Qt Test pass over the other slots too.
 */
#include "realdatasession.h"
#include "testregistry.h"
#include "upbrealsession.h"

#include "qaqc/qaqcconcordiaage.h"
#include "qaqc/qaqcmodulewidget.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "qaqc/qaqcwidget.h"

#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>

using namespace terealdata;

// The QA/QC window on the second glass of the trace-elements scheme's real-data session, reduced
// (full quantification) against the first.
class TestQAQCRealData : public QObject
{
    Q_OBJECT

    RealSession m_session;

    // Shortens accuracy messages to their level and first word, such as "<level> Mg24_ppm". This
    // relies on the text starting with the output's name followed by a space.
    QStringList accuracyMessages(const QAQCModule &module) const
    {
        QStringList texts;
        for (const auto &m : module.messages())
            if (m.text.contains(QLatin1String("percentage difference")))
                texts << QStringLiteral("%1 %2").arg(m.level).arg(m.text.section(QLatin1Char(' '), 0, 0));
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_session.available())
            QSKIP(qPrintable(m_session.missing()));
        QVERIFY(m_session.load());
        m_session.useMaterials();
        const QString refused = m_session.importAll();
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        m_session.makeSelections();
        QVERIFY(m_session.runScheme(true, true)); // the last of that test's full-quant runs
    }

    void secondGlass()
    {
        const auto group = m_session.groups.value(QStringLiteral("G_NIST612"));
        QVERIFY(group);
        // Building the window runs the modules for this group, so it has to come before the
        // module's results are read.
        QAQCWidget window(group);
        QAQCSecondaryCheck *module = DataProcessor::instance()->secondaryCheck();
        ReferenceMaterial *nist612 = Session().RMs()->referenceMaterial(QStringLiteral("G_NIST612"));

        // Every "_ppm" output whose element the glass holds, with the test's own difference.
        QStringList expected;
        for (const auto &out : Session().data()->timeSeriesList(TimeSeriesData::tsOutput, QVariantMap())) {
            const QString element = out->property("Element").toString();
            // These conditions decide which outputs belong in the report. The names kept are later
            // compared with the module's keys, so the module must leave out the same ones.
            if (!out->name().endsWith(QLatin1String("_ppm")) || !nist612->hasResult(element))
                continue;
            expected << out->name();
            double sum = 0;
            for (const auto &s : group->selections())
                sum += Session().results()->value(s, out);
            const double preferred = nist612->result(element)->valueInUnits(Result::ppm);
            // Mean of the group's selections against the preferred value, in percent of the
            // preferred value: 92.5 against 100 gives -7.5, so the sign shows the direction.
            const double diff = (sum / group->count() - preferred) * 100.0 / preferred;
            const SecondaryCheckResult r = module->results().value(out->name());
            // The margin is absolute for differences below 1 % and relative above that: at -7.5 it
            // is 7.5e-9. Without the floor of 1.0, a difference near zero would allow almost no
            // rounding error.
            QVERIFY2(std::fabs(r.percentDiff - diff) <= 1e-9 * std::max(1.0, std::fabs(diff)),
                     qPrintable(QStringLiteral("%1: %2 against %3").arg(out->name()).arg(r.percentDiff).arg(diff)));
        }
        // Guards against an empty loop: with no outputs, both lists would be empty and would agree
        // without testing anything.
        QVERIFY(expected.contains(QStringLiteral("Mg24_ppm")));
        std::sort(expected.begin(), expected.end());
        QStringList listed = module->results().keys();
        // Both lists are sorted, so the order in which either container hands out its names has no
        // effect.
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, expected);
        QCOMPARE(module->status(), QAQCModule::Success);
        for (const QString &name : expected)
            QVERIFY(window.secondaryPanel()->view()->toPlainText().contains(name));
        // Mg near -7.5 % and -10.2 %: a warning and an alert at levels of 5 and 10 %.
        module->setSetting(QStringLiteral("Default Accuracy Warning Value"), 5);
        // No run() follows, so changing a setting must itself renew the messages and the status.
        // The size of the difference counts, not its sign: 7.5 lies between 5 and 10, 10.2 lies
        // above 10.
        module->setSetting(QStringLiteral("Default Accuracy Alarm Value"), 10);
        QCOMPARE(accuracyMessages(*module),
                 (QStringList{QStringLiteral("%1 Mg24_ppm").arg(int(QAQCModule::WarningMessage)),
                              QStringLiteral("%1 Mg25_ppm").arg(int(QAQCModule::AlertMessage))}));
        // The more serious level decides: one warning together with one alert gives
        // SuccessWithAlerts.
        QCOMPARE(module->status(), QAQCModule::SuccessWithAlerts);

        // No final U-Pb ratios in this session.
        QCOMPARE(DataProcessor::instance()->concordiaAge()->status(), QAQCModule::NotRun);
    }
};

// The QA/QC window on Temora-6 after the U-Pb scheme's run on the real zircon exports (Temora-5 primary).
class TestQAQCUPbRealData : public QObject
{
    Q_OBJECT

    QTemporaryDir m_copies;

private Q_SLOTS:
    void initTestCase()
    {
        const QString folder = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/zircon");
        if (!QDir(folder).exists())
            QSKIP(qPrintable(folder + QStringLiteral(" is missing: the real exports are not beside this checkout")));
        // The copies go into a folder held by a member, which therefore outlives this slot and is
        // still there when temora6() imports them.
        for (const char *name : {"Temora-5.csv", "Temora-6.csv"})
            QVERIFY(upbrealdata::writeWithPb207(QDir(folder).filePath(QString::fromLatin1(name)),
                                                m_copies.filePath(QString::fromLatin1(name)), 7));
    }

    void temora6()
    {
        const QString t5 = m_copies.filePath(QStringLiteral("Temora-5.csv"));
        const QString t6 = m_copies.filePath(QStringLiteral("Temora-6.csv"));
        const QString problem = upbrealdata::import({t5, t6});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        upbrealdata::selections(upbrealdata::readExport(t5), upbrealdata::readExport(t6));
        // The name must match the selection group passed to the window below. The material is set
        // before the window is built, because building it runs the concordia module.
        upbt::setMaterial(QStringLiteral("Temora-6"), {{"Age", upbrealdata::kTemoraAge, Result::Ma}});
        UPbGeochronology *scheme = DataProcessor::instance()->uPbGeochronology();
        upbrealdata::configure(*scheme);
        upbrealdata::run(*scheme);
        QVERIFY(scheme->finishedSuccessfully());

        QAQCWidget window(Session().data()->selectionGroup(QStringLiteral("Temora-6")));
        QAQCConcordiaAge *concordia = DataProcessor::instance()->concordiaAge();
        const double age = concordia->ageData().age;
        // Collected for the failure message further down; no check depends on it.
        QString points;
        for (const auto &p : concordia->ageData().points)
            points += QStringLiteral(" (%1 %2 %3 %4 %5)").arg(p.x).arg(p.y).arg(p.sx).arg(p.sy).arg(p.rho);
        QCOMPARE(concordia->messages().size(), 1);
        QVERIFY(!concordia->reportText().isEmpty());
        // The copies' Pb207 carries counting noise: a Pb207 that is the Pb206 scaled would correlate the
        // two ratios perfectly, and a line is no ellipse.
        QCOMPARE(concordia->ageData().points.size(), 1);
        // The ratio allows 5 % to either side: a reference of 400 would accept ages between 380
        // and 420.
        QVERIFY2(std::fabs(age / upbrealdata::kTemoraAge - 1.0) < 0.05, qPrintable(QString::number(age) + points));
        QCOMPARE(concordia->status(), QAQCModule::Success);

        QVERIFY(window.tabs()->isTabVisible(2));
        QStringList labels;
        // Gathers the left labels from the whole plot, so the checks do not depend on the order of
        // its axis rects. The superscripts are compared as Unicode characters, so this source must
        // stay in UTF-8.
        for (QCPAxisRect *rect : window.downholePlot()->axisRects())
            labels << rect->axis(QCPAxis::atLeft)->label();
        QVERIFY2(labels.contains(QStringLiteral("²⁰⁶Pb/²³⁸U")), qPrintable(labels.join(QLatin1Char(';'))));
        QVERIFY(labels.contains(QStringLiteral("²⁰⁷Pb/²³⁵U")));
    }
};

MIRELO_TEST(TestQAQCRealData)
MIRELO_TEST(TestQAQCUPbRealData)
#include "tst_qaqcrealdata.moc"
