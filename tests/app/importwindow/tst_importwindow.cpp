/*
 * Works the ImportWidget as a user would, with clicks, drops, keys and mouse drags on children
 * found by object name, then compares pages, table columns, plot ranges and stored settings. Page
 * 0 takes the folder, page 1 synchronises, and on page 3 the Continue button turns into Import.
 * Settings carry state from one window to the next: a cancelled window writes its layout there and
 * a new one reads it, so init() clears them before each test. Tests in which the window closes
 * itself create it on the heap and watch its deletion through a QPointer.
 */
#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "import/importcustomplot.h"
#include "import/importsettings.h"
#include "plugins/pluginmanager.h"
#include "testregistry.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One small export the Agilent reader takes, so that Continue leads on (a folder without data files
// keeps it disabled).
void writeOneDataFile(const QTemporaryDir &dir)
{
    // The date set-up goes with the file, as the reader needs it and this class has no
    // initTestCase() to do it. The constant signal of 100.0 is enough, because the tests that use
    // this file look at pages and signals, not at values.
    wfx::useAgilentDates();
    wfx::writeFile(dir.filePath(QStringLiteral("one.csv")),
                   wfx::agilentCsv(QStringLiteral("one"), 0, 40, 0.25, {"Ca43"}, [](int, double) { return 100.0; }));
}

} // namespace

namespace {

// Goes by the model's column order, so a column dragged elsewhere in the header keeps its place in
// this list.
QStringList visibleColumns(QTableView *table)
{
    QStringList shown;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        if (!table->isColumnHidden(c))
            shown << table->model()->headerData(c, Qt::Horizontal).toString();
    return shown;
}

// QIcon has no equality operator, so icons are compared by the pixels they render at one fixed
// size.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

QStackedWidget *pages(ImportWidget *w)
{
    return wfx::child<QStackedWidget>(w, "stackedWidget");
}

// Samples in the window's log model, without files to read.
void addSamples(ImportWidget *w, const QList<LogSample> &samples)
{
    wfx::logModel(w)->appendLogFile(wfx::logFile(samples));
}

// sendEvent() delivers at once, so the effect of an event can be checked as soon as this returns.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &at, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers)
{
    // A release reports no button held; a press or a move reports the left one held, even a move
    // sent after the release. The window can therefore not tell a finished drag from the held
    // buttons of such a move, and has to remember press and release itself.
    QMouseEvent event(type, at, target->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), modifiers);
    QApplication::sendEvent(target, &event);
}

} // namespace

// The window itself: first start, closing, page flow, drops, resizing, shortcuts and the offset drag.
class TestImportWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { wfx::clearWindowSettings(); }

    void firstStart()
    {
        // The spy has to exist before the window, because the plugin reload it counts happens
        // inside the constructor.
        QSignalSpy reloaded(&Plugins(), &PluginManager::pluginsChanged);
        ImportWidget w;
        QVERIFY(reloaded.count() >= 1);
        QCOMPARE(w.objectName(), QStringLiteral("ImportWidget"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Data import"));
        QCOMPARE(w.size(), QSize(1150, 750));
        QCOMPARE(pages(&w)->currentIndex(), 0);
        // isHidden() is used because this window is never shown: isVisible() would be false for
        // any child, whatever its own state.
        QVERIFY(wfx::child<QFrame>(&w, "bottomFrame")->isHidden());
        auto *data = wfx::child<QTableView>(&w, "dataFilesTable");
        auto *logs = wfx::child<QTableView>(&w, "logSamplesTable");
        auto *selections = wfx::child<QTableView>(&w, "selectionsTable");
        // The model has more columns than these four; the rest start hidden.
        QCOMPARE(visibleColumns(data), QStringList({"File", "Channels", "Start", "Duration"}));
        QCOMPARE(visibleColumns(logs), QStringList({"File", "Name", "Start", "Duration", "Offset"}));
        QCOMPARE(visibleColumns(selections),
                 QStringList({"Name", "Destination", "Start", "End", "Spot size", "Start crop", "End crop"}));
        // The section is a logical index that counts hidden columns too, so 3 does not have to be
        // the fourth heading listed above.
        QCOMPARE(data->horizontalHeader()->sortIndicatorSection(), 3);
        QCOMPARE(data->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(logs->horizontalHeader()->sortIndicatorSection(), 3);
        auto *groups = wfx::child<QTableView>(&w, "groupsTable");
        QCOMPARE(groups->horizontalHeader()->sortIndicatorSection(), 0);
        // The groups are ordered by a value the model gives under its own role, not by the text
        // displayed. The cast also requires the table to sit on a sort proxy.
        QCOMPARE(qobject_cast<QSortFilterProxyModel *>(groups->model())->sortRole(), int(Qt::UserRole + 2));

        auto *splines = wfx::child<QComboBox>(&w, "splineTypeComboBox");
        QCOMPARE(splines->count(), 22);
        QCOMPARE(splines->itemText(0), QStringLiteral("MeanMean"));
        // The item data is the enum value and runs two ahead of the position: item 0 holds 2 and
        // item 21 holds 23. Code that reads the box must take the data, not the index.
        for (int i = 0; i < splines->count(); ++i)
            QCOMPARE(splines->itemData(i).toInt(), i + 2);
        QCOMPARE(splines->currentText(), QStringLiteral("Spline_AutoSmooth"));
        // The slider counts in hundredths, so the stored default of 0.6 shows as 60. Moving it to
        // 75 stores 0.75 at once, without closing the window.
        QCOMPARE(wfx::child<QSlider>(&w, "matchRatioSlider")->value(), 60);
        wfx::child<QSlider>(&w, "matchRatioSlider")->setValue(75);
        QCOMPARE(Settings::NameMatchingCutoff(Settings::instance()), 0.75);
        QCOMPARE(wfx::child<QComboBox>(&w, "syncDataModeComboBox")->itemData(3).toInt(), 3);
    }

    void cancelOnEveryPage_data()
    {
        QTest::addColumn<int>("page");
        for (int p = 0; p < 4; ++p)
            QTest::newRow(qPrintable(QStringLiteral("page %1").arg(p))) << p;
    }

    // Cancel stores the layout and options, signals aborted once, and the next window restores them.
    void cancelOnEveryPage()
    {
        QFETCH(int, page);
        QTemporaryDir empty;
        // The pointer turns null when the window is deleted, which is how the test sees that
        // Cancel really closed it.
        QPointer<ImportWidget> w = new ImportWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QSignalSpy aborted(w.data(), &ImportWidget::aborted);
        QSignalSpy finishing(w.data(), &ImportWidget::importAboutToFinish);
        // Page 0 is tested as a fresh window that has scanned nothing; the other pages come after
        // a scan.
        if (page > 0)
            QVERIFY(wfx::scanAndWait(w, empty.path()));
        // The page is set directly, because an empty folder keeps Continue disabled and clicks
        // would not get there.
        pages(w)->setCurrentIndex(page);
        // Column 5 is Duration, so the next window is expected to show File, Channels and Start.
        wfx::child<QTableView>(w, "dataFilesTable")->setColumnHidden(5, true);
        wfx::child<QComboBox>(w, "syncMethodComboBox")->setCurrentIndex(1);
        wfx::child<QComboBox>(w, "syncDataModeComboBox")->setCurrentIndex(3);
        wfx::child<QCheckBox>(w, "showLabelsCheckBox")->setChecked(false);
        wfx::child<QPushButton>(w, "cancelButton")->click();
        // The two signals exclude each other: cancelling gives aborted and no importAboutToFinish,
        // and importing gives the reverse.
        QCOMPARE(aborted.count(), 1);
        QCOMPARE(finishing.count(), 0);
        // Deletion on close is deferred to the event loop, so the check has to keep that loop
        // running until the pointer is null.
        QTRY_VERIFY(w.isNull());

        QSettings *s = Settings::instance();
        QCOMPARE(Settings::ImportSyncMethod(s), 1);
        QCOMPARE(Settings::ImportSyncDataMode(s), 3);
        QCOMPARE(Settings::ImportShowLabels(s), false);
        // The saved layouts are opaque bytes, so just their presence is checked here. The window
        // built below shows whether they can be restored.
        for (const char *key : {"ImportWidgetGeometry", "ImportWidgetSplitterState", "ImportDataColumns",
                                "ImportLogColumns", "ImportSelectionColumns", "ImportShowAllSamplesInFile"})
            QVERIFY2(s->contains(QString::fromLatin1(key)), key);

        QSignalSpy reloaded(&Plugins(), &PluginManager::pluginsChanged);
        ImportWidget next;
        QVERIFY(reloaded.count() >= 1);
        // The page is not part of what is stored: a new window starts on page 0, whichever page
        // the last one was cancelled on.
        QCOMPARE(pages(&next)->currentIndex(), 0);
        QCOMPARE(visibleColumns(wfx::child<QTableView>(&next, "dataFilesTable")),
                 QStringList({"File", "Channels", "Start"}));
        QCOMPARE(wfx::child<QComboBox>(&next, "syncMethodComboBox")->currentIndex(), 1);
        QCOMPARE(wfx::child<QComboBox>(&next, "syncDataModeComboBox")->currentIndex(), 3);
        QVERIFY(!wfx::child<QCheckBox>(&next, "showLabelsCheckBox")->isChecked());
    }

    void unreadableHeaderStateShowsEveryColumn()
    {
        Settings::setImportDataColumns(Settings::instance(), QByteArray("not a header state"));
        ImportWidget w;
        // A stored state that cannot be restored is not treated like an absent one: all 7 columns
        // show, not the 4 of a first start.
        QCOMPARE(visibleColumns(wfx::child<QTableView>(&w, "dataFilesTable")).size(), 7);
    }

    void importClosesWithoutAborted()
    {
        QTemporaryDir folder;
        // Without a data file Continue would stay disabled and the clicks below would do nothing.
        writeOneDataFile(folder);
        QPointer<ImportWidget> w = new ImportWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QSignalSpy aborted(w.data(), &ImportWidget::aborted);
        QSignalSpy finishing(w.data(), &ImportWidget::importAboutToFinish);
        QVERIFY(wfx::scanAndWait(w, folder.path()));
        auto *next = wfx::child<QPushButton>(w, "continueButton");
        next->click();
        next->click();
        // Two clicks lead from page 1 to page 3. The check makes sure that the third click is the
        // one that imports.
        QCOMPARE(pages(w)->currentIndex(), 3);
        next->click();
        QCOMPARE(finishing.count(), 1);
        QCOMPARE(aborted.count(), 0);
        QTRY_VERIFY(w.isNull());
    }

    // Each row names a start page, the button pressed there and the page it leads to. The
    // remaining columns give the state expected afterwards: whether the bottom bar shows, and the
    // text, icon and tip of the Continue button.
    void pageFlow_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("barShown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("tip");
        QTest::newRow("continue on 1") << 1 << "continueButton" << 2 << true << "Continue"
                                       << "arrow-right"
                                       << "";
        QTest::newRow("continue on 2") << 2 << "continueButton" << 3 << true << "Import"
                                       << "download"
                                       << "Import the selected data";
        // Page 2 has a tip when reached by going back from page 3, but none when reached by
        // Continue from page 1, so the expected tip depends on the way taken.
        QTest::newRow("back on 3") << 3 << "backButton" << 2 << true << "Continue"
                                   << "arrow-right"
                                   << "Continue to selections setup";
        QTest::newRow("back on 2") << 2 << "backButton" << 1 << true << "Continue"
                                   << "arrow-right"
                                   << "";
        QTest::newRow("back on 1") << 1 << "backButton" << 0 << false << "Continue"
                                   << "arrow-right"
                                   << "";
        // Reset hides the bar and leaves the button as it was on page 3, so text, icon and tip are
        // still those of Import. Going back step by step ends on the same page with Continue
        // instead.
        QTest::newRow("reset on 3") << 3 << "resetButton" << 0 << false << "Import"
                                    << "download"
                                    << "Import the selected data";
    }

    void pageFlow()
    {
        QFETCH(int, from);
        QFETCH(QString, button);
        QFETCH(int, to);
        QFETCH(bool, barShown);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(QString, tip);
        QTemporaryDir folder;
        // The loop below clicks until the start page is reached. It ends because this file enables
        // Continue; a click on a disabled button does nothing and the loop would never finish.
        writeOneDataFile(folder);
        ImportWidget w;
        QVERIFY(wfx::scanAndWait(&w, folder.path()));
        auto *next = wfx::child<QPushButton>(&w, "continueButton");
        // Reach the page through the buttons, as a user does.
        while (pages(&w)->currentIndex() < from)
            next->click();
        // For a start on page 1 the loop makes no click, as the scan has already led there; for
        // page 3 it makes two.
        QCOMPARE(pages(&w)->currentIndex(), from);
        wfx::child<QPushButton>(&w, qPrintable(button))->click();
        QCOMPARE(pages(&w)->currentIndex(), to);
        QCOMPARE(!wfx::child<QFrame>(&w, "bottomFrame")->isHidden(), barShown);
        QCOMPARE(next->text(), text);
        QCOMPARE(iconImage(next->icon()), iconImage(Awesome()->icon(icon)));
        QCOMPARE(next->toolTip(), tip);
    }

    void resetClearsOffsets()
    {
        ImportWidget w;
        // Both samples begin with an offset other than zero, so the zeros below must come from
        // reset().
        addSamples(&w, {wfx::sample("a", 100, 110, "", 4.0), wfx::sample("b", 120, 130, "", 7.0)});
        w.reset();
        for (const LogSample &s : wfx::logModel(&w)->samples())
            QCOMPARE(s.offset, 0.0);
        QCOMPARE(pages(&w)->currentIndex(), 0);
        QVERIFY(wfx::child<QFrame>(&w, "bottomFrame")->isHidden());
    }

    // A drop anywhere on the first page scans it; on the synchronisation page nothing happens.
    void dropsScanFromTheFirstPageOnly()
    {
        QTemporaryDir empty;
        ImportWidget w;
        // A drop goes to the widget under the pointer, so the page's direct child widgets are
        // tried as well as the page itself.
        QList<QWidget *> targets{wfx::child<QWidget>(&w, "firstPage")};
        for (QObject *c : targets.first()->children())
            if (auto *widget = qobject_cast<QWidget *>(c))
                targets << widget;
        // Makes sure the loop has real targets; with few or no children it would pass without
        // testing much.
        QVERIFY(targets.size() >= 6);
        QMimeData mime;
        // The drag and drop events keep just a pointer to this object, so it must live as long as
        // they do.
        mime.setUrls({QUrl::fromLocalFile(empty.path())});
        for (QWidget *target : targets) {
            // The drop before has moved the window to page 1, so each target needs a return to
            // page 0 first.
            w.reset();
            QCOMPARE(pages(&w)->currentIndex(), 0);
            // In a real drag Qt sends a drop only where the enter event was accepted. Here both
            // are sent by hand, so the acceptance is checked on its own.
            QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            QVERIFY2(pages(&w)->currentIndex() == 1, qPrintable(target->objectName()));
        }
        // Lets the scans started in the loop run out, so that their results are not counted by the
        // spy created next.
        QTest::qWait(50);
        QSignalSpy data(wfx::dataModel(&w), &DataFilesModel::dataProcessed);
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The window is on page 1 now, so this drop must start no scan, and the spy must still be
        // at 0 after the wait.
        QApplication::sendEvent(wfx::child<QWidget>(&w, "label"), &drop);
        QTest::qWait(50);
        QCOMPARE(data.count(), 0);
    }

    void channelBoxesStayInsideTheirPlots()
    {
        ImportWidget w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Resized after it is shown, so the boxes have to follow a change and not just start in
        // the right place.
        w.resize(1300, 900);
        QTest::qWait(30);
        const QList<QPair<const char *, const char *>> plots{{"destinationsPlot", "destinationsChannelComboBox"},
                                                             {"baselinesPlot", "baselinesChannelComboBox"}};
        for (const auto &pair : plots) {
            auto *plot = wfx::child<ImportCustomPlot>(&w, pair.first);
            auto *box = wfx::child<QComboBox>(&w, pair.second);
            const QRect rect = plot->axisRect()->rect();
            // The box keeps 5 pixels from the right and top edges. With a right edge of 1000, a
            // top of 20 and a box 120 wide, it belongs at x 875 and y 25. The positions compare
            // directly only if the box is placed in the plot's own coordinates.
            QCOMPARE(box->x(), rect.right() - box->width() - 5);
            QCOMPARE(box->y(), rect.top() + 5);
        }
    }

    void shortcutsActOnThePageShown()
    {
        QTemporaryDir empty;
        ImportWidget w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Key shortcuts act in the active window, so it has to be shown and active before any key
        // is sent.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(wfx::scanAndWait(&w, empty.path()));
        auto *sync = wfx::child<ImportCustomPlot>(&w, "syncPlot");
        auto *dest = wfx::child<ImportCustomPlot>(&w, "destinationsPlot");
        // Both plots get data well outside their 0 to 1 axes, so an axis that was fitted to its
        // data is easy to tell from one left alone.
        for (ImportCustomPlot *plot : {sync, dest}) {
            plot->addGraph(plot->xAxis, plot->yAxis)->setData({100, 200}, {1, 9});
            plot->xAxis->setRange(0, 1);
            plot->yAxis->setRange(0, 1);
        }
        pages(&w)->setCurrentIndex(0);
        // On page 0 neither plot is in view, so the key must leave both ranges at 1.
        QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(sync->xAxis->range().upper, 1.0);
        QCOMPARE(dest->xAxis->range().upper, 1.0);
        pages(&w)->setCurrentIndex(2);
        // The graph is put in again after the page change, so that the data fitted by the key is
        // known to run from 100 to 200.
        dest->clearGraphs();
        dest->addGraph(dest->xAxis, dest->yAxis)->setData({100, 200}, {1, 9});
        QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(dest->xAxis->range().lower, 100.0);
        QCOMPARE(dest->xAxis->range().upper, 200.0);
        QCOMPARE(sync->xAxis->range().upper, 1.0);
        QTest::keyClick(&w, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(dest->yAxis->range().upper, 9.0);
        QCOMPARE(sync->yAxis->range().upper, 1.0);
    }

    // Shift-drag moves the selected samples' offsets by the travel; nothing else moves them.
    void shiftDragMovesSelectedOffsets()
    {
        QTemporaryDir empty;
        ImportWidget w;
        w.resize(1150, 750);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The scan of an empty folder is used just to reach page 1, where the synchronisation plot
        // is. The samples are added by hand afterwards.
        QVERIFY(wfx::scanAndWait(&w, empty.path()));
        const double t0 = wfx::baseSeconds();
        addSamples(&w, {wfx::sample("a", t0 + 10, t0 + 20, "", 1.0), wfx::sample("b", t0 + 30, t0 + 40, "", 2.0),
                        wfx::sample("c", t0 + 50, t0 + 60, "", 3.0)});
        auto *logs = wfx::child<QTableView>(&w, "logSamplesTable");
        // Clears whatever is selected by now, so that a and b are the selected rows and c stays
        // behind as the control.
        logs->selectionModel()->clearSelection();
        const auto *model = logs->model();
        for (int r = 0; r < 2; ++r)
            logs->selectionModel()->select(model->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        auto *plot = wfx::child<ImportCustomPlot>(&w, "syncPlot");
        plot->xAxis->setRange(t0, t0 + 100);
        plot->replot();
        const int y = plot->axisRect()->rect().center().y();
        // Pixels are whole numbers, so the drag is not exactly 15 s long. On an axis 500 pixels
        // wide each pixel is 0.2 s, far more than the tolerance used below, so the travel is
        // computed back from the two pixels.
        const int x1 = int(plot->xAxis->coordToPixel(t0 + 40));
        const int x2 = int(plot->xAxis->coordToPixel(t0 + 55));
        const double travel = plot->xAxis->pixelToCoord(x2) - plot->xAxis->pixelToCoord(x1);
        const auto offsets = [&w]() {
            QList<double> out;
            for (const LogSample &s : wfx::logModel(&w)->samples())
                out << s.offset;
            return out;
        };

        sendMouse(plot, QEvent::MouseButtonPress, {x1, y}, Qt::LeftButton, Qt::ShiftModifier);
        // Ctrl held along with Shift is not the offset drag: the offsets must stay at 1, 2 and 3.
        sendMouse(plot, QEvent::MouseMove, {x2, y}, Qt::NoButton, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(offsets(), QList<double>({1.0, 2.0, 3.0}));
        // That move panned the plot as a plain drag does; the Shift drag neither pans nor zooms.
        plot->xAxis->setRange(t0, t0 + 100);
        const QCPRange before = plot->xAxis->range();
        // Brings the pointer back to the press position before the real move, so the expected
        // shift is the distance from the press to x2.
        sendMouse(plot, QEvent::MouseMove, {x1, y}, Qt::NoButton, Qt::ShiftModifier);
        sendMouse(plot, QEvent::MouseMove, {x2, y}, Qt::NoButton, Qt::ShiftModifier);
        // Read before the release, which shows that the offsets follow the pointer during the drag
        // and do not wait for its end.
        const QList<double> moved = offsets();
        QCOMPARE(plot->xAxis->range(), before);
        sendMouse(plot, QEvent::MouseButtonRelease, {x2, y}, Qt::LeftButton, Qt::ShiftModifier);
        // Both selected samples move by the same travel and keep their own starting offsets: a
        // drag of 15 s would give about 16 and 17. The tolerance covers rounding in the pixel
        // conversion.
        QVERIFY(std::abs(moved[0] - (1.0 + travel)) < 1e-6);
        QVERIFY(std::abs(moved[1] - (2.0 + travel)) < 1e-6);
        QCOMPARE(moved[2], 3.0);
        // After the release a move without a new press moves nothing.
        sendMouse(plot, QEvent::MouseMove, {x1, y}, Qt::NoButton, Qt::ShiftModifier);
        // The last move still reports the left button as held, so it must be the release that
        // ended the drag.
        QCOMPARE(offsets(), moved);
    }
};

MIRELO_TEST(TestImportWindow)
#include "tst_importwindow.moc"
