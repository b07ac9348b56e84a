#include "dialogdriver.h"
#include "testregistry.h"
#include "windowkit.h"

#include "browser/browserkit.h"
#include "browser/statsplot.h"
#include "browser/timeseriesplot.h"
#include "import/importhelper.h"
#include "importwindow/windowfixture.h"
#include "log/logentry.h"
#include "plugins/pluginmanager.h"
#include "records/mirelosamplemetadata.h"
#include "window/windowsettings.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>

using namespace windowkit;

namespace {

// The error and critical entries of the core log since mark, as text.
QStringList errorsSince(unsigned long mark)
{
    QStringList errors;
    for (unsigned long i = mark; i < MiLog().messageCount(); ++i) {
        const auto entry = MiLog().entryAt(i);
        if (entry && (entry->type() & (LogEntry::leError | LogEntry::leCriticalError)))
            errors << entry->message();
    }
    return errors;
}

// A 3 s Agilent export (13 points a quarter second apart) imported into the session, as a new user's first.
void importShortFile(const QTemporaryDir &dir)
{
    const QString path = wfx::writeFile(dir.filePath("short.csv"),
                                        wfx::agilentCsv(QStringLiteral("short"), 0, 13, 0.25, {"Ca43", "Sr88"},
                                                        [](int c, double t) { return 1000.0 * (c + 1) + t; }));
    ImportHelper::importFile(path);
    settle();
}

} // namespace

// The session window's plots and the selections made for them, with short or no data.
class TestWindowEmptyPlots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Plugins().findPlugins(); }
    void init()
    {
        freshStart();
        wfx::useAgilentDates();
        Settings::setAutoRunDataReduction(Settings::instance(), false);
    }
    void cleanup()
    {
        closeTopLevels();
        undoStack()->clear();
        Session().data()->reset();
        settle();
    }

    // Create > Selections with a duration past the end of a 3 s file, twice, with the plots open: both
    // selections end with the file, the form says so, and nothing is logged as an error.
    void selectionsPastTheFileEnd()
    {
        QTemporaryDir dir;
        importShortFile(dir);
        const auto samples = Session().data()->samplesMetaDataList();
        QCOMPARE(samples.size(), 1);
        const double fileStart = samples.first()->startTimestamp();
        const double fileEnd = samples.first()->endTimestamp();
        QVERIFY(fileEnd - fileStart < 3.5);

        Settings::setPlotsVisible(Settings::instance(), true);
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(child<QWidget>(&window, "plotsFrame")->isVisible());
        const unsigned long mark = MiLog().messageCount();

        QStringList notes;
        const auto readNote = [&notes](QDialog *dialog) { notes << dialog->findChild<QLabel *>("noteLabel")->text(); };
        DialogDriver driver(
            [](QDialog *dialog) {
                dialog->findChild<QTableView *>("tableView")->selectAll();
                dialog->findChild<QComboBox *>("groupComboBox")->setEditText(QStringLiteral("Spots"));
                dialog->findChild<QDoubleSpinBox *>("durationSpinBox")->setValue(10);
                DialogDriver::ok(dialog);
            },
            {QMessageBox::Ok, QMessageBox::Ok},
            [&driver, &readNote](QDialog *dialog) {
                readNote(dialog);
                // The second Create into the group the first one made, then Close.
                if (driver.seen() == 2)
                    DialogDriver::ok(dialog);
                else
                    DialogDriver::cancel(dialog);
            });
        menuEntry(child<QToolButton>(&window, "createButton"), QStringLiteral("Selections"))->trigger();
        settle();

        QCOMPARE(driver.boxes().size(), 2);
        QCOMPARE(driver.boxes().at(1).text, QStringLiteral("Created 1 selections in group Spots"));
        const QString note = QStringLiteral("1 of 1 selections reached past their data file and were clipped to it: "
                                            "short.D.");
        QCOMPARE(notes, QStringList({note, note}));
        const auto group = Session().data()->selectionGroup(QStringLiteral("Spots"));
        QVERIFY(group);
        QCOMPARE(group->count(), 2);
        for (const auto &selection : group->selections()) {
            QCOMPARE(selection->startTimestamp(), fileStart);
            QCOMPARE(selection->endTimestamp(), fileEnd);
        }
        // The group's row: the whole run with the new selections as bands; a selection's cell of a channel: its
        // points and result.
        auto *timeSeries = window.findChild<TimeSeriesPlot *>();
        const QModelIndex groupRow = browserkit::rowOf(proxy(&window), group);
        tree(&window)->setCurrentIndex(groupRow);
        settle();
        QVERIFY(timeSeries->showsWholeRun());
        QCOMPARE(timeSeries->bandCount(), 2);
        QVERIFY(!timeSeries->showsEmptyState());
        int column = 0;
        while (column < proxy(&window)->columnCount(groupRow) &&
               proxy(&window)->headerData(column, Qt::Horizontal).toString() != QLatin1String("Ca43"))
            ++column;
        tree(&window)->setCurrentIndex(proxy(&window)->index(1, column, groupRow));
        settle();
        QVERIFY(!timeSeries->showsWholeRun());
        QVERIFY(!timeSeries->showsEmptyState());
        QCOMPARE(timeSeries->yAxis->label(), QStringLiteral("Ca43"));
        QCOMPARE(errorsSince(mark), QStringList());
    }

    // Opening the plots on a session with nothing in it, or with data but no selections: no error, and
    // plots with nothing to draw show their empty state without a time axis of 1970.
    void plotsOnSessionsWithoutAblations_data()
    {
        QTest::addColumn<bool>("data");
        QTest::newRow("empty session") << false;
        QTest::newRow("data, no selections") << true;
    }

    void plotsOnSessionsWithoutAblations()
    {
        QFETCH(bool, data);
        QTemporaryDir dir;
        if (data)
            importShortFile(dir);
        // A group without selections, for the current cell and for drawing into.
        Session().data()->createSelectionGroup(QStringLiteral("Spots"), SelectionGroup::sgSample);
        Settings::setPlotsVisible(Settings::instance(), false);
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const unsigned long mark = MiLog().messageCount();
        // The current cell's plots, then the frame shown.
        tree(&window)->setCurrentIndex(proxy(&window)->index(0, 0));
        child<QToolButton>(&window, "plotsButton")->click();
        settle();
        QVERIFY(child<QWidget>(&window, "plotsFrame")->isVisible());

        auto *timeSeries = window.findChild<TimeSeriesPlot *>();
        timeSeries->replot();
        QCOMPARE(timeSeries->showsEmptyState(), !data);
        QCOMPARE(timeSeries->xAxis->tickLabels(), data);
        if (data)
            QVERIFY(timeSeries->xAxis->range().lower > 1e9);
        auto *stats = window.findChild<StatsPlot *>();
        QVERIFY(stats->showsEmptyState());
        QVERIFY(!stats->xAxis->tickLabels() && !stats->yAxis->tickLabels());
        // A drag on an empty plot makes no selection, though a group is chosen to draw into.
        QVERIFY(Session().data()->activeSelectionGroup());
        if (!data) {
            const QPoint from = timeSeries->axisRect()->rect().center();
            QTest::mousePress(timeSeries, Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseRelease(timeSeries, Qt::LeftButton, Qt::NoModifier, from + QPoint(80, 0));
            QCOMPARE(undoStack()->count(), 0);
        }
        QCOMPARE(errorsSince(mark), QStringList());
    }
};

MIRELO_TEST(TestWindowEmptyPlots)
#include "tst_windowemptyplots.moc"
