/*
 * Drives a main window through its buttons, menus and panels and checks the widgets, the stored
 * settings and the models that change as a result. The session, the settings and the data
 * processor are reached through global accessors, so freshStart runs before and closeTopLevels
 * after every test to keep one test's state out of the next. Tests add channels and groups to the
 * session, find widgets by object name or type, and act by clicking, toggling or emitting a
 * panel's own signal. Where an update comes through the event loop, settle has to stand between
 * the action and the check.
 */
#include "testregistry.h"
#include "windowkit.h"

#include "browser/browserkit.h"
#include "browser/browsersettings.h"
#include "browser/colorstate.h"
#include "browser/colorwidget.h"
#include "browser/createselectionsdialog.h"
#include "browser/datatreeview.h"
#include "browser/filterswidget.h"
#include "browser/statsplot.h"
#include "modalanswer.h"
#include "preferences/plenarpreferences.h"
#include "schemes/concordiaplot.h"
#include "schemes/dataprocessor.h"
#include "session/task.h"
#include "traceelementsnext.h"
#include "window/windowsettings.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QWidgetAction>

#include <thread>

using namespace windowkit;
using browserkit::addChannel;
using browserkit::addGroup;

namespace {

// Keeps column order, so the position of a name in the list is also its column number; channelCell
// relies on that.
QStringList headers(const QAbstractItemModel *model)
{
    QStringList names;
    for (int c = 0; c < model->columnCount(); ++c)
        names << model->headerData(c, Qt::Horizontal).toString();
    return names;
}

// A channel and three groups: two reference-material groups of 3 selections, a sample group of 4.
struct SmallSession
{
    browserkit::ChannelPtr channel;
    browserkit::GroupPtr rm1, rm2, sample;

    // Adds to the global session, so a window that is already open sees the data too; the struct
    // only keeps the pointers for later comparisons. The selections run from 10 to 200 and lie
    // within the channel, which is created with 0 and 400 as its bounds.
    SmallSession()
    {
        channel = addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65, 0, 400);
        rm1 =
            addGroup(QStringLiteral("G_NIST610"), SelectionGroup::sgReferenceMaterial, {{10, 20}, {30, 40}, {50, 60}});
        rm2 = addGroup(QStringLiteral("G_NIST612"), SelectionGroup::sgReferenceMaterial,
                       {{70, 80}, {90, 100}, {110, 120}});
        sample = addGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample,
                          {{130, 140}, {150, 160}, {170, 180}, {190, 200}});
        settle();
    }
};

// The first cell of the channel's column under the group's first selection row.
QModelIndex channelCell(QWidget *window, const browserkit::GroupPtr &group, const QString &channel)
{
    QAbstractItemModel *p = proxy(window);
    // A name that is no header gives -1 here, hence the caller's isValid check on the result. The
    // names come from the proxy, not the source model, because filtering can change the column
    // numbers and the tree takes proxy indexes.
    const int column = headers(p).indexOf(channel);
    const QModelIndex groupRow = browserkit::rowOf(p, group);
    return p->index(0, column, groupRow);
}

} // namespace

// The Data tab's buttons, menus and links, and the corner bar.
class TestWindowDataTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test also calls this before each row of a data table, so the rows of one test do not
    // build on each other.
    void init() { freshStart(); }
    void cleanup() { closeTopLevels(); }

    // The rows mark the edges of the range in which the bar shows: it is there from 0, still there
    // at 42.9 and gone at 100 and below 0. A fraction is cut off, not rounded, so 42.9 reads 42. A
    // reset QProgressBar reads one less than its minimum, which is -1 for a range that starts at
    // 0.
    void cornerBar_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("value");
        QTest::newRow("0 shown at 0") << 0.0 << true << 0;
        QTest::newRow("42.9 shown at 42") << 42.9 << true << 42;
        QTest::newRow("100 hidden") << 100.0 << false << 100;
        // Out of the bar's range: the bar keeps its reset value.
        QTest::newRow("-1 hidden") << -1.0 << false << -1;
    }

    // The task is registered before it reports, because a report counts only for an object that
    // the session knows; the second half sends one for an unknown object to show this.
    void cornerBar()
    {
        QFETCH(double, progress);
        QFETCH(bool, shown);
        QFETCH(int, value);
        PlenarWindow window;
        auto *bar =
            qobject_cast<QProgressBar *>(child<QTabWidget>(&window, "tabWidget")->cornerWidget(Qt::TopRightCorner));
        QObject task;
        Session().registerTask(&task);
        Session().updateTaskProgress(progress, &task);
        settle();
        // isHidden reports the bar's own state. isVisible would also depend on the window being on
        // screen, and this test does not call show.
        QCOMPARE(!bar->isHidden(), shown);
        QCOMPARE(bar->value(), value);

        // A report for an object the session does not know changes nothing.
        QObject stranger;
        // Emitted directly, past registerTask and updateTaskProgress, so that the window's handler
        // itself has to turn the unknown object away.
        emit Session().taskChanged(&stranger);
        settle();
        QCOMPARE(!bar->isHidden(), shown);
        QCOMPARE(bar->value(), value);
        // The task is a local object, so it is taken out of the session before it goes out of
        // scope.
        Session().clearTask(&task);
    }

    // Shows that a report from another thread is handed over to the window's thread instead of
    // touching the widget at once.
    void cornerBarFromAWorker()
    {
        PlenarWindow window;
        auto *bar =
            qobject_cast<QProgressBar *>(child<QTabWidget>(&window, "tabWidget")->cornerWidget(Qt::TopRightCorner));
        QObject task;
        Session().registerTask(&task);
        Session().updateTaskProgress(30, &task);
        settle();
        QCOMPARE(bar->value(), 30);
        std::thread worker([&task] { Session().updateTaskProgress(70, &task); });
        worker.join();
        // join has returned, so the worker's call is complete; the bar still at 30 proves that the
        // new value is waiting in the event queue. It reaches 70 only when settle handles that
        // queue.
        QCOMPARE(bar->value(), 30);
        settle();
        QCOMPARE(bar->value(), 70);
        QVERIFY(!bar->isHidden());
        Session().clearTask(&task);
    }

    // The queued reports of a task that has ended by the time they are handled leave no bar behind.
    void cornerBarAfterTheTaskEnded()
    {
        PlenarWindow window;
        auto *bar =
            qobject_cast<QProgressBar *>(child<QTabWidget>(&window, "tabWidget")->cornerWidget(Qt::TopRightCorner));
        QObject task;
        Session().registerTask(&task);
        Session().updateTaskProgress(40, &task);
        settle();
        QVERIFY(!bar->isHidden());
        // No events are handled between this report and clearTask, so the report of 100 is still
        // queued when its task is already gone. The window then has to hide the bar without asking
        // the task for its progress.
        Session().updateTaskProgress(100, &task);
        Session().clearTask(&task);
        settle();
        QVERIFY(bar->isHidden());
    }

    // Positions are part of what is checked: 0 to 3 and 5 are entries with texts, 4 and 6 are
    // separators, 7 and 8 are submenus. An entry inserted in between shifts the indexes used
    // below, also those of the two toggles at the end.
    void processMenu()
    {
        // Input channels of both schemes: every switch is free.
        for (int mass : {65, 206, 207, 238})
            addChannel(QStringLiteral("M%1").arg(mass), TimeSeriesData::tsInput, mass);
        PlenarWindow window;
        auto *button = child<QToolButton>(&window, "processButton");
        const QList<QAction *> entries = button->menu()->actions();
        // The switches, then the primary materials' submenus.
        QCOMPARE(entries.size(), 9);
        QVERIFY(entries.at(6)->isSeparator());
        QCOMPARE(entries.at(7)->menu()->title(), QStringLiteral("Trace elements primary material"));
        QCOMPARE(entries.at(8)->menu()->title(), QStringLiteral("U-Pb primary material"));
        const QStringList texts{
            "Trace Elements",     "Use Internal Standards", "U-Pb Geochronology", "U-Pb Geochronology Settings...", "",
            "Re-crunch on change"};
        // Slot 4 of the list of texts only keeps both lists aligned; the menu has a separator
        // there, so its text is not compared.
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(entries.at(i)->isSeparator(), i == 4);
            if (i == 4)
                continue;
            QCOMPARE(entries.at(i)->text(), texts.at(i));
            // The settings entry opens a panel; the others are switches.
            QCOMPARE(entries.at(i)->isCheckable(), i != 3);
            QCOMPARE(entries.at(i)->shortcut(), QKeySequence());
        }
        // QToolButton::setMenu does not take ownership, so the parent is what deletes the menu
        // together with its button.
        QCOMPARE(button->menu()->parent(), button);

        // toggle inverts the check, so a stored false also proves that the U-Pb switch was on
        // before anything was set.
        entries.at(2)->toggle();
        QCOMPARE(Settings::instance()->value("UPbEnabled"), QVariant(false));
        // Automatic re-runs are off until switched on.
        entries.at(5)->toggle();
        QCOMPARE(Settings::instance()->value("AutoRunDataReduction"), QVariant(true));
    }

    // The Process menu's "Re-crunch on change" and the preferences' auto-run buttons are one setting,
    // shown alike: each shows what the other set.
    void autoRunIsOneSettingShownAlike()
    {
        PlenarWindow window;
        QAction *entry = menuEntry(child<QToolButton>(&window, "processButton"), "Re-crunch on change");
        QVERIFY(entry && !entry->isChecked());
        // Traced for true: the entry stores true, the new preferences show On, then false is
        // stored behind the menu's back and the entry has to drop its check. The pass for false
        // therefore starts from an unchecked entry and a stored false, and ends with both true.
        for (const bool on : {true, false}) {
            entry->setChecked(on);
            // Built anew in each pass and only after the entry was set, so its buttons have to
            // take their state from the stored setting.
            auto *preferences = new PlenarPreferences;
            for (const char *name : {"autorunTEButton", "autorunUPbButton"}) {
                auto *button = child<QAbstractButton>(preferences, name);
                QCOMPARE(button->isChecked(), on);
                QCOMPARE(button->text(),
                         on ? QStringLiteral("Re-crunch on change: On") : QStringLiteral("Re-crunch on change: Off"));
            }
            delete preferences;
            // What the preferences store, the menu shows as it opens.
            Settings::setAutoRunDataReduction(Settings::instance(), !on);
            // Emitting the signal runs what the window does as the menu opens, without a real
            // popup that would have to be closed again.
            emit child<QToolButton>(&window, "processButton")->menu()->aboutToShow();
            QCOMPARE(entry->isChecked(), !on);
        }
    }

    // "Trace Elements" stores its state before the tree rebuilds its columns.
    void traceElementsRebuildsColumns()
    {
        // Set before the window is built, so that the model starts with the "Internal element"
        // column, whose removal is watched below.
        Settings::setUseIntStds(Settings::instance(), true);
        PlenarWindow window;
        addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65);
        settle();
        DataModel *m = model(&window);
        QVERIFY(headers(m).contains(QStringLiteral("Internal element")));
        // Takes the stored value at the very moment a removal of columns begins. Reading the
        // setting after the toggle would show only the final state, not that storing came first.
        QList<QVariant> storedAtRemoval;
        connect(m, &QAbstractItemModel::columnsAboutToBeRemoved, this,
                [&] { storedAtRemoval << Settings::instance()->value("TraceElementsEnabled"); });
        // As the menu opens, its entries follow the channels added since.
        emit child<QToolButton>(&window, "processButton")->menu()->aboutToShow();
        QAction *entry = menuEntry(child<QToolButton>(&window, "processButton"), "Trace Elements");
        QVERIFY(entry);
        entry->toggle();
        QCOMPARE(Settings::instance()->value("TraceElementsEnabled"), QVariant(false));
        QVERIFY(!storedAtRemoval.isEmpty());
        QCOMPARE(storedAtRemoval.first(), QVariant(false));
        QVERIFY(!headers(m).contains(QStringLiteral("Internal element")));
        // Only the scheme's own column goes; the channel's column has to survive the rebuild.
        QVERIFY(headers(m).contains(QStringLiteral("Cu65")));
    }

    void useInternalStandards()
    {
        PlenarWindow window;
        QAction *entry = menuEntry(child<QToolButton>(&window, "processButton"), "Use Internal Standards");
        QSignalSpy changed(DataProcessor::instance()->traceElements(), &DataReductionScheme::settingsChanged);
        entry->trigger();
        QVERIFY(entry->isChecked());
        QCOMPARE(Settings::instance()->value("UseIntStds"), QVariant(true));
        // Exactly one report also rules out a loop, in which the window's answer to
        // settingsChanged would write the setting and cause another report.
        QCOMPARE(changed.count(), 1);

        // Changed elsewhere (as text, which reads as true): the check follows and nothing is written.
        entry->setChecked(false);
        // The text is a marker as well: the window stores a bool, so a value that is still a
        // QString at the end shows that it was read but not written back.
        Settings::instance()->setValue("UseIntStds", QStringLiteral("true"));
        // QAction emits toggled but not triggered when its check is set from code, so a count of 0
        // means that the entry was updated without being treated as a click.
        QSignalSpy triggered(entry, &QAction::triggered);
        emit DataProcessor::instance()->traceElements()->settingsChanged();
        QVERIFY(entry->isChecked());
        QCOMPARE(triggered.count(), 0);
        QCOMPARE(Settings::instance()->value("UseIntStds").userType(), int(QMetaType::QString));
    }

    // QVariant converts a map to false, so the two switches with a map stored show unchecked. The
    // U-Pb switch, for which this test stores nothing, keeps its default and shows checked, so the
    // entries are not simply all off.
    void storedNonBoolShowsUnchecked()
    {
        Settings::instance()->setValue("TraceElementsEnabled", QVariantMap{{"a", 1}});
        Settings::instance()->setValue("AutoRunDataReduction", QVariantMap{{"a", 1}});
        // Input channels of both schemes: the entries show the stored switches.
        for (int mass : {65, 206, 207, 238})
            addChannel(QStringLiteral("M%1").arg(mass), TimeSeriesData::tsInput, mass);
        PlenarWindow window;
        auto *button = child<QToolButton>(&window, "processButton");
        QVERIFY(!menuEntry(button, "Trace Elements")->isChecked());
        QVERIFY(!menuEntry(button, "Re-crunch on change")->isChecked());
        QVERIFY(menuEntry(button, "U-Pb Geochronology")->isChecked());
    }

    void filterLine()
    {
        PlenarWindow window;
        SmallSession session;
        settle();
        auto *label = child<QLabel>(&window, "filterStatusLabel");
        // The line has no text until the panel reports filters for the first time, even though
        // groups and channels are already there.
        QVERIFY(label->text().isEmpty());
        auto *panel = window.findChild<FiltersWidget *>();
        QVERIFY(panel);
        QCOMPARE(panel->size(), QSize(600, 520));

        DataProxyModel *p = proxy(&window);
        // Counts the rows below each group in the proxy. SmallSession adds 3 + 3 + 4 = 10
        // selections while the line gives 12 as the total, so the shown number is read from the
        // rows and only held to a minimum of 10.
        const auto shownSelections = [p] {
            int n = 0;
            for (int r = 0; r < p->rowCount(); ++r)
                n += p->rowCount(p->index(r, 0));
            return n;
        };
        // A default FiltersState lets every group and channel through, which makes the shown and
        // the total numbers for both the same.
        emit panel->filtersChanged(FiltersState());
        const int channels = model(&window)->columnCount();
        // One arg call fills both places marked %2, so shown and total channels come from the same
        // number.
        QCOMPARE(label->text(), QStringLiteral("3 / 3 groups, %1 / 12 selections, %2 / %2 channels (shown / total)")
                                    .arg(shownSelections())
                                    .arg(channels));
        QVERIFY(shownSelections() >= 10);

        FiltersState samplesOnly;
        // Zircons is the one sample group, which leaves 1 of 3 groups. The text for channels
        // matches none, so the column count has to drop as well.
        samplesOnly.groupTypes = SelectionGroup::sgSample;
        samplesOnly.channelString = QStringLiteral("no such channel");
        emit panel->filtersChanged(samplesOnly);
        QCOMPARE(p->rowCount(), 1);
        QVERIFY(p->columnCount() < channels);
        const QString filtered = QStringLiteral("1 / 3 groups, %1 / 12 selections, %2 / %3 channels (shown / total)")
                                     .arg(shownSelections())
                                     .arg(p->columnCount())
                                     .arg(channels);
        QCOMPARE(label->text(), filtered);

        // Later changes of the store do not reach the line.
        addGroup(QStringLiteral("More"), SelectionGroup::sgSample, {{210, 220}});
        // Gives an update that might be queued the chance to arrive; without it an unchanged text
        // would prove nothing. The store now has four groups, but the line still says 1 / 3.
        settle();
        QCOMPARE(label->text(), filtered);
    }

    // Follows a colour change from the panel or the button into the model's ColorsEnabledRole. A
    // state with a mode turns the flag on, a default ColorState turns it off, and checking the
    // button turns it on. The panel leaves the button's own check alone, so at the end the button
    // is still checked while the flag is off.
    void colours()
    {
        PlenarWindow window;
        SmallSession session;
        settle();
        DataModel *m = model(&window);
        QVERIFY(m->rowCount() > 0);
        auto *button = child<QToolButton>(&window, "dataColorButton");
        // value(0) gives null for an empty menu where at(0) would assert, so a missing panel is
        // reported by the QVERIFY that follows.
        auto *action = qobject_cast<QWidgetAction *>(button->menu()->actions().value(0));
        QVERIFY(action);
        auto *panel = qobject_cast<ColorWidget *>(action->defaultWidget());
        QVERIFY(panel);
        QSignalSpy reports(m, &QAbstractItemModel::dataChanged);
        // QSortFilterProxyModel ends an invalidate with layoutChanged, so this spy tells whether
        // the proxy has sorted and filtered again.
        QSignalSpy invalidated(proxy(&window), &QAbstractItemModel::layoutChanged);
        // Asks through the cell at (0, 0), which exists only if the model has a row; that is why
        // the row count is checked first.
        const auto flag = [m] { return m->data(m->index(0, 0), DataModel::ColorsEnabledRole).toBool(); };

        ColorState outliers;
        outliers.mode = MireloPlenar::GroupOutliers;
        outliers.gradient = QCPColorGradient(QCPColorGradient::gpHot);
        emit panel->colorChanged(outliers);
        // Every colorChanged gives five reports, also the one with a default state below, while
        // checking the button gives a single one. The spy is cleared before each action, so the
        // counts belong to that action alone.
        QCOMPARE(reports.count(), 5);
        for (const QList<QVariant> &report : reports) {
            // The reports name no cell range, and an empty list of roles means in Qt that any role
            // may have changed.
            QVERIFY(!report.at(0).toModelIndex().isValid());
            QVERIFY(!report.at(1).toModelIndex().isValid());
            QVERIFY(report.at(2).value<QVector<int>>().isEmpty());
        }
        QVERIFY(flag());
        QVERIFY(invalidated.count() >= 1);
        QVERIFY(!button->isChecked());

        reports.clear();
        emit panel->colorChanged(ColorState());
        QCOMPARE(reports.count(), 5);
        QVERIFY(!flag());

        reports.clear();
        button->setChecked(true);
        QCOMPARE(reports.count(), 1);
        QVERIFY(flag());
        emit panel->colorChanged(ColorState());
        QVERIFY(button->isChecked());
        QVERIFY(!flag());
    }

    void createMenu()
    {
        PlenarWindow window;
        auto *button = child<QToolButton>(&window, "createButton");
        QStringList texts;
        for (QAction *action : button->menu()->actions()) {
            texts << action->text();
            QCOMPARE(action->shortcut(), QKeySequence());
        }
        QCOMPARE(texts, (QStringList{"Group", "Selections", "Selections from signal…", "Channel"}));

        // A QPointer turns null when its object is deleted, so it can still be asked after the
        // dialog is gone. The other facts are copied while the dialog is alive.
        QPointer<QWidget> seen;
        bool modal = false, parentless = false;
        // Has to be in place before the entry is triggered: trigger returns only once the modal
        // dialog has closed, so the dialog must be answered from within its own event loop.
        appkit::ModalAnswer answer([&](QWidget *dialog) {
            seen = dialog;
            modal = dialog->isModal();
            parentless = dialog->parentWidget() == nullptr;
            qobject_cast<QDialog *>(dialog)->reject();
        });
        menuEntry(button, "Selections")->trigger();
        QCOMPARE(answer.answered(), 1);
        QVERIFY(modal);
        QVERIFY(parentless);
        // Deleted on close: gone as soon as the modal run returns.
        QVERIFY(seen.isNull());
    }

    void referenceMaterialsOpensPreferences()
    {
        PlenarWindow window;
        auto *button = child<QToolButton>(&window, "rmsButton");
        button->click();
        button->click();
        QList<PlenarPreferences *> windows;
        // The preferences have no parent, so they can be found only among the top-level widgets.
        // Two clicks give two windows; the button does not bring an open one back to the front.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *preferences = qobject_cast<PlenarPreferences *>(widget); preferences && preferences->isVisible())
                windows << preferences;
        QCOMPARE(windows.size(), 2);
        for (PlenarPreferences *preferences : windows) {
            QVERIFY(!preferences->parentWidget());
            // No parent deletes such a window, so closing it has to.
            QVERIFY(preferences->testAttribute(Qt::WA_DeleteOnClose));
            QCOMPARE(preferences->pageList()->currentRow(), int(PlenarPreferences::ReferenceMaterialsPage));
            QCOMPARE(preferences->pageList()->currentItem()->text(), QStringLiteral("Reference Materials"));
        }
    }

    void plotButtons()
    {
        // U-Pb results, so that the concordia diagram applies.
        for (const char *name : {"Final Pb206/U238", "Final Pb207/U235"})
            addChannel(QString::fromLatin1(name), TimeSeriesData::tsOutput, 0, 1, 10);
        PlenarWindow window;
        auto *plots = child<QToolButton>(&window, "plotsButton");
        plots->click();
        QVERIFY(!child<QWidget>(&window, "plotsFrame")->isHidden());
        // The state of the whole frame is stored on each click, as true and then as false.
        QCOMPARE(Settings::instance()->value("PlotsVisible"), QVariant(true));
        plots->click();
        QVERIFY(child<QWidget>(&window, "plotsFrame")->isHidden());
        QCOMPARE(Settings::instance()->value("PlotsVisible"), QVariant(false));

        const QList<QPair<const char *, const char *>> pairs{
            {"timeSeriesButton", "timeSeriesPlot"}, {"statsButton", "statsPlot"}, {"concordiaButton", "concordiaPlot"}};
        // Each plot starts out shown, so the first click hides it and the second brings it back.
        // The surrounding frame is hidden by now; isHidden still works, since it looks at the
        // plot's own state and not at that of its parents.
        for (const auto &pair : pairs) {
            child<QToolButton>(&window, pair.first)->click();
            QVERIFY2(child<QWidget>(&window, pair.second)->isHidden(), pair.second);
            child<QToolButton>(&window, pair.first)->click();
            QVERIFY2(!child<QWidget>(&window, pair.second)->isHidden(), pair.second);
        }
        // This leaves the stats plot hidden, a state that would have to be stored if single plots
        // were remembered. Unlike the frame's state, it is not.
        child<QToolButton>(&window, "statsButton")->click();
        QVERIFY(!Settings::instance()->contains("StatsPlotVisible"));
    }

    void doubleClickShowsThePlots_data()
    {
        QTest::addColumn<bool>("withGroup");
        QTest::addColumn<bool>("withSelection");
        QTest::newRow("both") << true << true;
        QTest::newRow("no group") << false << true;
        QTest::newRow("no selection") << true << false;
    }

    // The plots open only if the double click brings both a group and a selection. If either is
    // null nothing happens, and nothing is stored either, so PlotsVisible must not even exist
    // then.
    void doubleClickShowsThePlots()
    {
        QFETCH(bool, withGroup);
        QFETCH(bool, withSelection);
        PlenarWindow window;
        SmallSession session;
        auto *tree = window.findChild<DataTreeView *>();
        const browserkit::SelectionPtr selection = session.rm1->selections().first();
        // Default-constructed pointers stand for the missing part; emitting the tree's signal by
        // hand allows combinations that a real click may not produce.
        emit tree->selectionDoubleClicked(withGroup ? session.rm1 : browserkit::GroupPtr(),
                                          withSelection ? selection : browserkit::SelectionPtr());
        const bool both = withGroup && withSelection;
        QCOMPARE(child<QToolButton>(&window, "plotsButton")->isChecked(), both);
        QCOMPARE(!child<QWidget>(&window, "plotsFrame")->isHidden(), both);
        QCOMPARE(Settings::instance()->contains("PlotsVisible"), both);
    }

    // Edits reported by the store redraw the stats and concordia plots only for the active group;
    // the stats plot only with a channel at the tree's current cell, the concordia plot whatever
    // cell of the group is current.
    void editsRedrawThePlots_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("withChannel");
        // This is the expectation for the stats plot alone. The one for the concordia plot is
        // worked out in the test from the report, so the last row has false here and still expects
        // a drawn concordia plot.
        QTest::addColumn<bool>("redrawn");
        QTest::newRow("selection of the active group") << "selection" << true << true;
        QTest::newRow("selection of another group") << "other selection" << true << false;
        QTest::newRow("active group") << "group" << true << true;
        QTest::newRow("another group") << "other group" << true << false;
        QTest::newRow("no channel at the current cell") << "selection" << false << false;
    }

    void editsRedrawThePlots()
    {
        QFETCH(QString, report);
        QFETCH(bool, withChannel);
        QFETCH(bool, redrawn);
        PlenarWindow window;
        SmallSession session;
        settle();
        DataManager *data = Session().data();
        // The first reference group is the active one in every row; only the reported object and
        // the current cell vary.
        data->setActiveSelectionGroup(session.rm1);
        data->setActiveSelection(session.rm1->selections().first());
        auto *tree = window.findChild<DataTreeView *>();
        const QModelIndex cell = channelCell(&window, session.rm1, QStringLiteral("Cu65"));
        QVERIFY(cell.isValid());
        {
            // Without the tree's own redraw of the plots for its new current cell.
            const QSignalBlocker quiet(tree->selectionModel());
            // Column 0 of the same row still belongs to the active group but to no channel, so the
            // channel is the only thing that is missing in that case.
            tree->setCurrentIndex(withChannel ? cell : cell.sibling(cell.row(), 0));
        }
        settle();
        auto *stats = window.findChild<StatsPlot *>();
        auto *concordia = window.findChild<ConcordiaPlot *>();
        // Both plots have to start empty, or a drawing left from before could pass for a redraw.
        QCOMPARE(stats->plottableCount(), 0);
        QVERIFY(!concordia->group());

        if (report == QLatin1String("selection"))
            emit data->selectionChanged(session.rm1->selections().at(1));
        else if (report == QLatin1String("other selection"))
            emit data->selectionChanged(session.sample->selections().at(1));
        else if (report == QLatin1String("group"))
            emit data->selectionGroupChanged(session.rm1);
        else
            emit data->selectionGroupChanged(session.rm2);

        // Checked right after the emit with no settle between, so the redraw has to happen within
        // the signal's own handlers.
        QCOMPARE(stats->plottableCount() > 0, redrawn);
        const bool ofActiveGroup = report == QLatin1String("selection") || report == QLatin1String("group");
        QCOMPARE(concordia->group() == session.rm1, ofActiveGroup);
        // The report names the group's second selection, at index 1, or only the group; the
        // concordia plot still has to show the first one, which is the active selection.
        if (ofActiveGroup)
            QCOMPARE(concordia->selection(), session.rm1->selections().first());
    }
};

// A class with Q_OBJECT in a source file needs its moc output included there, after the class
// definition.
MIRELO_TEST(TestWindowDataTab)
#include "tst_windowdatatab.moc"
