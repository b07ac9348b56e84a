/*
 * Runs a QAQCSecondaryCheck module against a small session built in memory and compares its
 * status, messages, records, HTML report and plot with figures worked out here. A typical test
 * sets a material, adds output channels and a reference group, names the material in "RefMat",
 * calls run() and then reads the module back. The session, the run outcomes and the log are shared
 * by the whole process, so the session is cleared before each test and log checks count from a
 * mark. Helpers at the top rebuild the expected cell markup and statistics without calling the
 * module.
 */
#include "logsince.h"
#include "qaqcfixture.h"
#include "testregistry.h"

#include "log/log.h"
#include "log/logentry.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "qaqc/qaqcsecondaryexceptionstablemodel.h"
#include "runoutcomes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextTable>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>

using namespace qaqctest;

namespace {

const QString kSRM = QStringLiteral("SRM");

// Keeps the module's own order, so comparing the list with an expected one checks the sequence and
// the number of messages as well as their wording.
QStringList messageTexts(const QAQCModule &module)
{
    QStringList texts;
    for (const auto &m : module.messages())
        texts << m.text;
    return texts;
}

// Levels are held as int so that a whole list can be compared with enum values in one QCOMPARE.
QList<int> messageLevels(const QAQCModule &module)
{
    QList<int> levels;
    for (const auto &m : module.messages())
        levels << m.level;
    return levels;
}

// Read from the palette at each call because the report's plain text colour follows the
// application palette. The missing spaces after the commas matter: the result is searched for as
// an exact piece of the HTML.
QString plainColour()
{
    const QColor c = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// An empty colour stands for the plain one. The text goes in as given, so a caller expecting
// special characters passes them already escaped, as in "a&lt;b&amp;c".
QString cell(const QString &text, const QString &colour = QString())
{
    return QStringLiteral("<td style=\"color:%1\">%2</td>").arg(colour.isEmpty() ? plainColour() : colour, text);
}

// The text of every cell of the report's table, row by row.
QList<QStringList> tableOf(const QString &html)
{
    // Reading the report through a QTextDocument decodes entities, so the cells come back as a
    // reader would see them. Row 0 is the header, and the first channel is therefore row 1.
    QTextDocument document;
    document.setHtml(html);
    QList<QStringList> rows;
    // Only direct children of the root frame are visited. Were there several tables, their rows
    // would follow one another in the one list.
    for (QTextFrame *frame : document.rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame))
            for (int r = 0; r < table->rows(); ++r) {
                QStringList row;
                for (int c = 0; c < table->columns(); ++c) {
                    // Selects from the first to the last position inside the cell, because a table
                    // cell offers no direct access to its text.
                    QTextCursor cursor = table->cellAt(r, c).firstCursorPosition();
                    cursor.setPosition(table->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    row << cursor.selectedText();
                }
                rows << row;
            }
    return rows;
}

struct Expected
{
    double measured, variation, minimum, maximum;
};

// The variation is two standard deviations in percent of the mean, with arma's default divisor of
// n - 1. For 44, 45 and 44.5 the mean is 44.5 and the deviation 0.5, giving 2 * 0.5 * 100 / 44.5,
// about 2.25. A single value has variation 0; an empty list is not allowed, since it has no mean,
// minimum or maximum.
Expected expectedOf(const std::vector<double> &values)
{
    const arma::vec v(values);
    const double mean = arma::mean(v);
    const double sd = v.n_elem > 1 ? arma::stddev(v) : 0.0;
    return {mean, 2.0 * sd * 100.0 / mean, v.min(), v.max()};
}

// One element channel "Mg24_ppm" on a group and material "SRM" (Mg 100 ppm) whose selections hold values.
void oneChannel(const std::vector<double> &values, const QString &name = QStringLiteral("Mg24_ppm"))
{
    clearSession();
    // With an accepted value of 100 the percentage difference is simply the measured mean minus
    // 100, so values of 112.5 mean a difference of 12.5 %.
    setMaterial(kSRM, {{QStringLiteral("Mg"), 100.0}});
    addOutput(name, QStringLiteral("Mg"), values);
    // The group gets as many selections as there are values, one for each.
    addGroup(kSRM, int(values.size()), SelectionGroup::sgReferenceMaterial);
}

} // namespace

class TestSecondaryCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data-driven one, so
    // channels and groups of an earlier case cannot leak into the next.
    void init() { clearSession(); }

    // Nothing to check is said with its reason and the status "not run", never a pass.
    void unavailableMaterial()
    {
        // There is an output channel but no group, and "RefMat" is left at its default "---". That
        // isolates the missing group as the reason and puts the default name in the message.
        addOutput(QStringLiteral("Mg24_ppm"), QStringLiteral("Mg"), {1, 2});
        QAQCSecondaryCheck module;
        QSignalSpy finished(&module, &QAQCModule::finished);
        module.run();
        const QString reason =
            QStringLiteral("No results to check: the reference material (---) chosen has no group in this session");
        QCOMPARE(module.status(), QAQCModule::NotRun);
        QCOMPARE(finished.count(), 1);
        // The status travels as the signal's first argument and has to agree with what status()
        // returns afterwards.
        QCOMPARE(finished.first().first().value<QAQCModule::Status>(), QAQCModule::NotRun);
        QCOMPARE(messageTexts(module), QStringList{reason});
        QCOMPARE(messageLevels(module), QList<int>{QAQCModule::WarningMessage});
        QCOMPARE(module.html(), QStringLiteral("<p>%1</p>").arg(reason));

        // An empty choice has its own reason. Comparing with a list of one also shows that the
        // second run replaced the first run's message instead of adding to it.
        module.setSetting(QStringLiteral("RefMat"), QStringList());
        module.run();
        QCOMPARE(messageTexts(module),
                 QStringList{"No results to check: choose a reference material in the module's settings"});
    }

    void firstNameMissing()
    {
        setMaterial(kSRM, {{QStringLiteral("Mg"), 100.0}});
        setMaterial(QStringLiteral("Lonely"), {{QStringLiteral("Mg"), 1.0}}); // a material without group
        addOutput(QStringLiteral("Mg24_ppm"), QStringLiteral("Mg"), {110, 110});
        addGroup(kSRM, 2, SelectionGroup::sgReferenceMaterial);
        QAQCSecondaryCheck module;
        // The names are tried in order: "Lonely" has no group and is passed over, and "SRM"
        // supplies the records. The accepted value of 100, not 1, proves which one was used.
        module.setSetting(QStringLiteral("RefMat"), QStringList{QStringLiteral("Lonely"), kSRM});
        // The log outlives each test, so the count taken before the run limits the search below to
        // entries that this run wrote.
        const unsigned long mark = MiLog().messageCount();
        module.run();
        // The mean of 110 is 10 % above the accepted value and stays under the default warning
        // level of 15 %, so passing over a material does not spoil the status.
        QCOMPARE(module.status(), QAQCModule::Success);
        QCOMPARE(module.results().keys(), QStringList{"Mg24_ppm"});
        QCOMPARE(module.results().value(QStringLiteral("Mg24_ppm")).accepted, 100.0);
        bool debugEntry = false;
        for (const auto &e : logSince(mark))
            debugEntry =
                debugEntry || (e->type() == LogEntry::leDebug && e->message().contains(QLatin1String("Lonely")));
        QVERIFY(debugEntry);
    }

    void noOutputChannels_data()
    {
        // The state is passed as int so that the enum needs no registration with Qt's meta-type
        // system.
        QTest::addColumn<int>("lastRun");
        QTest::addColumn<QString>("reason");
        QTest::newRow("never run") << int(RunOutcomes::State::NotRun)
                                   << "No results to check: run the trace-elements scheme first";
        QTest::newRow("the run failed")
            << int(RunOutcomes::State::Failed)
            << "No results to check: the trace-elements run failed (At least 1 channel does not have an external "
               "reference material set.)";
    }

    void noOutputChannels()
    {
        QFETCH(int, lastRun);
        QFETCH(QString, reason);
        // Run outcomes are static and not tied to the module, so they are cleared here and again
        // at the end. A failure left behind would change the reason reported by later tests.
        RunOutcomes::clear();
        // A mean of 150 lies 50 % off, beyond the alarm level. Starting from this status shows
        // that the second run really resets it to NotRun rather than leaving the old one.
        oneChannel({150, 150}); // alarm: status SuccessWithAlerts
        QAQCSecondaryCheck module;
        module.setSetting(QStringLiteral("RefMat"), kSRM);
        module.run();
        QCOMPARE(module.status(), QAQCModule::SuccessWithAlerts);

        // Only the outputs go; the material and its group stay, so the reason given must concern
        // the missing channels and not the material.
        Session().data()->removeTimeSeriesByType(TimeSeriesData::tsOutput);
        // The "never run" row records nothing and relies on the cleared outcomes.
        if (lastRun == int(RunOutcomes::State::Failed))
            RunOutcomes::record(QStringLiteral("Trace Elements Next"), RunOutcomes::State::Failed,
                                QStringLiteral("At least 1 channel does not have an external reference material set."));
        QSignalSpy finished(&module, &QAQCModule::finished);
        QSignalSpy report(&module, &QAQCModule::reportChanged);
        const unsigned long mark = MiLog().messageCount();
        module.run();
        QCOMPARE(messageTexts(module), QStringList{reason});
        QCOMPARE(module.status(), QAQCModule::NotRun);
        QCOMPARE(finished.count(), 1);
        // The last report the panel is handed says why.
        QVERIFY(!report.isEmpty());
        QVERIFY(report.last().first().toString().contains(reason.toHtmlEscaped()));
        QVERIFY(module.html().contains(reason.toHtmlEscaped()));
        // The first run produced a table, so its absence here means that the old report was
        // replaced and not merely extended by the reason.
        QVERIFY(!module.html().contains("<table"));
        bool logged = false;
        // Beside the message in the report, the run leaves a hint in the log at information level.
        for (const auto &e : logSince(mark))
            logged =
                logged || (e->type() == LogEntry::leInformation && e->message().contains("Have you run a DRS yet?"));
        QVERIFY(logged);
        RunOutcomes::clear();
    }

    // Records by channel in mass order, with the test's own statistics; below-LOD flags and the plot.
    void recordsAndPlot()
    {
        // The channels are added as Cu, Ca, Mg, while the order by mass is 24, 43, 63. Neither the
        // order of adding nor the alphabetical order (Ca, Cu, Mg) would pass the check below.
        setMaterial(kSRM, {{QStringLiteral("Cu"), 40.0}, {QStringLiteral("Mg"), 100.0}, {QStringLiteral("Ca"), 8e4}});
        const std::vector<double> cu{44.0, 45.0, 44.5}, mg{101.0, 97.0, 99.5}, ca{8.4e4, 8.5e4, 8.6e4};
        addOutput(QStringLiteral("Cu63_ppm"), QStringLiteral("Cu"), cu);
        addOutput(QStringLiteral("Ca43_ppm"), QStringLiteral("Ca"), ca, QStringLiteral("Model"));
        addOutput(QStringLiteral("Mg24_ppm"), QStringLiteral("Mg"), mg);
        // These two properties complete the calibrant text of a channel whose reference is
        // "Model": the three parts are joined by semicolons to "Model;Ca43;Linear".
        channel(QStringLiteral("Ca43_ppm"))->setProperty("ModelChannels", QStringLiteral("Ca43"));
        channel(QStringLiteral("Ca43_ppm"))->setProperty("ModelFitType", QStringLiteral("Linear"));
        const auto group = addGroup(kSRM, 3, SelectionGroup::sgReferenceMaterial);
        // Cu: a mean limit of detection above its mean; Mg: limits all NaN; Ca: below.
        const QList<double> cuLOD{50.0, 52.0, kNaN};
        for (int j = 0; j < 3; ++j) {
            Session()
                .results()
                ->result_ptr(group->selection(j), channel(QStringLiteral("Cu63_ppm")))
                ->setLOD_Longerich(cuLOD[j]);
            Session()
                .results()
                ->result_ptr(group->selection(j), channel(QStringLiteral("Mg24_ppm")))
                ->setLOD_Longerich(kNaN);
            Session()
                .results()
                ->result_ptr(group->selection(j), channel(QStringLiteral("Ca43_ppm")))
                ->setLOD_Longerich(10.0);
        }
        // The NaN is left out of the mean, (50 + 52) / 2 = 51, which lies above copper's mean of
        // 44.5. With limits that are all NaN the mean is NaN too, and such a channel must not
        // count as below its limit.
        QCOMPARE(QAQCSecondaryCheck::meanLOD(group, channel(QStringLiteral("Cu63_ppm"))), 51.0);
        QVERIFY(std::isnan(QAQCSecondaryCheck::meanLOD(group, channel(QStringLiteral("Mg24_ppm")))));

        QAQCSecondaryCheck module;
        module.setSetting(QStringLiteral("RefMat"), kSRM);
        module.run();
        QCOMPARE(module.sortedChannels(), (QStringList{"Mg24_ppm", "Ca43_ppm", "Cu63_ppm"}));
        const QList<std::tuple<QString, std::vector<double>, double>> want{
            {"Mg24_ppm", mg, 100.0}, {"Ca43_ppm", ca, 8e4}, {"Cu63_ppm", cu, 40.0}};
        for (const auto &w : want) {
            const SecondaryCheckResult r = module.results().value(std::get<0>(w));
            const Expected e = expectedOf(std::get<1>(w));
            // The tolerance scales with the mean because the channels range from about 44 to
            // 85000, where one absolute bound would not suit both ends.
            QVERIFY2(qAbs(r.measured - e.measured) <= 1e-9 * e.measured, qPrintable(std::get<0>(w)));
            QCOMPARE(r.accepted, std::get<2>(w));
            // The difference keeps its sign: copper gives (44.5 - 40) * 100 / 40 = 11.25 and
            // magnesium about -0.83.
            QVERIFY(qAbs(r.percentDiff - (e.measured - std::get<2>(w)) * 100.0 / std::get<2>(w)) < 1e-9);
            QVERIFY2(qAbs(r.variation - e.variation) < 1e-9, qPrintable(QString::number(r.variation)));
            QCOMPARE(r.minimum, e.minimum);
            QCOMPARE(r.maximum, e.maximum);
        }
        QCOMPARE(module.results().value(QStringLiteral("Ca43_ppm")).calibrant, QStringLiteral("Model;Ca43;Linear"));
        QCOMPARE(module.results().value(QStringLiteral("Mg24_ppm")).calibrant, QStringLiteral("G_NIST610"));
        QVERIFY(module.results().value(QStringLiteral("Cu63_ppm")).belowLOD);
        QVERIFY(!module.results().value(QStringLiteral("Mg24_ppm")).belowLOD);
        QVERIFY(!module.results().value(QStringLiteral("Ca43_ppm")).belowLOD);

        // Row 0 holds the headings, so rows 1 to 3 are Mg24, Ca43 and Cu63; column 8 tells whether
        // the channel is below its limit.
        const QList<QStringList> rows = tableOf(module.html());
        QCOMPARE(rows.at(1).at(8), QStringLiteral("No")); // Mg24
        QCOMPARE(rows.at(3).at(0), QStringLiteral("Cu63_ppm"));
        QCOMPARE(rows.at(3).at(8), QStringLiteral("Yes"));
        QVERIFY(module.html().contains(cell(QStringLiteral("Yes"), QStringLiteral("red"))));

        // The masked point is a gap; the largest plotted difference sets the y range.
        QCPGraph *graph = module.plot()->graph(0);
        // The masked channel keeps its place with a NaN value, so the other points stay at their
        // positions and the count is still 3.
        QCOMPARE(graph->dataCount(), 3);
        QVERIFY(std::isnan(graph->data()->at(2)->value));
        // Only Mg24 and Ca43 count: the larger is calcium's 6.25, which makes the upper bound
        // 6.875. Including the masked copper would give 12.375.
        const double largest = std::max(qAbs(module.results().value(QStringLiteral("Mg24_ppm")).percentDiff),
                                        qAbs(module.results().value(QStringLiteral("Ca43_ppm")).percentDiff));
        QVERIFY(qAbs(module.plot()->yAxis->range().upper - 1.1 * largest) < 1e-9);
        // The x axis reaches half a step beyond the first and last point: positions 0 to 2 give
        // -0.5 to 2.5.
        QVERIFY(qAbs(module.plot()->xAxis->range().lower + 0.5) < 1e-12);
        QVERIFY(qAbs(module.plot()->xAxis->range().upper - 2.5) < 1e-12);

        // The graph pointer fetched before this second run is read again after it, so the module
        // has to refill the same graph object and not replace it.
        module.setSetting(QStringLiteral("MaskBelowLOD"), false);
        module.run();
        QVERIFY(qAbs(graph->data()->at(2)->value - module.results().value(QStringLiteral("Cu63_ppm")).percentDiff) <
                1e-9);
    }

    void yRange()
    {
        // A difference of 12.5 with 10 % headroom gives 13.75. The range is symmetric about zero
        // even though the only difference is positive.
        oneChannel({112.5, 112.5});
        QAQCSecondaryCheck module;
        module.setSetting(QStringLiteral("RefMat"), kSRM);
        module.run();
        QVERIFY(qAbs(module.plot()->yAxis->range().lower + 13.75) < 1e-9);
        QVERIFY(qAbs(module.plot()->yAxis->range().upper - 13.75) < 1e-9);
    }

    void levels_data()
    {
        QTest::addColumn<double>("measured");
        QTest::addColumn<double>("warning");
        QTest::addColumn<double>("alarm");
        QTest::addColumn<QStringList>("exception");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("colour");
        const QStringList none;
        // The two limits differ at equality: a difference of exactly 15 is not yet a warning,
        // while one of exactly 20 in the next row is already an alarm.
        QTest::newRow("exactly the warning level") << 115.0 << 15.0 << 20.0 << none << int(QAQCModule::Success) << "";
        QTest::newRow("exactly the alarm level")
            << 120.0 << 15.0 << 20.0 << none << int(QAQCModule::SuccessWithAlerts) << "red";
        // The mean of 82.5 gives -17.5, so the levels are compared with the size of the difference
        // and not with its sign.
        QTest::newRow("below, between") << 82.5 << 15.0 << 20.0 << none << int(QAQCModule::SuccessWithWarnings)
                                        << "orange";
        // A difference of 22 is below the warning level of 25 but above the alarm level of 20. The
        // alarm must not depend on the warning being crossed first.
        QTest::newRow("warning above alarm")
            << 122.0 << 25.0 << 20.0 << none << int(QAQCModule::SuccessWithAlerts) << "red";
        // Two texts replace the accuracy warning and alarm levels for the channel: 22 lies between
        // 21 and 30, where the defaults would have raised an alarm.
        QTest::newRow("exception of two texts")
            << 122.0 << 15.0 << 20.0 << QStringList{"21", "30"} << int(QAQCModule::SuccessWithWarnings) << "orange";
        // A single text does not lift the alarm level, so 22 still exceeds the default of 20.
        QTest::newRow("exception of one text")
            << 122.0 << 15.0 << 20.0 << QStringList{"40"} << int(QAQCModule::SuccessWithAlerts) << "red";
        // The unreadable first text does not discard the second: were the alarm level of 30
        // dropped for the default of 20, 22 would be an alarm.
        QTest::newRow("not a number") << 122.0 << 15.0 << 20.0 << QStringList{"x", "30"}
                                      << int(QAQCModule::SuccessWithWarnings) << "orange";
    }

    void levels()
    {
        QFETCH(double, measured);
        QFETCH(double, warning);
        QFETCH(double, alarm);
        QFETCH(QStringList, exception);
        QFETCH(int, status);
        QFETCH(QString, colour);
        oneChannel({measured, measured});
        QAQCSecondaryCheck module;
        module.setSetting(QStringLiteral("RefMat"), kSRM);
        module.setSetting(QStringLiteral("Default Accuracy Warning Value"), warning);
        module.setSetting(QStringLiteral("Default Accuracy Alarm Value"), alarm);
        // The setting is a map from channel name to levels. It is left untouched for rows without
        // an exception, which also covers its default value.
        if (!exception.isEmpty())
            module.setSetting(QStringLiteral("exceptions"), QVariantMap{{QStringLiteral("Mg24_ppm"), exception}});
        QSignalSpy finished(&module, &QAQCModule::finished);
        module.run();
        QCOMPARE(int(module.status()), status);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(int(finished.first().first().value<QAQCModule::Status>()), status);
        // A difference that passes both levels yields one message, not one for each level.
        QCOMPARE(module.messages().size(), status == QAQCModule::Success ? 0 : 1);
        const QString diff = QString::number(measured - 100.0, 'f', 2);
        // On failure only the tail of the report is printed, since the image embedded ahead of the
        // table would swamp the output.
        QVERIFY2(module.html().contains(cell(diff, colour)), qPrintable(module.html().right(2000)));
    }

    void warningText()
    {
        oneChannel({82.5, 82.5});
        QAQCSecondaryCheck module;
        module.setSetting(QStringLiteral("RefMat"), kSRM);
        module.run();
        // Relies on the default warning level of 15 %. The message writes the signed difference as
        // -17.5, whereas the table cell has two fixed decimals, -17.50.
        QCOMPARE(messageTexts(module), QStringList{"Mg24_ppm had a percentage difference from the accepted value "
                                                   "(-17.5%) greater than the warning threshold amount of 15%."});
        QCOMPARE(messageLevels(module), QList<int>{QAQCModule::WarningMessage});
        QVERIFY(module.html().contains(cell(QStringLiteral("-17.50"), QStringLiteral("orange"))));
    }

    // A two-text exception leaves the variation levels at their defaults; an alert then a warning.
    void variationAndOrder()
    {
        clearSession();
        setMaterial(kSRM, {{QStringLiteral("Mg"), 100.0}, {QStringLiteral("Ca"), 100.0}});
        // Two values m(1 - d) and m(1 + d) have a standard deviation of m * d * sqrt(2), so twice
        // that in percent of m is 200 * sqrt(2) * d. Solving for 27 gives d of about 0.0955, that
        // is values near 90.45 and 109.55.
        const double d = 27.0 / (200.0 * std::sqrt(2.0)); // two values m(1 ± d): 27 %RSD
        addOutput(QStringLiteral("Mg24_ppm"), QStringLiteral("Mg"), {125.0, 125.0});
        addOutput(QStringLiteral("Ca43_ppm"), QStringLiteral("Ca"), {100.0 * (1 - d), 100.0 * (1 + d)});
        addGroup(kSRM, 2, SelectionGroup::sgReferenceMaterial);
        QAQCSecondaryCheck module;
        module.setSetting(QStringLiteral("RefMat"), kSRM);
        // Calcium's mean equals its accepted value, so even the tight accuracy levels of 1 and 2
        // are not reached. Its 27 % variation lies between the default levels of 25 and 30 and
        // gives a warning only.
        module.setSetting(QStringLiteral("exceptions"),
                          QVariantMap{{QStringLiteral("Ca43_ppm"), QStringList{"1", "2"}}});
        module.run();
        // The overall status is the more serious of the two findings. Mg24, the lighter channel,
        // is 25 % off and its alert is expected first.
        QCOMPARE(module.status(), QAQCModule::SuccessWithAlerts);
        QCOMPARE(messageLevels(module), (QList<int>{QAQCModule::AlertMessage, QAQCModule::WarningMessage}));
        QVERIFY(messageTexts(module).at(0).startsWith(QLatin1String("Mg24_ppm had a percentage difference")));
        QVERIFY2(messageTexts(module).at(1).startsWith(QLatin1String("Ca43_ppm results had a variation (27% RSD)")),
                 qPrintable(messageTexts(module).at(1)));
        QVERIFY(messageTexts(module).at(1).endsWith(QLatin1String("warning threshold amount of 25% RSD.")));
        QVERIFY(module.html().contains(cell(QStringLiteral("27.00"), QStringLiteral("orange"))));
    }

    // A report of no records before any run is no pass.
    void emptyReport()
    {
        RunOutcomes::clear();
        QAQCSecondaryCheck module;
        QSignalSpy finished(&module, &QAQCModule::finished);
        // Calls the report directly, without run(), to show that this path also finds the reason,
        // sets the status and emits finished once.
        module.updateReport();
        QCOMPARE(module.status(), QAQCModule::NotRun);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(module.html(), QStringLiteral("<p>No results to check: run the trace-elements scheme first</p>"));
    }

    // The report's frame: style, title, plot and table.
    void reportFrame()
    {
        oneChannel({100.0, 100.0});
        QAQCSecondaryCheck module;
        module.setSetting(QStringLiteral("RefMat"), kSRM);
        module.run();
        const QString html = module.html();
        // The highlight colour is taken from the running palette for the same reason as the plain
        // one: the style sheet is built from it.
        const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        QVERIFY(html.startsWith(QLatin1String("     <head>     <style>")));
        QVERIFY(html.contains(QStringLiteral("background-color: rgb(%1,%2,%3);")
                                  .arg(highlight.red())
                                  .arg(highlight.green())
                                  .arg(highlight.blue())));
        QVERIFY(html.contains(QStringLiteral("color: %1;").arg(plainColour())));
        QVERIFY(html.contains(QStringLiteral("<h1>%1</h1><p><img src=\"data:image/png;base64,").arg(kSRM)));
        QVERIFY(html.contains(QLatin1String("</p><br><table id=\"data\"><tr><th><b>Channel</b></th>")));
        QVERIFY(html.contains(QLatin1String("style=\"text-weight=bold\">Sum of Abs % Diffs</td>")));
        QCOMPARE(module.figures().size(), 1);
        // The plot is also offered as a pixmap of fixed size, independent of any widget showing
        // it.
        QCOMPARE(module.figures().first().value<QPixmap>().size(), QSize(850, 425));
    }

    void plainCellsAndEscaping()
    {
        oneChannel({100.0, 100.0}, QStringLiteral("a<b&c"));
        QAQCSecondaryCheck module;
        module.setSetting(QStringLiteral("RefMat"), kSRM);
        module.run();
        // The raw HTML must contain the escaped name, while the parsed table below must give back
        // the original. Together they rule out both missing and double escaping.
        QVERIFY(module.html().contains(cell(QStringLiteral("a&lt;b&amp;c"))));
        const QList<QStringList> rows = tableOf(module.html());
        QVERIFY(rows.size() >= 3); // header, the channel, the sum
        QCOMPARE(rows.at(1).size(), 10);
        QCOMPARE(rows.at(1).at(0), QStringLiteral("a<b&c"));
        QCOMPARE(rows.at(1).at(1), QStringLiteral("Mg"));
    }

    // A report made again states each crossed level once.
    void messagesDoNotPileUp()
    {
        oneChannel({125.0, 125.0});
        QAQCSecondaryCheck module;
        module.setSetting(QStringLiteral("RefMat"), kSRM);
        module.run();
        QCOMPARE(module.messages().size(), 1);
        // No run() follows: changing a setting is enough to judge the existing records again. With
        // the alarm level raised to 30, the 25 % difference drops from an alert to a single
        // warning.
        module.setSetting(QStringLiteral("Default Accuracy Alarm Value"), 30);
        module.setSetting(QStringLiteral("Default Accuracy Warning Value"), 10);
        QCOMPARE(messageLevels(module), QList<int>{QAQCModule::WarningMessage});
        QCOMPARE(module.status(), QAQCModule::SuccessWithWarnings);
    }

    void compareResults_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        QTest::newRow("by mass") << "Mg24_ppm"
                                 << "Ca43_ppm" << true;
        QTest::newRow("reverse") << "Cu63"
                                 << "Ca43" << false;
        // A name without a mass sorts as 0 and so comes before the isotopes.
        QTest::newRow("no mass counts as 0") << "Total"
                                             << "Mg24" << true;
        QTest::newRow("first match anywhere") << "ratio_Sr88"
                                              << "Ba137" << true;
        // "24" has no letters before its digits and counts as 0, which is less than 1. Read as 24
        // it would sort after "Mg1" and the result would be false.
        QTest::newRow("digits need letters before") << "24"
                                                    << "Mg1" << true;
    }

    void compareResults()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QCOMPARE(QAQCSecondaryCheck::compareResults(a, b), less);
    }

    void metaData()
    {
        QAQCSecondaryCheck module;
        QCOMPARE(module.name(), QStringLiteral("Secondary Check"));
        QCOMPARE(module.metaData().type, MireloPlugin::QAQC);
        QCOMPARE(module.metaData().description, QStringLiteral("Checks all elements of a given reference material"));
        QCOMPARE(module.metaData().authors, QStringLiteral("mirelo-plenar developers"));
        // The unique_ptr deletes the new instance at the end of the test; the cast below confirms
        // that it has the module's own type.
        std::unique_ptr<QObject> other(module.newInstance());
        QVERIFY(qobject_cast<QAQCSecondaryCheck *>(other.get()));
    }
};

// The class with Q_OBJECT is declared in a source file, so the moc file included below has to be
// compiled along with it to supply its meta-object.
MIRELO_TEST(TestSecondaryCheck)
#include "tst_secondarycheck.moc"
