/*
 * Runs the window's offset synchronisation on a small generated run whose data lag the laser log
 * by 3 s. Each test gets a freshly scanned window, sets starting offsets through the log model,
 * selects rows in the file and sample tables, and then starts the coarse alignment or
 * synchronise(). The latter goes on after it returns, so tests wait for synchronising() to turn
 * false before they read the offsets. The starting offsets double as markers: a value that
 * survives shows that nothing was written to that sample.
 */
#include "import/importsettings.h"
#include "import/offsetsynchroniser.h"
#include "messagecapture.h"
#include "testregistry.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QTableView *table(ImportWidget *w, const char *name)
{
    return wfx::child<QTableView>(w, name);
}

// Writes through the model, not the table, so every sample gets the value whatever is selected,
// sorted or excluded.
void setOffsets(ImportWidget *w, double value)
{
    LogSamplesModel *model = wfx::logModel(w);
    for (int r = 0; r < model->rowCount(); ++r)
        model->setData(model->index(r, 0), value, LogSamplesModel::SampleOffsetRole);
}

bool syncAndWait(ImportWidget *w)
{
    w->synchronise();
    QElapsedTimer clock;
    clock.start();
    // qWait() keeps the event loop turning, which the run needs to report its end. After 20 s the
    // wait is given up and the function returns false.
    while (w->synchronising() && clock.elapsed() < 20000)
        QTest::qWait(10);
    return !w->synchronising();
}

} // namespace

// The laser log's clock lined up with the data's: coarse alignment and the four data modes.
class TestSynchronise : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { wfx::useAgilentDates(); }
    void init()
    {
        wfx::clearWindowSettings();
        // The previous window is already gone through cleanup(), so replacing the folder here
        // doesn't pull files from under a live window.
        m_dir.reset(new QTemporaryDir);
        wfx::writeRun(m_dir->path(), 3, 3.0);
        m_window.reset(new ImportWidget);
        QVERIFY(wfx::scanAndWait(m_window.get(), m_dir->path()));
        QCOMPARE(wfx::dataModel(m_window.get())->rowCount(), 3);
        QCOMPARE(wfx::logModel(m_window.get())->rowCount(), 3);
    }
    void cleanup() { m_window.reset(); }

    void coarseAlignmentToSelectedRowsOnly()
    {
        ImportWidget *w = m_window.get();
        // The earliest start is searched for, so the test doesn't depend on the order of the files
        // in the model.
        QDateTime first = wfx::dataModel(w)->dataFiles().first().startTime;
        for (const auto &f : wfx::dataModel(w)->dataFiles())
            first = std::min(first, f.startTime);
        const double firstSeconds = double(first.toMSecsSinceEpoch()) / 1000.0;
        // This sample becomes the earliest in the log, 5.25 s before the first data file, so the
        // coarse alignment has to come out as 5.25.
        wfx::logModel(w)->appendLogFile(wfx::logFile({wfx::sample("early", firstSeconds - 5.25, firstSeconds + 1)}));
        setOffsets(w, 0.0);
        wfx::selectRows(table(w, "logSamplesTable"), {0, 1});
        w->alignToFirstDataFile();
        const QList<double> got = wfx::offsets(w);
        int written = 0;
        for (double o : got)
            written += std::abs(o - 5.25) < 1e-9 ? 1 : 0;
        // Of the four samples, only the two selected ones take 5.25; the other two keep the 0.0
        // set before.
        QCOMPARE(written, 2);
        QCOMPARE(got.count(0.0), got.size() - 2);
        // With no row selected nothing is written.
        setOffsets(w, 1.0);
        table(w, "logSamplesTable")->clearSelection();
        w->alignToFirstDataFile();
        QCOMPARE(wfx::offsets(w), QList<double>({1.0, 1.0, 1.0, 1.0}));
    }

    void dataModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("files");
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("auto, three and three") << 0 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2} << "Pairwise";
        // Auto goes by the selected counts: equal counts give Pairwise, while two files against
        // three samples give Selection.
        QTest::newRow("auto, two and three") << 0 << QList<int>{0, 1} << QList<int>{0, 1, 2} << "Selection";
        // An empty selection stands for all rows, so the three files and three samples are still
        // paired and all three offsets are checked.
        QTest::newRow("auto, nothing selected") << 0 << QList<int>{} << QList<int>{} << "Pairwise";
        QTest::newRow("selection") << 1 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2} << "Selection";
        QTest::newRow("local") << 3 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2} << "Local";
    }

    // Every mode finds the 3 s lag; Selection logs one value, the others one per sample.
    void dataModes()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, files);
        QFETCH(QList<int>, samples);
        QFETCH(QString, resolved);
        ImportWidget *w = m_window.get();
        Settings::setImportSyncDataMode(Settings::instance(), mode);
        // Local refines the offset a sample already has, so it starts near the lag, at 2.0; the
        // other modes have to find 3 s from 0.
        setOffsets(w, resolved == "Local" ? 2.0 : 0.0);
        wfx::selectRows(table(w, "dataFilesTable"), files);
        wfx::selectRows(table(w, "logSamplesTable"), samples);
        MessageCapture capture;
        QVERIFY(syncAndWait(w));
        int named = 0, plain = 0;
        for (const QString &line : capture.lines()) {
            if (!line.startsWith("Synced offset: "))
                continue;
            (line.contains("\"S") ? named : plain) += 1;
        }
        QCOMPARE(named, resolved == "Selection" ? 0 : 3);
        QCOMPARE(plain, resolved == "Selection" ? 1 : 0);
        for (double o : wfx::offsets(w))
            QVERIFY2(std::abs(o - 3.0) < 0.5, qPrintable(QString::number(o)));
    }

    // Pairwise in force with unequal counts: the warning, and nothing changes (Auto too).
    void pairwiseCountsMustMatch_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("files");
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<int>("excluded");
        QTest::addColumn<QString>("text");
        const QString text = "The number of selected data files must match the number of selected log samples. "
                             "You have selected %1 files and %2 samples.";
        QTest::newRow("explicit, 2 and 3") << 2 << QList<int>{0, 1} << QList<int>{0, 1, 2} << -1 << text.arg(2).arg(3);
        // Auto sees three files and three selected samples and settles on Pairwise. The excluded
        // sample is dropped only afterwards, which leaves 3 against 2 and brings the warning.
        QTest::newRow("auto, a selected sample excluded")
            << 0 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2} << 1 << text.arg(3).arg(2);
    }

    void pairwiseCountsMustMatch()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, files);
        QFETCH(QList<int>, samples);
        QFETCH(int, excluded);
        QFETCH(QString, text);
        ImportWidget *w = m_window.get();
        Settings::setImportSyncDataMode(Settings::instance(), mode);
        setOffsets(w, 7.0);
        // An excluded value of -1 means that no sample is excluded in this row.
        if (excluded >= 0)
            wfx::logModel(w)->setData(wfx::logModel(w)->index(excluded, 0), true, LogSamplesModel::SampleExcludedRole);
        wfx::selectRows(table(w, "dataFilesTable"), files);
        wfx::selectRows(table(w, "logSamplesTable"), samples);
        QString shown, title;
        // The answer has to be arranged first, because synchronise() doesn't return until the
        // modal warning is closed.
        wfx::answerNextModal(w, wfx::pressButton(QMessageBox::Ok, &shown, &title));
        w->synchronise();
        QCOMPARE(title, QStringLiteral("Error"));
        QCOMPARE(shown, text);
        QVERIFY(!w->synchronising());
        QCOMPARE(wfx::offsets(w), QList<double>({7.0, 7.0, 7.0}));
    }

    void cancelKeepsEarlierOffsets()
    {
        ImportWidget *w = m_window.get();
        Settings::setImportSyncDataMode(Settings::instance(), Settings::Selection);
        setOffsets(w, 7.0);
        // Not syncAndWait() here: the run must still be going when the progress dialog is looked
        // up and its button clicked.
        w->synchronise();
        auto *progress = w->findChild<QProgressDialog *>();
        QVERIFY(progress);
        QVERIFY(!progress->findChildren<QPushButton *>().isEmpty());
        progress->findChildren<QPushButton *>().first()->click();
        // The click only asks the run to stop, so its end is awaited before the offsets are
        // compared.
        QTRY_VERIFY(!w->synchronising());
        QCOMPARE(wfx::offsets(w), QList<double>({7.0, 7.0, 7.0}));
    }

    // Sorted by name, each offset still reaches its own sample; an excluded one gets none.
    void offsetsLandOnTheirRows()
    {
        ImportWidget *w = m_window.get();
        Settings::setImportSyncDataMode(Settings::instance(), Settings::Local);
        LogSamplesModel *model = wfx::logModel(w);
        // Each sample starts from a different guess; Local refines it to the lag.
        for (int r = 0; r < 3; ++r)
            model->setData(model->index(r, 0), 2.0 + 0.5 * r, LogSamplesModel::SampleOffsetRole);
        // The guesses are 2.0, 2.5 and 3.0. Sample 2 is excluded although its row is selected
        // below, so its 3.0 has to come back unchanged.
        model->setData(model->index(2, 0), true, LogSamplesModel::SampleExcludedRole);
        // Descending order puts the last sample in table row 0, so table rows and model rows
        // differ. An offset stored by table row would land on the wrong sample.
        table(w, "logSamplesTable")->sortByColumn(1, Qt::DescendingOrder);
        wfx::selectRows(table(w, "logSamplesTable"), {0, 1, 2});
        wfx::selectRows(table(w, "dataFilesTable"), {0, 1, 2});
        QVERIFY(syncAndWait(w));
        const QList<double> got = wfx::offsets(w);
        QVERIFY2(std::abs(got[0] - 3.0) < 0.5, qPrintable(QString::number(got[0])));
        QVERIFY2(std::abs(got[1] - 3.0) < 0.5, qPrintable(QString::number(got[1])));
        QCOMPARE(got[2], 3.0);
    }

    // A Local window after the last data time ends the run in the guard; earlier offsets stand.
    void localWindowPastTheData()
    {
        ImportWidget *w = m_window.get();
        Settings::setImportSyncDataMode(Settings::instance(), Settings::Local);
        setOffsets(w, 2.5);
        LogSamplesModel *model = wfx::logModel(w);
        // An offset of a million seconds moves the window of S2 far beyond the end of the data,
        // while the first two samples stay close to the lag at 2.5.
        model->setData(model->index(2, 0), 1.0e6, LogSamplesModel::SampleOffsetRole);
        wfx::selectRows(table(w, "logSamplesTable"), {0, 1, 2});
        wfx::selectRows(table(w, "dataFilesTable"), {0, 1, 2});
        QVERIFY(syncAndWait(w));
        QVERIFY(wfx::logHolds("Uncaught exception: The synchronisation window of S2 holds no data"));
        // The first two samples were refined from 2.5 to about 3 before S2 failed and keep that
        // result; S2 keeps its starting value.
        const QList<double> got = wfx::offsets(w);
        QVERIFY(std::abs(got[0] - 3.0) < 0.5);
        QVERIFY(std::abs(got[1] - 3.0) < 0.5);
        QCOMPARE(got[2], 1.0e6);
    }

private:
    // Members are destroyed in reverse order, so with the folder declared first the window goes
    // before the files it was scanned from.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ImportWidget> m_window;
};

MIRELO_TEST(TestSynchronise)
#include "tst_synchronise.moc"
