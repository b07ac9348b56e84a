/*
 * Drives the preferences window as a user would: it types into the search field, picks page rows,
 * clicks buttons and answers modal boxes, then looks at the widgets, the store and whether the
 * window still exists. The answers to a modal box must be in place before the click that opens it,
 * since that click does not return until the box is closed. Closing a window deletes it a little
 * later, so tests that close one hold it in a QPointer and flush the pending deletes before they
 * look.
 */
#include "prefswindow.h"
#include "testregistry.h"

#include <QDesktopServices>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

using namespace prefskit;

// Takes the folders the window asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Must be a slot that takes a URL, as QDesktopServices calls it by the name given at
    // registration. Renaming it would break that link without a compile error.
    void open(const QUrl &url) { urls << url; }
};

namespace {

// Hidden rows keep their numbers, so a result of {4} means the fifth page no matter how many rows
// before it are hidden.
QList<int> visibleRows(const PlenarPreferences &prefs)
{
    QList<int> rows;
    auto *list = child<QListWidget>(prefs, "listWidget");
    for (int row = 0; row < list->count(); ++row)
        if (!list->isRowHidden(row))
            rows << row;
    return rows;
}

// Reads the dynamic property "filtered" by which the search marks its matches. A widget that never
// got the property gives an invalid variant, which counts as false.
QStringList marked(const PlenarPreferences &prefs)
{
    QStringList names;
    for (QWidget *widget : prefs.findChildren<QWidget *>())
        if (widget->property("filtered").toBool())
            names << widget->objectName();
    // findChildren() follows the object tree, so the names are sorted to be comparable with the
    // alphabetical lists in the tests, whatever the layout of the form.
    names.sort();
    return names;
}

QString currentPage(const PlenarPreferences &prefs)
{
    return child<QStackedWidget>(prefs, "stackedWidget")->currentWidget()->objectName();
}

// Finds the overlay by its class name among the direct children of the page stack, which needs no
// header for it. A window that has no overlay counts as one that does not show it, and isHidden()
// also works while the window itself has not been shown.
bool overlayShown(const PlenarPreferences &prefs)
{
    for (QWidget *widget :
         child<QStackedWidget>(prefs, "stackedWidget")->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (widget->inherits("QLightBoxWidget"))
            return !widget->isHidden();
    return false;
}

// setText() emits textChanged() at once but not textEdited(), so the window has reacted by the
// time this returns as long as the search listens to the former.
void typeFilter(PlenarPreferences &prefs, const QString &text)
{
    child<QLineEdit>(prefs, "filterLineEdit")->setText(text);
}

} // namespace

class PreferencesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { startClean(); }

    // Each row gives the filter, the page rows that stay visible, the page that is then shown and
    // the widgets that are marked. With several matching pages the last one is shown: "baselines"
    // leaves rows 4 and 6, and the page is that of row 6, the advanced one.
    void search_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("marks");
        const QStringList time = {"agilentComboBox",
                                  "agilentLabel",
                                  "agilentTimestampOptionsComboBox",
                                  "agilentXmlFieldComboBox",
                                  "agilentXmlFieldLabel",
                                  "localeComboBox",
                                  "localeLabel",
                                  "xSeriesComboBox",
                                  "xseriesLabel"};
        QTest::newRow("time") << "time" << QList<int>{0} << "importPage" << time;
        QTest::newRow("import") << "import" << QList<int>{0, 6} << "advancedPage" << QStringList();
        // A filter without a match leaves no row at all, and the stack turns to a blank page that
        // has no row of its own.
        QTest::newRow("spline gap") << "spline gap" << QList<int>{} << "blankPage" << QStringList();
        QTest::newRow("discontinuities gap") << "discontinuities gap" << QList<int>{4} << "statsPage"
                                             << QStringList{"discModeComboBox", "discModeLabel", "timeGapSpinBox"};
        QTest::newRow("washin") << "washin" << QList<int>{} << "blankPage" << QStringList();
        // The form has widgets with this word in their object names, yet nothing is found, so
        // object names play no part in the search.
        QTest::newRow("gradient") << "gradient" << QList<int>{} << "blankPage" << QStringList();
        const QStringList baselines = {"baselineStatsComboBox", "baselineStatsLabel",     "defaultBLStatsComboBox",
                                       "defaultBLStatsLabel",   "minSelDurationLineEdit", "sessionStatsGroupBox"};
        QTest::newRow("baselines") << "baselines" << QList<int>{4, 6} << "advancedPage" << baselines;
        // The same expectation as for the lower-case row, since case must not matter.
        QTest::newRow("BASELINES") << "BASELINES" << QList<int>{4, 6} << "advancedPage" << baselines;
        QTest::newRow("selections") << "selections" << QList<int>{6} << "advancedPage"
                                    << QStringList{"minSelDurationLabel"};
    }

    void search()
    {
        QFETCH(QString, filter);
        QFETCH(QList<int>, rows);
        QFETCH(QString, page);
        QFETCH(QStringList, marks);
        MaterialFolder folder;
        PlenarPreferences prefs;
        typeFilter(prefs, filter);
        QCOMPARE(visibleRows(prefs), rows);
        QCOMPARE(currentPage(prefs), page);
        // The overlay stands for "nothing found", so it has to be there exactly when no row is
        // left.
        QCOMPARE(overlayShown(prefs), rows.isEmpty());
        // An empty list in the data means that the marks are not compared, not that there are
        // none. The "import" row uses this and has its group box checked separately below.
        if (!marks.isEmpty())
            QCOMPARE(marked(prefs), marks);
        if (filter == QLatin1String("import"))
            QVERIFY(child(prefs, "mtGroupBox")->property("filtered").toBool());

        // Clearing the filter shows every row, clears the marks and shows the current row's page again.
        typeFilter(prefs, QString());
        QCOMPARE(visibleRows(prefs), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        QVERIFY(marked(prefs).isEmpty());
        QVERIFY(!overlayShown(prefs));
        // The pages lie in the stack in the same order as the rows in the list, so the two indexes
        // must agree again once the blank or matching page has been left.
        QCOMPARE(child<QStackedWidget>(prefs, "stackedWidget")->currentIndex(),
                 child<QListWidget>(prefs, "listWidget")->currentRow());
    }

    // Compares two spellings of a filter with each other and not with fixed lists, so new widgets
    // on the form do not break it. The second half looks at the colour of matches.
    void searchCaseAndHighlight()
    {
        MaterialFolder folder;
        PlenarPreferences prefs;
        typeFilter(prefs, QStringLiteral("STATS"));
        // Taken before the next filter is typed, because that replaces both the rows and the
        // marks.
        const QList<int> upper = visibleRows(prefs);
        const QStringList upperMarks = marked(prefs);
        typeFilter(prefs, QStringLiteral("stats"));
        QCOMPARE(visibleRows(prefs), upper);
        QCOMPARE(marked(prefs), upperMarks);

        // Of the three matches only the label has a highlight rule.
        typeFilter(prefs, QStringLiteral("discontinuities gap"));
        // The highlight is read from the palette roles a widget draws with: WindowText for a
        // label, Text and Base for a combo box. The combo box is marked as a match but keeps its
        // colours, and a label that does not match keeps its own too.
        const QColor highlight(220, 120, 120);
        QCOMPARE(child(prefs, "discModeLabel")->palette().color(QPalette::WindowText), highlight);
        QVERIFY(child(prefs, "discModeComboBox")->palette().color(QPalette::Text) != highlight);
        QVERIFY(child(prefs, "discModeComboBox")->palette().color(QPalette::Base) != highlight);
        QVERIFY(child(prefs, "baselineSplineLabel")->palette().color(QPalette::WindowText) != highlight);
    }

    void pageRowsHaveIconsAndSelectTheirPage()
    {
        MaterialFolder folder;
        PlenarPreferences prefs;
        auto *list = prefs.pageList();
        const QStringList rows = {
            "Import", "Reference Materials", "Auto Selections", "Data Reduction", "Statistics", "Style", "Advanced"};
        QCOMPARE(list->count(), rows.size());
        for (int row = 0; row < list->count(); ++row) {
            QCOMPARE(list->item(row)->text(), rows[row]);
            QVERIFY(!list->item(row)->icon().isNull());
        }
        // The page constant is used directly as a row number, so the order of the constants has to
        // follow the order of the rows.
        list->setCurrentRow(PlenarPreferences::ReferenceMaterialsPage);
        QCOMPARE(currentPage(prefs), QStringLiteral("rmPage"));
        // Seven pages with a row, plus the blank page for searches without a match.
        QCOMPARE(child<QStackedWidget>(prefs, "stackedWidget")->count(), 8);
    }

    // Covers reactions that happen while the window is open, before any save: they change other
    // widgets, but the auto-run keys must not be in the store yet.
    void liveReactions()
    {
        MaterialFolder folder;
        PlenarPreferences prefs;
        // Only the selection-time mode shows the gap.
        auto *mode = child<QComboBox>(prefs, "discModeComboBox");
        const QStringList modes = {"By data file gaps", "By log file gaps", "By selection time gaps", "None"};
        for (const QString &text : modes) {
            // Qt emits textActivated() for a choice by the user and not for one made in code, so
            // the test emits it itself. The current item does not change by this, which means that
            // the gap box has to follow the text that is passed. "None" comes last and hides the
            // box again after the mode that showed it.
            emit mode->textActivated(text);
            QCOMPARE(!child(prefs, "timeGapSpinBox")->isHidden(), text == QLatin1String("By selection time gaps"));
        }
        // An auto-run click changes both buttons (one switch), not the store.
        auto *autorun = child<QToolButton>(prefs, "autorunTEButton");
        autorun->click();
        for (const char *name : {"autorunTEButton", "autorunUPbButton"}) {
            auto *button = child<QToolButton>(prefs, name);
            QVERIFY(button->isChecked());
            QCOMPARE(button->text(), QStringLiteral("Re-crunch on change: On"));
            QCOMPARE(button->styleSheet(), QStringLiteral("background-color:green"));
        }
        // Neither the button's own key nor the shared switch may be written by the click; only a
        // save does that.
        QVERIFY(!QSettings().contains(QStringLiteral("TraceElements/autorun")));
        QVERIFY(!QSettings().contains(QStringLiteral("AutoRunDataReduction")));
        // The internal-standard fields follow their check box.
        child<QAbstractButton>(prefs, "useIntStdsCheckBox")->click();
        QVERIFY(child(prefs, "intStdElementLineEdit")->isEnabled());
        QVERIFY(child(prefs, "defaultIntStdConcLineEdit")->isEnabled());
    }

    void restoreDefaultsAsksFirstAndStaysOpen()
    {
        MaterialFolder folder;
        QSettings().setValue(QStringLiteral("PETimeStampOption"), QStringLiteral("Experiment Start timestamp"));
        PlenarPreferences prefs;
        // The window must be shown first, or the visibility check at the end would have no
        // meaning.
        prefs.show();
        {
            // Each answer gets its own block, so that the first set of handlers is gone before the
            // second box opens. After Cancel the stored option must be unchanged.
            Modals modals({press(QMessageBox::Cancel)});
            clickStandard(prefs, QDialogButtonBox::RestoreDefaults);
            QCOMPARE(modals.seen.size(), 1);
            QCOMPARE(modals.seen[0].text, QStringLiteral("Reset all preferences?"));
            QCOMPARE(modals.seen[0].informative,
                     QStringLiteral("Are you sure you want to reset all preferences? You cannot undo this action."));
        }
        QCOMPARE(stored(QStringLiteral("PETimeStampOption")).toString(), QStringLiteral("Experiment Start timestamp"));
        {
            Modals modals({press(QMessageBox::Yes)});
            clickStandard(prefs, QDialogButtonBox::RestoreDefaults);
        }
        QCOMPARE(stored(QStringLiteral("PETimeStampOption")).toString(), QStringLiteral("NetCDF File timestamp"));
        QCOMPARE(shown(prefs, "peOptionsComboBox"), QStringLiteral("NetCDF File timestamp"));
        // Restoring is the one standard button tested here that leaves the window open; Save and
        // Cancel close it.
        QVERIFY(prefs.isVisible());
    }

    // Tries three ways out of the window after an edit: closing it, Save and Cancel. Only Save may
    // reach the store.
    void closingSavesOnlyThroughSave()
    {
        MaterialFolder folder;
        // Created with new and not on the stack because the window deletes itself after closing.
        // The QPointer turns null when that happens and so shows it.
        QPointer<PlenarPreferences> prefs = new PlenarPreferences;
        prefs->show();
        child<QLineEdit>(*prefs, "intStdElementLineEdit")->setText(QStringLiteral("Si"));
        prefs->close();
        // The delete is pending until it is flushed, so without this call the pointer would still
        // be set and the next check would fail.
        widgetkit::flushDeletes();
        QVERIFY(prefs.isNull());
        QVERIFY(!QSettings().contains(QStringLiteral("TraceElements/defaultIntStd")));

        prefs = new PlenarPreferences;
        prefs->show();
        child<QLineEdit>(*prefs, "intStdElementLineEdit")->setText(QStringLiteral("Si"));
        clickStandard(*prefs, QDialogButtonBox::Save);
        widgetkit::flushDeletes();
        QVERIFY(prefs.isNull());
        QCOMPARE(stored(QStringLiteral("TraceElements/defaultIntStd")).toString(), QStringLiteral("Si"));

        prefs = new PlenarPreferences;
        prefs->show();
        // Differs from the "Si" that the save before stored, so a Cancel that wrote the edit would
        // be noticed.
        child<QLineEdit>(*prefs, "intStdElementLineEdit")->setText(QStringLiteral("Fe"));
        clickStandard(*prefs, QDialogButtonBox::Cancel);
        widgetkit::flushDeletes();
        QVERIFY(prefs.isNull());
        QCOMPARE(stored(QStringLiteral("TraceElements/defaultIntStd")).toString(), QStringLiteral("Si"));
    }

    // A reference-material file that cannot be written keeps the window and its edits.
    void aFailedMaterialSaveKeepsTheWindowOpen()
    {
        MaterialFolder folder({"G_BCR2G.json", "G_GSD1G.json"});
        QPointer<PlenarPreferences> prefs = new PlenarPreferences;
        prefs->show();
        // The file is replaced by a folder of the same name after the window has loaded it. A
        // folder cannot be opened for writing even by a user with full rights, which makes this a
        // more reliable failure than changed file permissions.
        QVERIFY(QFile::remove(folder.file("G_GSD1G.json")));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("G_GSD1G.json")));
        Modals modals({press(QMessageBox::Ok)});
        clickStandard(*prefs, QDialogButtonBox::Save);
        widgetkit::flushDeletes();
        QVERIFY(!prefs.isNull());
        QVERIFY(prefs->isVisible());
        QCOMPARE(modals.seen.size(), 1);
        QCOMPARE(modals.seen[0].title, QStringLiteral("Error"));
        // The window did not close and so did not delete itself, which leaves that to the test.
        delete prefs;
    }

    void goToPathLocationOpensTheChosenFolder()
    {
        MaterialFolder folder;
        QTemporaryDir dir;
        for (const char *name : {"first", "lib/site-packages", "third", "other/site-packages"})
            QVERIFY(QDir(dir.path()).mkpath(QString::fromLatin1(name)));
        UrlCatcher catcher;
        // While this handler is registered, file URLs go to the catcher and no file manager opens
        // on the machine that runs the tests.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        PlenarPreferences prefs;
        QLineEdit edit;
        const auto path = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
        // The field holds several folders separated by semicolons, and one of them is opened. A
        // "site-packages" folder is preferred wherever it stands, the last one wins if there are
        // two, and without one the first folder is taken.
        const QList<QPair<QString, QString>> cases = {
            {path("first") + ";" + path("lib/site-packages") + ";" + path("third"), path("lib/site-packages")},
            {path("first") + ";" + path("third"), path("first")},
            {path("lib/site-packages") + ";" + path("other/site-packages"), path("other/site-packages")}};
        for (const auto &c : cases) {
            edit.setText(c.first);
            catcher.urls.clear();
            QVERIFY(QMetaObject::invokeMethod(&prefs, "goToPathLocation", Q_ARG(QLineEdit *, &edit)));
            QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(c.second)});
        }
        // A missing folder is reported, here and behind the "Goto Path" button.
        edit.setText(path("missing"));
        // Not cleared again before the last check, so the single URL expected there also proves
        // that the two attempts with a missing folder opened nothing.
        catcher.urls.clear();
        {
            Modals modals({press(QMessageBox::Ok)});
            QVERIFY(QMetaObject::invokeMethod(&prefs, "goToPathLocation", Q_ARG(QLineEdit *, &edit)));
            QCOMPARE(modals.seen.size(), 1);
            QCOMPARE(modals.seen[0].text, QStringLiteral("The selected folder doesn't exist."));
        }
        child<QLabel>(prefs, "rmPathLabel")->setText(path("missing"));
        {
            Modals modals({press(QMessageBox::Ok)});
            child<QToolButton>(prefs, "rmGotoPathButton")->click();
            QCOMPARE(modals.seen.size(), 1);
            QCOMPARE(modals.seen[0].text, QStringLiteral("The selected folder doesn't exist."));
        }
        child<QLabel>(prefs, "rmPathLabel")->setText(folder.path());
        child<QToolButton>(prefs, "rmGotoPathButton")->click();
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
        // The registration holds for the whole process, so it is taken back before the catcher
        // goes out of scope.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void setPathLocationAsksForAFolder()
    {
        MaterialFolder folder;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("b")));
        PlenarPreferences prefs;
        QLineEdit edit(dir.filePath(QStringLiteral("a")));
        {
            // With the flag set to true the chosen folder is added after a semicolon and the old
            // entry stays. The dialog starts in the folder the field already names.
            Modals modals({chooseFile(dir.filePath(QStringLiteral("b")))});
            QVERIFY(QMetaObject::invokeMethod(&prefs, "setPathLocation", Q_ARG(QLineEdit *, &edit), Q_ARG(bool, true)));
            QCOMPARE(modals.seen.size(), 1);
            QCOMPARE(modals.seen[0].title, QStringLiteral("Open Directory"));
            QCOMPARE(modals.seen[0].directory, dir.filePath(QStringLiteral("a")));
        }
        QCOMPARE(edit.text(), dir.filePath(QStringLiteral("a")) + ";" + dir.filePath(QStringLiteral("b")));
        edit.setText(dir.filePath(QStringLiteral("missing")));
        {
            // A folder that does not exist cannot be a starting point, so the dialog opens in the
            // home directory. Cancelling leaves the field alone, even though its path is missing.
            Modals modals({cancel()});
            QVERIFY(QMetaObject::invokeMethod(&prefs, "setPathLocation", Q_ARG(QLineEdit *, &edit)));
            QCOMPARE(modals.seen.size(), 1);
            QCOMPARE(modals.seen[0].directory, QDir::homePath());
        }
        QCOMPARE(edit.text(), dir.filePath(QStringLiteral("missing")));
        {
            // Without the flag the chosen folder replaces the text, so the missing path is gone
            // and no semicolon is added.
            Modals modals({chooseFile(dir.filePath(QStringLiteral("b")))});
            prefs.setPathLocation(&edit);
        }
        QCOMPARE(edit.text(), dir.filePath(QStringLiteral("b")));
    }
};

MIRELO_TEST(PreferencesWindowTest)

#include "tst_preferenceswindow.moc"
