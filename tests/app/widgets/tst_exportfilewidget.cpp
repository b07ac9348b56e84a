/*
 * Tests the form in which a user sets the options of an export. Options pass both ways: config()
 * gathers the controls into a configuration, setExportConfig() puts one back into them, and the
 * export button sends the gathered one with its signal. The pick menus and their text fields
 * mirror each other, with each ticked name followed by a semicolon in the field. Controls are
 * found by object name, so a renamed control has to be renamed here as well.
 */
#include "testregistry.h"
#include "widgetkit.h"

#include "widgets/exportfilewidget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// The exact set of keys that config() writes. A new option must be added here, since one slot
// compares the keys and another their number.
const QStringList AllKeys{
    "stats",      "timeseries",      "excel",     "csv",          "groups",   "channels",     "mean",
    "median",     "points",          "se",        "sd",           "basic2SE", "prop2SE",      "rmInc2SE",
    "seFallback", "outliers",        "longerich", "howell",       "pettke",   "maskLODs",     "maskLODString",
    "groupstats", "excludeCompSels", "rmvalues",  "reportRMVals", "qaqc",     "log",          "startTime",
    "endTime",    "duration",        "comment",   "spotxy",       "spotz",    "spotxyz_cols", "spotsize",
    "sorting"};

// These four belong to "2 Standard Error" and are enabled and disabled together with it.
const QStringList UncertaintyTypes{"basic2SECheckBox", "prop2SECheckBox", "rmInc2SECheckBox", "seFallbackCheckBox"};

// The warning names the missing child before the caller uses the null result, so the log tells
// which name was wrong.
template <typename T> T *child(QWidget &form, const char *name)
{
    T *found = form.findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// Searches depth first and returns the first match. The title of a submenu is compared before its
// contents, so a row with the same text inside it would not be reached.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction *inner = entry(action->menu(), text))
                return inner;
    }
    return nullptr;
}

// The name is fixed, so a test can tell a loaded configuration from a fresh one, which is called
// "MyConfig".
ExportConfig loaded(const QVariantMap &options)
{
    return ExportConfig(QStringLiteral("Export"), QDateTime::currentDateTime(), QDateTime::currentDateTime(), 1,
                        options);
}

} // namespace

// The export form: the configuration it builds and loads, its buttons and its pick menus.
class TestExportFileWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Removes groups and channels of an earlier slot, which would otherwise turn up in the pick
    // menus.
    void init() { widgetkit::resetStore(); }

    void freshConfiguration()
    {
        ExportFileWidget form;
        // The two times enclose the call to config(), so created and modified can be checked
        // without knowing the exact moment.
        const QDateTime before = QDateTime::currentDateTime();
        const ExportConfig config = *form.config();
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(config.name, QStringLiteral("MyConfig"));
        QCOMPARE(config.version, 1);
        QVERIFY(config.created >= before && config.created <= after);
        QVERIFY(config.modified >= config.created && config.modified <= after);
        // A map returns its keys sorted, so the list is sorted in a copy before the two are
        // compared.
        QStringList keys = AllKeys;
        keys.sort();
        QCOMPARE(config.options.keys(), keys);
        // Three options start with a value of their own. Of the rest, the switches are off and the
        // texts empty, and a failure names the key.
        for (auto it = config.options.cbegin(); it != config.options.cend(); ++it) {
            if (it.key() == QLatin1String("reportRMVals"))
                QCOMPARE(it.value(), QVariant(true));
            else if (it.key() == QLatin1String("maskLODString"))
                QCOMPARE(it.value(), QVariant(QStringLiteral("BelowLOD")));
            else if (it.key() == QLatin1String("sorting"))
                QCOMPARE(it.value(), QVariant(QStringLiteral("by group then time")));
            else if (it.value().type() == QVariant::Bool)
                QVERIFY2(!it.value().toBool(), qPrintable(it.key()));
            else
                QVERIFY2(it.value().toString().isEmpty(), qPrintable(it.key()));
        }
        // Disabled because "2 Standard Error" is off in a fresh form.
        for (const QString &name : UncertaintyTypes)
            QVERIFY(!form.findChild<QCheckBox *>(name)->isEnabled());
    }

    // Code outside the form moves its parts about, as the export screenshot does when it takes
    // item 0 out of the main layout. Names and positions are therefore part of what the form
    // promises.
    void callersFindTheLayoutsByName()
    {
        ExportFileWidget form;
        auto *main = form.findChild<QVBoxLayout *>(QStringLiteral("mainLayout"));
        auto *buttons = form.findChild<QHBoxLayout *>(QStringLiteral("buttonLayout"));
        QVERIFY(main && buttons);
        QCOMPARE(main->itemAt(0)->layout(), buttons);
        QVERIFY(qobject_cast<QScrollArea *>(main->itemAt(1)->widget()));
        auto *favourite = child<QPushButton>(form, "favButton");
        QCOMPARE(favourite->toolTip(), QStringLiteral("Add to Export Favourites"));
        QCOMPARE(favourite->shortcut(), QKeySequence(QStringLiteral("F")));
        QCOMPARE(child<QPushButton>(form, "exportButton")->property("mirelo_type").toString(),
                 QStringLiteral("BigButton"));
    }

    void loadingSetsTheControls()
    {
        ExportFileWidget form;
        child<QComboBox>(form, "sortByComboBox")->setCurrentIndex(3);
        // An empty map does not leave the form as it was: the reference value box loses its
        // default tick and the mask text goes, but the sort order stays at index 3.
        form.setExportConfig(loaded({}));
        QVERIFY(!child<QCheckBox>(form, "listRMValuesCheckBox")->isChecked());
        QCOMPARE(child<QLineEdit>(form, "maskLODLineEdit")->text(), QString());
        QCOMPARE(child<QComboBox>(form, "sortByComboBox")->currentIndex(), 3);
        for (const QString &name : UncertaintyTypes)
            QVERIFY(!form.findChild<QCheckBox *>(name)->isEnabled());

        // "basic2SE" is off and its box is still enabled below, because "se" alone decides that.
        // "maskLODs" comes as text, which converts to true.
        form.setExportConfig(loaded({{"se", true},
                                     {"basic2SE", false},
                                     {"sorting", "by time"},
                                     {"groups", "All;"},
                                     {"extra", 42},
                                     {"maskLODs", "true"}}));
        for (const QString &name : UncertaintyTypes)
            QVERIFY(form.findChild<QCheckBox *>(name)->isEnabled());
        QCOMPARE(child<QComboBox>(form, "sortByComboBox")->currentText(), QStringLiteral("by time"));
        QVERIFY(child<QCheckBox>(form, "maskLODsCheckBox")->isChecked());
        // Loading the text of the field also ticks the matching entry of the menu.
        QVERIFY(entry(form.groupsMenu(), QStringLiteral("All"))->isChecked());
        const ExportConfig config = *form.config();
        QCOMPARE(config.name, QStringLiteral("Export"));
        // An unknown key is dropped on loading, so it does not travel on into the next
        // configuration.
        QVERIFY(!config.options.contains(QStringLiteral("extra")));
        QCOMPARE(config.options.size(), AllKeys.size());

        // Clicking "2 Standard Error" switches the four types; a tick set by program does not.
        QCheckBox *se = child<QCheckBox>(form, "standardErrorCheckBox");
        // setChecked() does not raise clicked, so the four boxes stay enabled although the tick is
        // gone.
        se->setChecked(false);
        QVERIFY(form.findChild<QCheckBox *>(UncertaintyTypes.first())->isEnabled());
        // The first click sets the tick again and the second removes it, and this time the boxes
        // follow.
        se->click();
        QVERIFY(se->isChecked());
        se->click();
        QVERIFY(!form.findChild<QCheckBox *>(UncertaintyTypes.first())->isEnabled());
    }

    void exportNeedsAFormat()
    {
        ExportFileWidget form;
        QSignalSpy exported(&form, &ExportFileWidget::exportClicked);
        QSignalSpy favourite(&form, &ExportFileWidget::makeFavourite);
        QString title, text;
        {
            // The click below does not return while the message box is open, so the answer has to
            // be ready before it. Title and text are copied while the box exists.
            widgetkit::ModalAnswer answer([&](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                title = box->windowTitle();
                text = box->text();
                box->accept();
            });
            child<QPushButton>(form, "exportButton")->click();
            QCOMPARE(answer.answered(), 1);
        }
        QCOMPARE(title, QStringLiteral("Export options"));
        QCOMPARE(text, QStringLiteral("Please select either an Excel or CSV export type before proceeding."));
        // Answering the message does not start the export. The user has to choose a format and
        // click again.
        QCOMPARE(exported.count(), 0);

        // Making a favourite needs no format, so no message box is expected here.
        child<QPushButton>(form, "favButton")->click();
        QCOMPARE(favourite.count(), 1);

        child<QCheckBox>(form, "excelCheckBox")->setChecked(true);
        child<QCheckBox>(form, "csvCheckBox")->setChecked(true);
        child<QPushButton>(form, "exportButton")->click();
        // Two formats still give one signal, whose configuration holds both.
        QCOMPARE(exported.count(), 1);
        const auto config = exported.first().at(0).value<ExportConfig>();
        QVERIFY(config.options.value(QStringLiteral("excel")).toBool());
        QVERIFY(config.options.value(QStringLiteral("csv")).toBool());
    }

    void keysDoWhatTheButtonsDo()
    {
        ExportFileWidget form;
        // Without a format the Return key would bring up the message box and block the test.
        child<QCheckBox>(form, "csvCheckBox")->setChecked(true);
        form.show();
        // Shortcuts work in the active window, so being merely exposed would not be enough.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QSignalSpy exported(&form, &ExportFileWidget::exportClicked);
        QSignalSpy favourite(&form, &ExportFileWidget::makeFavourite);
        QTest::keyClick(&form, Qt::Key_F);
        QTRY_COMPARE(favourite.count(), 1);
        QTest::keyClick(&form, Qt::Key_Return);
        QTRY_COMPARE(exported.count(), 1);
        QVERIFY(exported.first().at(0).value<ExportConfig>().options.value(QStringLiteral("csv")).toBool());
    }

    void pickMenusEditTheFields()
    {
        // One name is the end of the other and both contain a slash. A plain text search for
        // "Pb206/U238;" would also hit the longer name and leave a lone "x" behind.
        Session().data()->createSelectionGroup(QStringLiteral("Pb206/U238"), SelectionGroup::sgSample);
        Session().data()->createSelectionGroup(QStringLiteral("xPb206/U238"), SelectionGroup::sgSample);
        ExportFileWidget form;
        QLineEdit *groups = child<QLineEdit>(form, "groupsLineEdit");
        entry(form.groupsMenu(), QStringLiteral("Pb206/U238"))->setChecked(true);
        entry(form.groupsMenu(), QStringLiteral("xPb206/U238"))->setChecked(true);
        // "All" is one more item in the list: the groups picked before it stay in the field and
        // keep their ticks.
        entry(form.groupsMenu(), QStringLiteral("All"))->setChecked(true);
        QCOMPARE(groups->text(), QStringLiteral("Pb206/U238;xPb206/U238;All;"));
        QVERIFY(entry(form.groupsMenu(), QStringLiteral("Pb206/U238"))->isChecked());
        entry(form.groupsMenu(), QStringLiteral("Pb206/U238"))->setChecked(false);
        QCOMPARE(groups->text(), QStringLiteral("xPb206/U238;All;"));

        // A doubled item goes at one untick and comes back once.
        form.setExportConfig(loaded({{"groups", "Pb206/U238;xPb206/U238;Pb206/U238;"}}));
        // The pointer is used until the end of the slot, so editing the field through the menu
        // must not rebuild that menu.
        QAction *pb = entry(form.groupsMenu(), QStringLiteral("Pb206/U238"));
        QVERIFY(pb->isChecked());
        // One untick removes both copies from the field, and the next tick adds a single one at
        // the end.
        pb->setChecked(false);
        QCOMPARE(groups->text(), QStringLiteral("xPb206/U238;"));
        pb->setChecked(true);
        QCOMPARE(groups->text(), QStringLiteral("xPb206/U238;Pb206/U238;"));

        entry(form.groupsMenu(), QStringLiteral("Clear all"))->trigger();
        QCOMPARE(groups->text(), QString());
        QVERIFY(!pb->isChecked());
    }

    void channelsMenuInAnEmptySession()
    {
        // The three kinds have a submenu here even when the session has no channels.
        ExportFileWidget form;
        QStringList titles;
        for (QAction *action : form.channelsMenu()->actions())
            if (action->menu())
                titles << action->text();
        QCOMPARE(titles, (QStringList{"Input", "Intermediate", "Output"}));
        QCOMPARE(child<QToolButton>(form, "channelsToolButton")->menu(), form.channelsMenu());

        // New data rebuilds the menu; the field's ticks survive it.
        widgetkit::addChannel(QStringLiteral("U238"), TimeSeriesData::tsInput, 238);
        // Kept for comparison, as the signal below makes the form build another menu.
        QMenu *old = form.channelsMenu();
        Q_EMIT Session().data()->dataChanged();
        QVERIFY(form.channelsMenu() != old);
        // Fetched from the new menu, since entries of the old one no longer belong to the form.
        entry(form.channelsMenu(), QStringLiteral("U238"))->setChecked(true);
        // "Outputs" is an item to pick, while "Output" is the title of a submenu.
        entry(form.channelsMenu(), QStringLiteral("Outputs"))->setChecked(true);
        // The second rebuild reads the ticks back from the text field, which outlives the menus.
        Q_EMIT Session().data()->dataChanged();
        QVERIFY(entry(form.channelsMenu(), QStringLiteral("U238"))->isChecked());
        QCOMPARE(child<QLineEdit>(form, "channelsLineEdit")->text(), QStringLiteral("U238;Outputs;"));
        entry(form.channelsMenu(), QStringLiteral("Clear all"))->trigger();
        QCOMPARE(child<QLineEdit>(form, "channelsLineEdit")->text(), QString());
        QVERIFY(!entry(form.channelsMenu(), QStringLiteral("U238"))->isChecked());
        // Carries out pending deletions while the form still exists.
        widgetkit::flushDeletes();
    }

    void clickTicksWithoutClosing()
    {
        ExportFileWidget form;
        QMenu *menu = form.groupsMenu();
        Session().data()->createSelectionGroup(QStringLiteral("Zircon"), SelectionGroup::sgSample);
        // Creating a group is enough to rebuild this menu, so it is fetched again before use.
        QVERIFY(form.groupsMenu() != menu);
        menu = form.groupsMenu();
        QVERIFY(entry(menu, QStringLiteral("Zircon")));
        menu->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction *zircon = entry(menu, QStringLiteral("Zircon"));
        // The place of an entry is known once the menu is on screen, so it is read after the wait.
        const QPoint at = menu->actionGeometry(zircon).center();
        menu->setActiveAction(zircon);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(zircon->isChecked());
        // A plain QMenu closes when an entry is clicked. This one stays open so that several can
        // be ticked in a row.
        QVERIFY(menu->isVisible());
        QCOMPARE(child<QLineEdit>(form, "groupsLineEdit")->text(), QStringLiteral("Zircon;"));
        menu->hide();
    }
};

MIRELO_TEST(TestExportFileWidget)
#include "tst_exportfilewidget.moc"
