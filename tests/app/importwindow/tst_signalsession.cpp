/*
 * Imports two synthetic data files into the global session and works on their selections in two
 * ways: through the dialog that proposes them from the signal, and by mouse in the whole-run plot.
 * Both tests then step through the shared undo stack and look at the session again, so they rely
 * on init() having emptied both. Expected times are the synthetic ablation or drag times added to
 * wfx::baseSeconds(), the start of the first file.
 */
#include "base/mpapplication.h"
#include "browser/signalselectionsdialog.h"
#include "browser/timeseriesplot.h"
#include "import/selecteddataimport.h"
#include "plugins/abstractimporter.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "store/datamanager.h"
#include "testregistry.h"
#include "windowfixture.h"

#include <QMouseEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

namespace {

// Two files of two ablations each (10-25 s and 40-60 s after their start) in the session.
void importTwoFiles(const QString &folder)
{
    // Both lit ranges are half open. A lit reading is 100000 for Ca43 and 50000 for Sr88, against
    // 100 and 50 between ablations.
    const auto value = [](int channel, double t) {
        const bool lit = (t >= 10.0 && t < 25.0) || (t >= 40.0 && t < 60.0);
        return (lit ? 1e5 : 100.0) / (channel + 1);
    };
    // 320 readings of 0.25 s make each file 80 s long. The second starts at 100 s, so the run
    // spans 0 to 180 s with a gap from 80 to 100 s.
    for (int i = 0; i < 2; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("STD-%1.csv").arg(i + 1));
        wfx::writeFile(path, wfx::agilentCsv("STD", 100.0 * i, 320, 0.25, {"Ca43", "Sr88"}, value));
        DataFilesModel::DataFile file = DataFilesModel::loadDataFile(path, false);
        QVERIFY2(SelectedDataImport::importDataFile(file), qPrintable(file.status));
        // The importer that loadDataFile() left in the file record is still the caller's to delete
        // after the import.
        delete file.importer;
    }
}

QStringList groupNames()
{
    QStringList names = Session().data()->selectionGroupNames();
    // Sorted so that comparisons don't depend on the order in which the session lists its groups.
    names.sort();
    return names;
}

} // namespace

// Create > Selections from signal in the session window and the whole-run plot.
class TestSignalSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The session and the undo stack outlive a test, so both are reset here; otherwise groups and
    // undo steps of the previous test would upset the counts.
    void init()
    {
        wfx::useAgilentDates();
        Session().newSession();
        undoStack()->clear();
        wfx::setMaterials({});
    }

    void createFromSignalIsUndoable()
    {
        QTemporaryDir dir;
        importTwoFiles(dir.path());
        SignalSelectionsDialog dialog;
        QCOMPARE(dialog.proposal().log.samples.size(), 4);
        QCOMPARE(dialog.proposal().baselines.size(), 4);
        // The proposed group renamed before it is made.
        auto *groups = dialog.findChild<QTableWidget *>(QStringLiteral("signalGroupsTable"));
        // All four proposed samples fall under STD, hence a single row. Its text is the name that
        // accept() gives the group.
        QCOMPARE(groups->rowCount(), 1);
        QCOMPARE(groups->item(0, 0)->text(), QStringLiteral("STD"));
        groups->item(0, 0)->setText(QStringLiteral("G_NIST610"));
        const QStringList before = groupNames();
        dialog.accept();
        QCOMPARE(groupNames(), QStringList({"Baselines", "G_NIST610"}));
        const auto standard = Session().data()->selectionGroup(QStringLiteral("G_NIST610"));
        QCOMPARE(standard->type(), SelectionGroup::sgReferenceMaterial);
        QCOMPARE(standard->count(), 4);
        QStringList names;
        for (const auto &s : standard->selections())
            names << s->name();
        QCOMPARE(names, (QStringList{"STD-1 #1", "STD-1 #2", "STD-2 #1", "STD-2 #2"}));
        const double zero = wfx::baseSeconds();
        // The first ablation lasts from 10 to 25 s and its selection from 12 to 23 s, 2 s inside
        // each end. The tolerance of 0.3 s leaves room for one 0.25 s reading.
        QVERIFY(std::abs(standard->selections().first()->startTimestamp() - (zero + 12.0)) < 0.3);
        QVERIFY(std::abs(standard->selections().first()->endTimestamp() - (zero + 23.0)) < 0.3);
        QCOMPARE(Session().data()->firstBaselineGroup()->count(), 4);

        // accept() must count as one undo step: a single undo brings back the earlier group names,
        // and a single redo restores the group with all four selections.
        undoStack()->undo();
        QCOMPARE(groupNames(), before);
        undoStack()->redo();
        QCOMPARE(groupNames(), QStringList({"Baselines", "G_NIST610"}));
        QCOMPARE(Session().data()->selectionGroup(QStringLiteral("G_NIST610"))->count(), 4);
    }

    void wholeRunDrawsAndDrags()
    {
        QTemporaryDir dir;
        importTwoFiles(dir.path());
        DataManager *data = Session().data();
        const auto group = data->createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
        TimeSeriesPlot plot;
        plot.resize(800, 400);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        // No selection: the whole run, not an empty axis.
        plot.plotSelection(nullptr, nullptr);
        QVERIFY(plot.showsWholeRun());
        QCOMPARE(plot.bandCount(), 0);
        const double zero = wfx::baseSeconds();
        QVERIFY(plot.xAxis->range().lower <= zero + 1.0 && plot.xAxis->range().upper >= zero + 179.0);

        // Dragging over empty time draws a selection into the current group.
        data->setActiveSelectionGroup(group);
        plot.plotWholeRun(nullptr, true);
        // About 180 s across at most 800 pixels is at least 0.22 s a pixel, so times cut to whole
        // pixels are compared with a tolerance of 0.5 s.
        const auto px = [&plot](double t) { return QPoint(int(plot.xAxis->coordToPixel(t)), plot.height() / 2); };
        // A move with the button held (QTest's own moves carry no buttons).
        const auto dragTo = [&plot](const QPoint &at) {
            QMouseEvent move(QEvent::MouseMove, at, plot.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&plot, &move);
        };
        QTest::mousePress(&plot, Qt::LeftButton, Qt::NoModifier, px(zero + 12.0));
        dragTo(px(zero + 18.0));
        // The selection ends where the button is released, at 20 s, not at the last move to 18 s.
        QTest::mouseRelease(&plot, Qt::LeftButton, Qt::NoModifier, px(zero + 20.0));
        QCOMPARE(group->count(), 1);
        QCOMPARE(plot.bandCount(), 1);
        const auto drawn = group->selections().first();
        QVERIFY(std::abs(drawn->startTimestamp() - (zero + 12.0)) < 0.5);
        QVERIFY(std::abs(drawn->endTimestamp() - (zero + 20.0)) < 0.5);

        // Dragging its body moves it; undo puts it back, and undo again takes it away.
        const double start = drawn->startTimestamp();
        // 16 s is the middle of the 12 to 20 s selection, away from its edges, so the press grabs
        // the body. Going from 16 to 46 s shifts it by 30 s.
        QTest::mousePress(&plot, Qt::LeftButton, Qt::NoModifier, px(zero + 16.0));
        dragTo(px(zero + 46.0));
        QTest::mouseRelease(&plot, Qt::LeftButton, Qt::NoModifier, px(zero + 46.0));
        QVERIFY(std::abs(drawn->startTimestamp() - (start + 30.0)) < 0.5);
        undoStack()->undo();
        QCOMPARE(drawn->startTimestamp(), start);
        undoStack()->undo();
        QCOMPARE(group->count(), 0);
        QCOMPARE(plot.bandCount(), 0);
    }
};

MIRELO_TEST(TestSignalSession)
#include "tst_signalsession.moc"
