/*
 * Builds the session window on fresh settings and checks how it comes up: widget layout, menus,
 * first-start state, icons and plot colours, and then the stored keys its settings are read from.
 * Qt Test calls init() and cleanup() around each test and each data row, so a test builds its own
 * window. A method ending in _data fills a table, and the method of the same name without the
 * ending runs once per row. The settings store, the undo stack and the application palette are
 * shared by the whole process, so what a test puts there has to be in place before the window that
 * should show it is built.
 */
#include "testregistry.h"
#include "windowkit.h"

#include "base/elidedlabel.h"
#include "base/iconfont.h"
#include "base/plotstyling.h"
#include "base/shellsettings.h"
#include "browser/browsersettings.h"
#include "browser/datatreeview.h"
#include "browser/statsplot.h"
#include "browser/timeseriesplot.h"
#include "imaging/colorgradientcombobox.h"
#include "imaging/imagecarousel.h"
#include "imaging/mireloimaging.h"
#include "kr2/kr2widget.h"
#include "plugins/pluginmanager.h"
#include "schemes/concordiaplot.h"
#include "widgets/channelscombobox.h"
#include "window/windowsettings.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>

using namespace windowkit;

namespace {

// The layout that holds widget, and its place there (row and column for a grid).
struct Place
{
    // Object name of the layout, or of the parent widget when no layout holds the widget.
    QString layout;
    // Item index in a box layout, row in a grid, and -1 when no layout holds the widget.
    int row = -1;
    // Set for grids only, so it stays -1 for a widget in a box layout.
    int column = -1;
};

// Goes through the layouts below the window and stops at the first that holds the widget itself.
// QLayout::indexOf() looks at a layout's own items and not into nested layouts, so the hit is the
// innermost layout and not one further out.
Place placeOf(QWidget *window, QWidget *widget)
{
    for (QLayout *layout : window->findChildren<QLayout *>()) {
        const int index = layout->indexOf(widget);
        if (index < 0)
            continue;
        Place place{layout->objectName()};
        // A grid's item index says nothing about the cell, so row and column are asked for
        // separately. The spans are only there because the call needs somewhere to write them.
        if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            int rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(index, &place.row, &place.column, &rowSpan, &columnSpan);
        } else {
            place.row = index;
        }
        return place;
    }
    // A QSplitter arranges its children without a QLayout, so the loop finds nothing for them and
    // the parent's name takes the layout's place. For treeView this gives "splitter_2" with row
    // and column -1.
    return Place{widget->parentWidget() ? widget->parentWidget()->objectName() : QString()};
}

// Turns a menu into a list that can be compared in one step. The order of the cases matters: a
// submenu is listed by its title even if its action has a name, and the text is used only when
// there is no object name. "Recent Sessions" comes from a title, "actionQuit" from an object name.
QStringList entryNames(QMenu *menu)
{
    QStringList names;
    for (QAction *action : menu->actions())
        names << (action->isSeparator()            ? QStringLiteral("-")
                  : action->menu()                 ? action->menu()->title()
                  : action->objectName().isEmpty() ? action->text()
                                                   : action->objectName());
    return names;
}

// Reads the plot's background brush, which the plot does not give out.
struct PlotPeek : QCustomPlot
{
    // The brush is a protected member, which C++ lets a derived class name only through itself,
    // hence &PlotPeek::. The member is declared in QCustomPlot, so the pointer has that class's
    // type and can be applied to a plot that is not a PlotPeek.
    static QBrush QCustomPlot::*brush() { return &PlotPeek::mBackgroundBrush; }
};

// QIcon has no comparison by content, so icons are drawn and their pixels compared. Both sides
// must go through this function to get the same size.
QImage glyphImage(const QIcon &icon)
{
    return icon.pixmap(32, 32).toImage();
}

} // namespace

// The session window as built: form, first start, menus, icons, stored keys and plot colours.
class TestWindowForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row as well, so a value stored by one row of accessors() does not
    // reach the next.
    void init() { freshStart(); }
    void cleanup() { closeTopLevels(); }

    // Class, parent layout and place, and text of the form's widgets.
    void formWidgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // Compared for tool buttons and labels only. For the other widgets the empty string is a
        // filler that formWidgets() does not look at.
        QTest::addColumn<QString>("text");
        // The widget's name doubles as the name of the data row, so a failure names the widget at
        // once. Pass -1 as the column for a box layout, and -1 for both places when a splitter
        // holds the widget.
        const auto row = [](const char *name, const char *cls, const char *layout, int r, int c, const char *text) {
            QTest::newRow(name) << name << cls << layout << r << c << text;
        };
        row("tabWidget", "QTabWidget", "verticalLayout", 0, -1, "");
        row("dataFrame", "QFrame", "verticalLayout_2", 0, -1, "");
        row("createButton", "QToolButton", "horizontalLayout_6", 0, -1, "Create");
        row("dataFilterButton", "QToolButton", "horizontalLayout_6", 1, -1, "Filter");
        row("dataColorButton", "QToolButton", "horizontalLayout_6", 2, -1, "Color");
        // The index jumps from 2 to 4 because a box layout counts all its items, spacers and
        // unlisted widgets included. Adding or removing one of them shifts the numbers of the
        // buttons after it.
        row("processButton", "QToolButton", "horizontalLayout_6", 4, -1, "Process");
        row("exportDataButton", "QToolButton", "horizontalLayout_6", 6, -1, "Export");
        row("filterStatusLabel", "QLabel", "horizontalLayout_6", 8, -1, "");
        row("rmsButton", "QToolButton", "horizontalLayout_6", 10, -1, "Reference Materials");
        row("plotsButton", "QToolButton", "horizontalLayout_6", 11, -1, "Plots");
        row("splitter_2", "QSplitter", "verticalLayout_2", 2, -1, "");
        // A splitter's child: the layout column holds the splitter's name, and row -1 makes
        // formWidgets() leave out the check of the place.
        row("treeView", "DataTreeView", "splitter_2", -1, -1, "");
        row("plotsFrame", "QFrame", "splitter_2", -1, -1, "");
        row("splitter", "QSplitter", "verticalLayout_7", 0, -1, "");
        row("timeSeriesPlot", "TimeSeriesPlot", "splitter", -1, -1, "");
        row("statsPlot", "StatsPlot", "splitter", -1, -1, "");
        row("concordiaPlot", "ConcordiaPlot", "splitter", -1, -1, "");
        row("plotButtonsFrame", "QFrame", "verticalLayout_7", 1, -1, "");
        row("timeSeriesButton", "QToolButton", "horizontalLayout", 0, -1, "Time series");
        row("statsButton", "QToolButton", "horizontalLayout", 1, -1, "Stats");
        row("concordiaButton", "QToolButton", "horizontalLayout", 2, -1, "Concordia");
        row("imageSettingsFrame", "QFrame", "verticalLayout_3", 0, -1, "");
        row("label", "QLabel", "gridLayout", 0, 0, "Group");
        row("imagingGroupComboBox", "QComboBox", "gridLayout", 1, 0, "");
        row("label_2", "QLabel", "gridLayout_5", 0, 0, "Channels");
        row("imageChannelsComboBox", "ChannelsComboBox", "gridLayout_5", 1, 0, "");
        row("label_8", "QLabel", "gridLayout_3", 0, 0, "Gradient");
        row("gradientComboBox", "ColorGradientComboBox", "gridLayout_3", 1, 0, "");
        row("label_4", "QLabel", "gridLayout_7", 0, 0, "Filter");
        row("fillGapsButton", "QToolButton", "gridLayout_7", 1, 0, "...");
        row("label_9", "QLabel", "gridLayout_2", 0, 0, "Limits");
        row("label_10", "QLabel", "gridLayout_2", 0, 1, "Lower");
        row("lowerLimitTypeComboBox", "QComboBox", "gridLayout_2", 0, 2, "");
        row("lowerLimitLineEdit", "QLineEdit", "gridLayout_2", 0, 3, "");
        row("label_11", "QLabel", "gridLayout_2", 1, 1, "Upper");
        row("upperLimitTypeComboBox", "QComboBox", "gridLayout_2", 1, 2, "");
        row("upperLimitLineEdit", "QLineEdit", "gridLayout_2", 1, 3, "");
        row("thumbnailsSmallerButton", "QToolButton", "gridLayout_4", 0, 0, "Smaller");
        row("thumbnailsBiggerButton", "QToolButton", "gridLayout_4", 1, 0, "Bigger");
        row("label_3", "QLabel", "gridLayout_6", 0, 1, "Selection");
        row("clearSelectionButton", "QToolButton", "gridLayout_6", 1, 1, "Clear");
        row("selectionLabel", "ElidedLabel", "gridLayout_6", 0, 2, "");
        row("exportImagingButton", "QToolButton", "gridLayout_8", 0, 0, "Export");
        row("copyImagingButton", "QToolButton", "gridLayout_8", 1, 0, "Copy");
    }

    void formWidgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, layout);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        PlenarWindow window;
        auto *widget = window.findChild<QWidget *>(name);
        QVERIFY2(widget, qPrintable(name));
        // The meta object names the actual class, so a plain QTreeView where a DataTreeView
        // belongs would fail here, though a cast to the base class would accept it.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        const Place place = placeOf(&window, widget);
        QCOMPARE(place.layout, layout);
        // A row of -1 marks a splitter's child, which has no place to compare. For box layouts the
        // column is still compared, as -1 against the default in Place.
        if (row >= 0) {
            QCOMPARE(place.row, row);
            QCOMPARE(place.column, column);
        }
        // The casts pick the widgets that have a text. They also accept derived classes, and a
        // widget that is neither a tool button nor a label passes without a text check.
        if (auto *button = qobject_cast<QToolButton *>(widget))
            QCOMPARE(button->text(), text);
        if (auto *label = qobject_cast<QLabel *>(widget))
            QCOMPARE(label->text(), text);
    }

    // The window, its actions, menus, pop-up kinds and the label fonts.
    void formWhole()
    {
        PlenarWindow window;
        QCOMPARE(window.objectName(), QStringLiteral("PlenarWindow"));
        QCOMPARE(window.windowTitle(), QStringLiteral("mirelo plenar"));
        // As designed, unless the screen is smaller.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // The screen caps the designed width: with 1000 available the test expects 1000, and with
        // 1255 or more it expects 1255.
        QCOMPARE(window.width(), qMin(1255, available.width()));
        QCOMPARE(window.height() <= 711, true);

        // Object name first, visible text second. The names are also what the menu checks below
        // compare, so renaming an action means changing both places.
        const QList<QPair<const char *, const char *>> actions{{"actionOpen_Session", "Open Session"},
                                                               {"actionQuit", "Quit"},
                                                               {"actionSave_Session", "Save Session"},
                                                               {"actionPreferences", "Preferences"},
                                                               {"actionUndo", "Undo"},
                                                               {"actionRedo", "Redo"},
                                                               {"actionNew_Session", "New Session"},
                                                               {"actionSave_Session_As", "Save Session As..."},
                                                               {"actionShow_Logs", "Show Logs"},
                                                               {"actionDocumentation", "User guide"},
                                                               {"actionForum", "Forum"},
                                                               {"actionAbout", "About"},
                                                               {"actionWebsite", "Website"},
                                                               {"actionNew_Live_Session", "New Live Session"}};
        for (const auto &a : actions) {
            auto *action = window.findChild<QAction *>(QLatin1String(a.first));
            QVERIFY2(action, a.first);
            QCOMPARE(action->text(), QString::fromLatin1(a.second));
            QCOMPARE(action->shortcut(), QKeySequence());
            // The right side is true for actionRedo alone, so that action must be checkable and
            // the other thirteen must not be.
            QCOMPARE(action->isCheckable(), qstrcmp(a.first, "actionRedo") == 0);
        }
        auto *undo = window.findChild<QAction *>(QStringLiteral("actionUndo"));
        auto *redo = window.findChild<QAction *>(QStringLiteral("actionRedo"));
        QVERIFY(redo->isChecked());
        // No menu or other widget shows the form's own undo and redo actions. The entries of the
        // Edit menu are different ones, which follow the undo stack; see
        // editMenuHoldsTheUndoStack().
        QVERIFY(undo->associatedWidgets().isEmpty());
        QVERIFY(redo->associatedWidgets().isEmpty());

        auto *menuFile = child<QMenu>(&window, "menuFile");
        QCOMPARE(menuFile->title(), QStringLiteral("Session"));
        // The submenu of recent sessions appears by its title, directly before actionSave_Session.
        // firstStart() finds the submenu by that position, so moving it breaks both tests.
        QCOMPARE(entryNames(menuFile), (QStringList{"actionNew_Session", "actionNew_Live_Session", "actionOpen_Session",
                                                    "Recent Sessions", "actionSave_Session", "actionSave_Session_As",
                                                    "-", "actionPreferences", "actionShow_Logs", "-", "actionQuit"}));
        QCOMPARE(child<QMenu>(&window, "menuEdit")->title(), QStringLiteral("Edit"));
        auto *menuHelp = child<QMenu>(&window, "menuHelp");
        QCOMPARE(menuHelp->title(), QStringLiteral("Help"));
        QCOMPARE(entryNames(menuHelp),
                 (QStringList{"actionDocumentation", "actionForum", "actionWebsite", "-", "actionAbout"}));
        QStringList bar;
        for (QAction *action : window.menuBar()->actions())
            bar << action->menu()->objectName();
        QCOMPARE(bar, (QStringList{"menuFile", "menuEdit", "menuHelp"}));

        auto *tabs = child<QTabWidget>(&window, "tabWidget");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Data"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Imaging"));
        QCOMPARE(child<QSplitter>(&window, "splitter_2")->orientation(), Qt::Horizontal);
        QCOMPARE(child<QSplitter>(&window, "splitter")->orientation(), Qt::Vertical);

        // With MenuButtonPopup the button keeps a click of its own beside the arrow that opens the
        // menu. With InstantPopup a press opens the menu at once and the button has no action of
        // its own.
        QCOMPARE(child<QToolButton>(&window, "processButton")->popupMode(), QToolButton::MenuButtonPopup);
        QCOMPARE(child<QToolButton>(&window, "createButton")->popupMode(), QToolButton::InstantPopup);
        for (const char *name :
             {"dataColorButton", "plotsButton", "fillGapsButton", "timeSeriesButton", "statsButton", "concordiaButton"})
            QVERIFY2(child<QToolButton>(&window, name)->isCheckable(), name);

        // These six are the headings of the imaging settings: Group, Channels, Gradient, Filter,
        // Limits and Selection. Lower and Upper, checked after the loop, are captions inside
        // Limits and therefore not bold.
        for (const char *name : {"label", "label_2", "label_8", "label_4", "label_9", "label_3"}) {
            auto *label = child<QLabel>(&window, name);
            QVERIFY2(label->font().bold(), name);
            QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
        }
        QVERIFY(!child<QLabel>(&window, "label_10")->font().bold());
        QCOMPARE(child<QLabel>(&window, "label_10")->alignment(), Qt::AlignLeft | Qt::AlignTop);
        QVERIFY(!child<QLabel>(&window, "label_11")->font().bold());
    }

    void firstStart()
    {
        PlenarWindow window;
        // The window has not been shown, so isVisible() would be false for all its children.
        // isHidden() tells whether the widget itself was hidden, which is the state wanted here.
        for (const char *name : {"timeSeriesPlot", "statsPlot"})
            QVERIFY2(!child<QWidget>(&window, name)->isHidden(), name);
        // No U-Pb results: no concordia diagram, its button kept checked for when there are.
        QVERIFY(child<QWidget>(&window, "concordiaPlot")->isHidden());
        QVERIFY(!child<QToolButton>(&window, "concordiaButton")->isEnabled());
        for (const char *name : {"timeSeriesButton", "statsButton", "concordiaButton"})
            QVERIFY2(child<QToolButton>(&window, name)->isChecked(), name);
        // Frame and button have to agree: hidden and unchecked. This matches the default of false
        // that accessors_data() expects for PlotsVisible.
        QVERIFY(child<QWidget>(&window, "plotsFrame")->isHidden());
        QVERIFY(!child<QToolButton>(&window, "plotsButton")->isChecked());

        auto *process = child<QToolButton>(&window, "processButton");
        // An empty session: neither scheme can run, and each entry says what it lacks.
        for (const char *text :
             {"Trace Elements (needs input channels)", "U-Pb Geochronology (needs channels of mass 206, 207, 238)"}) {
            QAction *entry = menuEntry(process, text);
            QVERIFY2(entry, text);
            QVERIFY(!entry->isChecked());
            QVERIFY(!entry->isEnabled());
        }
        QVERIFY(!menuEntry(process, "Re-crunch on change")->isChecked());
        QVERIFY(!menuEntry(process, "Use Internal Standards")->isChecked());

        QCOMPARE(child<QTabWidget>(&window, "tabWidget")->currentIndex(), 0);
        QVERIFY(window.findChild<ImageCarousel *>()->isHidden());
        // The bar is reached through the corner of the tab widget and not by name, so its place is
        // part of what is checked.
        auto *bar =
            qobject_cast<QProgressBar *>(child<QTabWidget>(&window, "tabWidget")->cornerWidget(Qt::TopRightCorner));
        QVERIFY(bar->isHidden());
        QCOMPARE(child<QTabWidget>(&window, "tabWidget")->cornerWidget(Qt::TopRightCorner), bar);
        // With a range of 0 to 100 the bar shows a percentage. A range of 0 to 0 would turn it
        // into Qt's busy indicator.
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->width(), 100);
        QVERIFY(window.fileWatcher()->directories().isEmpty());
        QVERIFY(window.fileWatcher()->files().isEmpty());
        QVERIFY(window.statusBar()->findChild<KR2Widget *>());

        auto *menuFile = child<QMenu>(&window, "menuFile");
        const QList<QAction *> entries = menuFile->actions();
        const int save = entries.indexOf(child<QAction>(&window, "actionSave_Session"));
        // A missing action gives -1 and a first entry gives 0; in both cases save - 1 would lie
        // outside the list.
        QVERIFY(save > 0);
        QMenu *recent = entries.at(save - 1)->menu();
        QVERIFY(recent);
        QCOMPARE(recent->title(), QStringLiteral("Recent Sessions"));
        // With no sessions stored the submenu is not empty but holds one disabled entry that says
        // so.
        QCOMPARE(recent->actions().size(), 1);
        QCOMPARE(recent->actions().at(0)->text(), QStringLiteral("No recent sessions"));
        QVERIFY(!recent->actions().at(0)->isEnabled());
        QVERIFY(child<QLabel>(&window, "filterStatusLabel")->text().isEmpty());
    }

    // Follows one command through the stack: pushing it moves the index to 1, Undo takes it back
    // to 0, and Redo brings it to 1 again. The menu entries must change with each step.
    void editMenuHoldsTheUndoStack()
    {
        PlenarWindow window;
        // The actions are fetched once and used to the end, so they have to stay the same objects
        // while their text and state change.
        const QList<QAction *> edit = child<QMenu>(&window, "menuEdit")->actions();
        QCOMPARE(edit.size(), 2);
        QVERIFY(!edit.at(0)->isEnabled());
        // The stack takes ownership of the command. The text given here is what the menu entry
        // shows after the word Undo.
        undoStack()->push(new QUndoCommand(QStringLiteral("rename")));
        QVERIFY(edit.at(0)->isEnabled());
        QCOMPARE(edit.at(0)->text(), QStringLiteral("Undo rename"));
        edit.at(0)->trigger();
        QCOMPARE(undoStack()->index(), 0);
        QVERIFY(edit.at(1)->isEnabled());
        edit.at(1)->trigger();
        QCOMPARE(undoStack()->index(), 1);
        // The stack outlives the window, so the command is removed here to keep it out of later
        // tests.
        undoStack()->clear();
    }

    // A stored entry is a path and a shown name with a semicolon between them. An entry that is
    // only a path is shown by its file name, as bare.mi4 is here, and a file that no longer exists
    // gets a note after its name.
    void recentSessions()
    {
        QTemporaryDir folder;
        const QStringList paths{folder.filePath("a.mi4"), folder.filePath("gone.mi4"), folder.filePath("c.mi4")};
        for (const QString &path : paths) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::remove(paths.at(1)));
        const QString bare = folder.filePath("bare.mi4");
        // Opening for writing creates the empty file, and the temporary QFile closes it at the end
        // of the statement. Without the file the entry would count as missing and its text would
        // differ.
        QFile(bare).open(QIODevice::WriteOnly);
        // Stored before the window is built, because the menu is read straight afterwards. The
        // four entries cover a name unlike the file's, a missing file, a name equal to the file's,
        // and no name.
        Settings::setRecentSessions(Settings::instance(),
                                    {paths.at(0) + ";first", paths.at(1) + ";gone.mi4", paths.at(2) + ";c.mi4", bare});
        PlenarWindow window;
        QMenu *recent = nullptr;
        // The last entry with a submenu wins, which is enough because formWhole() fixes Recent
        // Sessions as the only submenu of this menu.
        for (QAction *action : child<QMenu>(&window, "menuFile")->actions())
            if (action->menu())
                recent = action->menu();
        QVERIFY(recent);
        QStringList texts, data;
        for (QAction *action : recent->actions()) {
            // Separators have neither text nor path. Leaving them out keeps texts and data in
            // step, so the same index means the same entry in both lists.
            if (action->isSeparator())
                continue;
            texts << action->text();
            data << action->data().toString();
        }
        // The missing file stays in its place, greyed, and in the store.
        QCOMPARE(texts,
                 (QStringList{"first", "gone.mi4 (file not found)", "c.mi4", "bare.mi4", "Remove Missing Sessions"}));
        // Each session's action carries its bare path, without the name after the semicolon.
        // Remove Missing Sessions carries no data, which reads as an empty string.
        QCOMPARE(data, (QStringList{paths.at(0), paths.at(1), paths.at(2), bare, QString()}));
        QVERIFY(!recent->actions().at(1)->isEnabled());
        // Building the menu must not rewrite the list: the bare entry is still stored without a
        // name, and the order is the same.
        QCOMPARE(Settings::RecentSessions(Settings::instance()),
                 (QStringList{paths.at(0) + ";first", paths.at(1) + ";gone.mi4", paths.at(2) + ";c.mi4", bare}));
    }

    // The window's frame lies inside the available screen: at first, and when the remembered place is
    // off every screen and larger than this one (the test screen is 800 wide, less than the window's
    // minimum width).
    void opensInsideTheScreen()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // The first round opens with no remembered geometry. At its end a place off the screen is
        // stored, and the second round opens with that.
        for (int round = 0; round < 2; ++round) {
            auto window = std::make_unique<PlenarWindow>();
            window->setProperty("CloseWithoutSaving", true);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            // Text for a failure. It gives the frame and the minimum size, which together tell
            // which of the two accepted cases was missed.
            const auto shown = [&window] {
                const QRect f = window->frameGeometry();
                return QStringLiteral("%1,%2 %3x%4 (minimum %5x%6)")
                    .arg(f.x())
                    .arg(f.y())
                    .arg(f.width())
                    .arg(f.height())
                    .arg(window->minimumWidth())
                    .arg(window->minimumHeight());
            };
            // Inside; a window whose minimum is wider than the screen starts at its left edge.
            QTRY_VERIFY2(available.contains(window->frameGeometry()) ||
                             (window->width() == window->minimumWidth() &&
                              window->frameGeometry().left() == available.left() &&
                              window->frameGeometry().top() >= available.top() &&
                              window->frameGeometry().bottom() <= available.bottom()),
                         qPrintable(shown()));
            // This widget is never shown. It only supplies bytes in the format of saveGeometry(),
            // which is what a remembered window place consists of.
            QWidget off;
            // On a screen of 800 by 600 at the origin, right() is 799 and bottom() is 599. The
            // rectangle then starts at 1299, 999 and measures 1600 by 1200, so it lies wholly
            // outside and is also too large to be just moved back.
            off.setGeometry(available.right() + 500, available.bottom() + 400, available.width() * 2,
                            available.height() * 2);
            Settings::setWindowGeometry(Settings::instance(), off.saveGeometry());
            // An empty state leaves the geometry as the only remembered thing the next window gets
            // from here.
            Settings::setWindowState(Settings::instance(), QByteArray());
            window.reset();
        }
    }

    void icons()
    {
        PlenarWindow window;
        auto *tabs = child<QTabWidget>(&window, "tabWidget");
        QCOMPARE(glyphImage(tabs->tabIcon(0)), glyphImage(Awesome()->icon(fa::Solid, 0xF0CE)));
        QCOMPARE(glyphImage(tabs->tabIcon(1)), glyphImage(Awesome()->icon(fa::Solid, 0xF03E)));
        // If the icon font failed to draw, the comparisons would pass on equally blank images. Two
        // tabs with different icons must therefore also look different.
        QVERIFY(glyphImage(tabs->tabIcon(0)) != glyphImage(tabs->tabIcon(1)));
        const QList<QPair<const char *, QIcon>> buttons{{"createButton", Awesome()->icon(QStringLiteral("plus"))},
                                                        {"dataFilterButton", Awesome()->icon(fa::Solid, 0xF0B0)},
                                                        {"dataColorButton", Awesome()->icon(fa::Solid, 0xF1FC)},
                                                        {"processButton", Awesome()->icon(QStringLiteral("gear"))},
                                                        {"exportDataButton", Awesome()->icon(fa::Solid, 0xF093)},
                                                        {"rmsButton", Awesome()->icon(fa::Solid, 0xF24E)},
                                                        {"plotsButton", Awesome()->icon(fa::Solid, 0xF201)},
                                                        {"thumbnailsSmallerButton", Awesome()->icon(fa::Solid, 0xF010)},
                                                        {"thumbnailsBiggerButton", Awesome()->icon(fa::Solid, 0xF00E)},
                                                        {"fillGapsButton", Awesome()->icon(QStringLiteral("tint"))},
                                                        {"exportImagingButton", Awesome()->icon(fa::Solid, 0xF093)},
                                                        {"copyImagingButton", Awesome()->icon(fa::Solid, 0xF0C5)}};
        for (const auto &button : buttons) {
            const QIcon icon = child<QToolButton>(&window, button.first)->icon();
            QVERIFY2(!icon.isNull(), button.first);
            QVERIFY2(glyphImage(icon) == glyphImage(button.second), button.first);
        }
        QCOMPARE(child<QToolButton>(&window, "thumbnailsSmallerButton")->toolTip(),
                 QStringLiteral("Make image thumbnails smaller"));
        QCOMPARE(child<QToolButton>(&window, "thumbnailsBiggerButton")->toolTip(),
                 QStringLiteral("Make image thumbnails bigger"));
        QCOMPARE(child<QToolButton>(&window, "fillGapsButton")->toolTip(),
                 QStringLiteral("Apply a gap filling filter"));

        using MireloImaging::LimitType;
        // The order is that of the entries in both boxes, since the loop below compares by index.
        const QList<LimitType> types{LimitType::Value,         LimitType::Auto,          LimitType::TwoSDOfMean,
                                     LimitType::TwoSDOfMedian, LimitType::Percentile90,  LimitType::Percentile95,
                                     LimitType::Percentile99,  LimitType::Percentile99p9};
        // Both boxes share the limit types and differ only in the percentile labels. The lower box
        // counts from the bottom, so Percentile90 reads 10% there and 90% in the upper box, and
        // Percentile99p9 reads 0.1% and 99.9%.
        const QList<QPair<const char *, QStringList>> boxes{
            {"lowerLimitTypeComboBox", {"Value", "Auto", "2SD of Mean", "2SD of Median", "10%", "5%", "1%", "0.1%"}},
            {"upperLimitTypeComboBox",
             {"Value", "Auto", "2SD of Mean", "2SD of Median", "90%", "95%", "99%", "99.9%"}}};
        for (const auto &box : boxes) {
            auto *combo = child<QComboBox>(&window, box.first);
            QCOMPARE(combo->count(), 8);
            for (int i = 0; i < 8; ++i) {
                QCOMPARE(combo->itemText(i), box.second.at(i));
                const QVariant data = combo->itemData(i);
                // value<LimitType>() returns a default-constructed value when the stored type
                // cannot be converted, and that could look like a proper entry. Checking the type
                // first rules this out.
                QCOMPARE(data.userType(), qMetaTypeId<LimitType>());
                QCOMPARE(data.value<LimitType>(), types.at(i));
                QVERIFY(combo->itemIcon(i).isNull());
            }
            QCOMPARE(combo->currentText(), QStringLiteral("Value"));
        }
    }

    void everyWindowScansThePlugins()
    {
        // The spy must exist before the first window, because the scan takes place while a window
        // is being built. A count of 2 after the second window shows that it scans again although
        // the first is still open.
        QSignalSpy scans(&Plugins(), &PluginManager::pluginsChanged);
        {
            PlenarWindow first;
            QCOMPARE(scans.count(), 1);
            PlenarWindow second;
            QCOMPARE(scans.count(), 2);
        }
    }

    // Getter default, stored value, and a map under the key reading as the type's empty value.
    void accessors_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("empty");
        const QVariantMap map{{"a", 1}};
        // The key serves as the name of the data row too, and accessors() uses the same key to
        // pick the getter.
        const auto row = [](const char *key, const QVariant &def, const QVariant &stored, const QVariant &empty) {
            QTest::newRow(key) << key << def << stored << empty;
        };
        // In every row the stored value differs from the default, so a getter that ignored the
        // store would fail.
        row("AutoRunDataReduction", false, true, false);
        // The default counts only while the key is absent. A stored value of the wrong type reads
        // as false here, not as the default true; in the same way KR2Url reads as an empty string
        // and not as its default address.
        row("ConcordiaPlotVisible", true, false, false);
        row("PlotsVisible", false, true, false);
        row("StatsPlotVisible", true, false, false);
        row("TimeSeriesPlotVisible", true, false, false);
        row("UPbEnabled", true, false, false);
        row("TraceElementsEnabled", true, false, false);
        row("UseIntStds", false, true, false);
        row("SplitterState", QByteArray(), QByteArray("\x01\x02", 2), QByteArray());
        row("WindowGeometry", QByteArray(), QByteArray("geo"), QByteArray());
        row("WindowState", QByteArray(), QByteArray("state"), QByteArray());
        row("CalculatorHistory", QVariantList(), QVariantList{"Cu65*2", 3}, QVariantList());
        row("RecentSessions", QStringList(), QStringList{"/a.mi4;a.mi4"}, QStringList());
        row("LastOpenSessionPath", QString(), QStringLiteral("/data"), QString());
        row("LastExportPath", QString(), QStringLiteral("/out"), QString());
        row("KR2Url", QStringLiteral("http://localhost:8888"), QStringLiteral("http://laser:1"), QString());
        // A map does convert to a map: the odd value there is a number.
        QTest::newRow("DefaultExportConfig") << "DefaultExportConfig" << QVariant(QVariantMap())
                                             << QVariant(QVariantMap{{"excel", true}}) << QVariant(QVariantMap());
    }

    void accessors()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, defaultValue);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, empty);
        QSettings *s = Settings::instance();
        // A function and not a value, because the setting has to be read afresh for each of the
        // three checks.
        const std::function<QVariant()> get = [&]() -> QVariant {
            // Ties each key of the table to its getter. A new row in accessors_data() needs an
            // entry here: for an unknown key value() returns an empty function, and calling that
            // throws.
            const QHash<QString, std::function<QVariant()>> getters = {
                {"AutoRunDataReduction", [s] { return QVariant(Settings::AutoRunDataReduction(s)); }},
                {"ConcordiaPlotVisible", [s] { return QVariant(Settings::ConcordiaPlotVisible(s)); }},
                {"PlotsVisible", [s] { return QVariant(Settings::PlotsVisible(s)); }},
                {"StatsPlotVisible", [s] { return QVariant(Settings::StatsPlotVisible(s)); }},
                {"TimeSeriesPlotVisible", [s] { return QVariant(Settings::TimeSeriesPlotVisible(s)); }},
                {"UPbEnabled", [s] { return QVariant(Settings::UPbEnabled(s)); }},
                {"TraceElementsEnabled", [s] { return QVariant(Settings::TraceElementsEnabled(s)); }},
                {"UseIntStds", [s] { return QVariant(Settings::UseIntStds(s)); }},
                {"SplitterState", [s] { return QVariant(Settings::SplitterState(s)); }},
                {"WindowGeometry", [s] { return QVariant(Settings::WindowGeometry(s)); }},
                {"WindowState", [s] { return QVariant(Settings::WindowState(s)); }},
                {"CalculatorHistory", [s] { return QVariant(Settings::CalculatorHistory(s)); }},
                {"RecentSessions", [s] { return QVariant(Settings::RecentSessions(s)); }},
                {"LastOpenSessionPath", [s] { return QVariant(Settings::LastOpenSessionPath(s)); }},
                {"LastExportPath", [s] { return QVariant(Settings::LastExportPath(s)); }},
                {"KR2Url", [s] { return QVariant(Settings::KR2Url(s)); }},
                {"DefaultExportConfig", [s] { return QVariant(Settings::DefaultExportConfig(s)); }}};
            return getters.value(key)();
        };
        // Has to come before the first setValue(), since the default shows only while nothing is
        // stored under the key.
        QCOMPARE(get(), defaultValue);
        s->setValue(key, stored);
        QCOMPARE(get(), stored);
        // Stores a value that does not fit the getter's type. A map serves for all keys but
        // DefaultExportConfig, whose own type is a map and which gets a number.
        s->setValue(key, key == QLatin1String("DefaultExportConfig") ? QVariant(7) : QVariant(QVariantMap{{"a", 1}}));
        QCOMPARE(get(), empty);
    }

    // The setters store what the getters then read.
    void setters()
    {
        QSettings *s = Settings::instance();
        Settings::setAutoRunDataReduction(s, false);
        Settings::setPlotsVisible(s, true);
        Settings::setUPbEnabled(s, false);
        Settings::setCalculatorHistory(s, {QStringLiteral("x")});
        Settings::setDefaultExportConfig(s, {{QStringLiteral("csv"), true}});
        Settings::setSplitterState(s, QByteArray("s"));
        // The raw store is read here, not the getters, so the key names are fixed as well. A
        // renamed key would lose the settings people have already saved.
        QCOMPARE(s->value("AutoRunDataReduction"), QVariant(false));
        QCOMPARE(s->value("PlotsVisible"), QVariant(true));
        QCOMPARE(s->value("UPbEnabled"), QVariant(false));
        QCOMPARE(s->value("CalculatorHistory").toList(), QVariantList{"x"});
        QCOMPARE(s->value("DefaultExportConfig").toMap(), (QVariantMap{{"csv", true}}));
        QCOMPARE(s->value("SplitterState").toByteArray(), QByteArray("s"));
    }

    // Background from the parent's button colour, worked in real numbers: lightened by 1 + k / 100
    // (k = (180 - brightness) / 6, at least 1), saturation x 0.75, lightened by 1.04. The toolkit
    // rounds between the steps, so value and saturation are compared to within 1.5.
    void plotBackgrounds_data()
    {
        QTest::addColumn<QColor>("button");
        // QColor reports -1 as the hue of a grey, which is what the two grey rows expect.
        QTest::addColumn<int>("hue");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("value");
        // Grey 239: brightness 239, k = -9 -> 1.01; 239 x 1.01 x 1.04 = 251.05.
        QTest::newRow("light") << QColor(239, 239, 239) << -1 << 0.0 << 251.05;
        // Grey 53: k = 127 / 6 = 21 -> 1.21; 53 x 1.21 x 1.04 = 66.70.
        QTest::newRow("dark") << QColor(53, 53, 53) << -1 << 0.0 << 66.70;
        // (40, 60, 120): hue 225, saturation 170, value 120; brightness 2000 / 32 = 62, k = 19;
        // 120 x 1.19 x 1.04 = 148.51, saturation 170 x 0.75 = 127.5.
        QTest::newRow("blue") << QColor(40, 60, 120) << 225 << 127.5 << 148.51;
    }

    void plotBackgrounds()
    {
        QFETCH(QColor, button);
        QFETCH(int, hue);
        QFETCH(double, saturation);
        QFETCH(double, value);
        const QColor got = plotBackground(button);
        // Lightening and the change of saturation should leave the hue alone. One degree is
        // allowed for the rounding between the steps.
        QVERIFY2(std::abs(got.hsvHue() - hue) <= 1, qPrintable(got.name()));
        QVERIFY2(std::abs(got.hsvSaturation() - saturation) <= 1.5, qPrintable(got.name()));
        QVERIFY2(std::abs(got.value() - value) <= 1.5, qPrintable(got.name()));
        QCOMPARE(got.alpha(), 255);
    }

    void plotsAreStyled_data()
    {
        QTest::addColumn<QColor>("button");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(239, 239, 239) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(53, 53, 53) << QColor(230, 230, 230);
    }

    // Checks that the plots really use what plotBackgrounds() tests alone: the background follows
    // the button colour, and the axis texts follow the window text colour.
    void plotsAreStyled()
    {
        QFETCH(QColor, button);
        QFETCH(QColor, text);
        const QPalette before = QApplication::palette();
        QPalette palette = before;
        palette.setColor(QPalette::Button, button);
        palette.setColor(QPalette::WindowText, text);
        // Set before the window is built, so that the plots are styled from the new colours.
        QApplication::setPalette(palette);
        {
            PlenarWindow window;
            for (const char *name : {"timeSeriesPlot", "statsPlot", "concordiaPlot"}) {
                auto *plot = child<QCustomPlot>(&window, name);
                // Applies the member pointer from PlotPeek to a plot of another class, which reads
                // the protected brush without a cast.
                QCOMPARE((plot->*PlotPeek::brush()).color(), plotBackground(button));
                QCOMPARE((plot->*PlotPeek::brush()).style(), Qt::SolidPattern);
                // The top and right axes are checked too, so that they do not keep the default
                // black on a dark background.
                for (QCPAxis *axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
                    QCOMPARE(axis->labelColor(), text);
                    QCOMPARE(axis->tickLabelColor(), text);
                }
                // The area inside the axes is white in both rows. Only the margin around it takes
                // the palette's colour.
                QCOMPARE(plot->axisRect()->backgroundBrush().color(), QColor(Qt::white));
                QCOMPARE(plot->axisRect()->backgroundBrush().style(), Qt::SolidPattern);
            }
        }
        // The palette belongs to the whole application. It is put back after the block has
        // destroyed the window, so later tests start with the colours they expect.
        QApplication::setPalette(before);
    }
};

MIRELO_TEST(TestWindowForm)
#include "tst_windowform.moc"
