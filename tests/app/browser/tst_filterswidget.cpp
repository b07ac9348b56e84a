/*
 * Drives the filters panel through its child widgets and checks the FiltersState that
 * filtersChanged carries after each action. The controls, the table of entries and the presets
 * menu work on one record, so a signal always reports the whole state and not just the part that
 * changed. Presets live in QSettings under one group, which is emptied before and after each test.
 * Saving opens modal dialogs, so a NameAnswer must exist before the save action is triggered.
 */
#include "testregistry.h"
#include "widgets/widgetkit.h"

#include "browser/filtersstate.h"
#include "browser/filterswidget.h"
#include "widgets/presetsmanager.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using widgetkit::ModalAnswer;

namespace {

// The settings group the presets are stored under; the tests also use it as the prefix of full
// keys such as "Filters/Mine".
const QString Presets = QStringLiteral("Filters");

// Finds a control by object name and type. A miss ends the run with qFatal, so callers can use the
// result without a null check; renaming a widget in the panel breaks the tests here.
template <typename T> T *child(QWidget &panel, const char *name)
{
    T *found = panel.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// The state carried by the i-th recorded signal. It is the value at the time of that emission, so
// earlier states can still be compared after later edits.
FiltersState stateOf(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<FiltersState>();
}

// childKeys() lists only the keys directly in the group. A key filed in a sub-group would not
// appear here, which is why the separator test also looks at allKeys().
QStringList storedPresets()
{
    QSettings settings;
    settings.beginGroup(Presets);
    return settings.childKeys();
}

// Removing a group name also removes the keys below it, sub-groups included.
void clearPresets()
{
    QSettings settings;
    settings.remove(Presets);
}

QMenu *presetsMenu(QWidget &panel)
{
    return child<QToolButton>(panel, "presetsButton")->menu();
}

// Opens and closes the presets menu as a click would, so it is rebuilt.
QStringList openedMenu(QWidget &panel)
{
    QMenu *menu = presetsMenu(panel);
    // popup() returns at once, unlike exec(), so the entries can be read without a nested event
    // loop.
    menu->popup(QPoint(0, 0));
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    menu->hide();
    return texts;
}

// Finds an entry by its text, or gives nullptr. The menu is opened first because its entries are
// rebuilt from the store at that moment; the search must come after it, or it would see the
// previous list. Fetch the action again after another opening rather than keeping the pointer.
QAction *menuAction(QWidget &panel, const QString &text)
{
    QMenu *menu = presetsMenu(panel);
    menu->popup(QPoint(0, 0));
    menu->hide();
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Answers the input box with the name; notes the message boxes that follow and closes them.
struct NameAnswer
{
    // The handler captures this, so the object must stay where it was built and must outlive the
    // save it answers. An input box gets the name and is accepted; a message box is noted and
    // closed, which lets the blocked save go on. The results can be read as soon as savePreset()
    // returns.
    explicit NameAnswer(const QString &name)
        : answer([this, name](QWidget *modal) {
              if (auto *input = qobject_cast<QInputDialog *>(modal)) {
                  inputTitle = input->windowTitle();
                  inputLabel = input->labelText();
                  inputParent = input->parentWidget();
                  // The text has to be set before accept(), since accepting ends the dialog and
                  // hands its text to the caller.
                  input->setTextValue(name);
                  input->accept();
              } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                  boxes << QStringList{box->windowTitle(), box->text()};
                  boxParent = box->parentWidget();
                  box->accept();
              }
          })
    {
    }
    QString inputTitle;
    QString inputLabel;
    QWidget *inputParent = nullptr;
    // One pair of title and text for each message box, in the order shown; empty means the save
    // raised no complaint.
    QList<QStringList> boxes;
    QWidget *boxParent = nullptr;
    // Declared last, so the fields the handler writes to are built before it and destroyed after
    // it.
    ModalAnswer answer;
};

// Needs a live NameAnswer in the calling scope, because triggering the action opens the modal name
// box.
void savePreset(FiltersWidget &panel)
{
    menuAction(panel, QStringLiteral("Save preset"))->trigger();
}

} // namespace

class TestFiltersWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QSignalSpy can record the state argument only when its type is known to the meta-type
    // system.
    void initTestCase() { qRegisterMetaType<FiltersState>("FiltersState"); }
    void init() { clearPresets(); }
    void cleanup() { clearPresets(); }

    void aFreshPanel()
    {
        FiltersWidget panel;
        QSignalSpy changed(&panel, &FiltersWidget::filtersChanged);
        // The seven buttons start unchecked: no type restricts anything, and an unchecked "and"
        // button means the entries are joined with OR.
        for (const char *name : {"inputChannelsButton", "intermediateChannelsButton", "outputChannelsButton",
                                 "blSelectionsButton", "rmSelectionsButton", "samplesSelectionsButton", "andButton"}) {
            QVERIFY2(child<QToolButton>(panel, name)->isCheckable(), name);
            QVERIFY2(!child<QToolButton>(panel, name)->isChecked(), name);
        }
        QCOMPARE(child<QLineEdit>(panel, "channelsLineEdit")->text(), QString());
        QCOMPARE(child<QLineEdit>(panel, "samplesLineEdit")->text(), QString());
        QCOMPARE(child<QLineEdit>(panel, "channelsLineEdit")->placeholderText(),
                 QStringLiteral("Filter by channel name..."));
        QVERIFY(child<QCheckBox>(panel, "metadataCheckBox")->isChecked());
        QTableView *table = child<QTableView>(panel, "tableView");
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(table->columnWidth(0), 200);
        QVERIFY(table->verticalHeader()->isHidden());
        QVERIFY(table->horizontalHeader()->stretchLastSection());
        QCOMPARE(panel.windowTitle(), QStringLiteral("Filters"));
        // Delivers pending events first, so a signal emitted late by the set-up would be counted
        // as well.
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
    }

    void typingEmitsEachEdit()
    {
        FiltersWidget panel;
        QSignalSpy changed(&panel, &FiltersWidget::filtersChanged);
        QTest::keyClicks(child<QLineEdit>(panel, "channelsLineEdit"), QStringLiteral("Pb"));
        QCOMPARE(changed.count(), 2);
        // Two keys give two signals, "P" and then "Pb": the panel does not wait for the end of
        // typing.
        QCOMPARE(stateOf(changed, 0).channelString, QStringLiteral("P"));
        QCOMPARE(stateOf(changed, 1).channelString, QStringLiteral("Pb"));
        QTest::keyClicks(child<QLineEdit>(panel, "samplesLineEdit"), QStringLiteral("Z"));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(stateOf(changed, 2).selectionsString, QStringLiteral("Z"));
        // The signal for the second field still carries the text of the first, as the whole record
        // is sent.
        QCOMPARE(stateOf(changed, 2).channelString, QStringLiteral("Pb"));
    }

    void typeButtonsSetTheirBits_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("channels");
        // The bit the button stands for in its flag set. Both sets use 1, 2 and 4, so the channels
        // column tells which of the two is meant.
        QTest::addColumn<int>("bit");
        QTest::newRow("Input") << "inputChannelsButton" << true << 1;
        QTest::newRow("Intermediate") << "intermediateChannelsButton" << true << 2;
        QTest::newRow("Output") << "outputChannelsButton" << true << 4;
        QTest::newRow("Baselines") << "blSelectionsButton" << false << 1;
        QTest::newRow("Reference materials") << "rmSelectionsButton" << false << 2;
        QTest::newRow("Samples") << "samplesSelectionsButton" << false << 4;
    }

    void typeButtonsSetTheirBits()
    {
        QFETCH(QString, button);
        QFETCH(bool, channels);
        QFETCH(int, bit);
        FiltersWidget panel;
        QSignalSpy changed(&panel, &FiltersWidget::filtersChanged);
        auto *tool = child<QToolButton>(panel, button.toLatin1().constData());
        QTest::mouseClick(tool, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        const FiltersState on = stateOf(changed, 0);
        QCOMPARE(channels ? int(on.channelTypes) : int(on.groupTypes), bit);
        // The other flag set must stay 0. Without this check a button wired to the wrong set could
        // go unnoticed, as the bit values are the same.
        QCOMPARE(channels ? int(on.groupTypes) : int(on.channelTypes), 0);
        QTest::mouseClick(tool, Qt::LeftButton);
        QCOMPARE(changed.count(), 2);
        // Or-ing the two sets gives 0 only if both are empty, so the second click has removed the
        // bit.
        QCOMPARE(int(stateOf(changed, 1).channelTypes) | int(stateOf(changed, 1).groupTypes), 0);
    }

    // The "and" button is the inverse of orFilters: checked gives false, and the second click
    // gives true again. The check box maps directly, and since it starts checked, one click turns
    // showMetadata off.
    void andAndMetadataFlags()
    {
        FiltersWidget panel;
        QSignalSpy changed(&panel, &FiltersWidget::filtersChanged);
        QTest::mouseClick(child<QToolButton>(panel, "andButton"), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>(panel, "andButton"), Qt::LeftButton);
        QTest::mouseClick(child<QCheckBox>(panel, "metadataCheckBox"), Qt::LeftButton);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(stateOf(changed, 0).orFilters, false);
        QCOMPARE(stateOf(changed, 1).orFilters, true);
        QCOMPARE(stateOf(changed, 2).showMetadata, false);
    }

    void addAndRemoveEntries()
    {
        FiltersWidget panel;
        QSignalSpy changed(&panel, &FiltersWidget::filtersChanged);
        QTableView *table = child<QTableView>(panel, "tableView");
        auto *remove = child<QToolButton>(panel, "removeButton");
        QTest::mouseClick(child<QToolButton>(panel, "addButton"), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>(panel, "addButton"), Qt::LeftButton);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(stateOf(changed, 1).filters.size(), 2);
        // An edit made through the table's model also reaches filtersChanged, just like one made
        // with a button. The text marks row 1 so it can be recognised after the removal.
        QVERIFY(table->model()->setData(table->model()->index(1, 1), QStringLiteral("second")));
        QCOMPARE(changed.count(), 3);

        // Without a current cell there is no row to remove, so the click neither changes the list
        // nor emits.
        table->setCurrentIndex(QModelIndex());
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(table->model()->rowCount(), 2);

        // The current cell may be in either column; only its row counts. Removing row 0 leaves
        // "second" as the first entry.
        table->setCurrentIndex(table->model()->index(0, 1));
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(changed.count(), 4);
        QCOMPARE(stateOf(changed, 3).filters.size(), 1);
        QCOMPARE(stateOf(changed, 3).filters.first().expression, QStringLiteral("second"));
    }

    // The kind chosen in the Type column's combo box, by typing its first letter as a user would.
    void choosingAKindInTheTable()
    {
        FiltersWidget panel;
        panel.show();
        // The cell editor and its key input need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTest::mouseClick(child<QToolButton>(panel, "addButton"), Qt::LeftButton);
        // Created after the entry was added, so the count covers the choice of kind alone.
        QSignalSpy changed(&panel, &FiltersWidget::filtersChanged);
        QTableView *table = child<QTableView>(panel, "tableView");
        const QModelIndex cell = table->model()->index(0, 0);
        table->setCurrentIndex(cell);
        table->edit(cell);
        auto *box = table->viewport()->findChild<QComboBox *>();
        QVERIFY(box);
        QCOMPARE(box->count(), 9);
        // The new entry stands at ChannelName; typing R moves the box to the first kind that
        // begins with that letter. The choice is expected to reach the record at once, without
        // leaving the editor.
        QTest::keyClicks(box, QStringLiteral("R"));
        QCOMPARE(box->currentText(), QStringLiteral("ResultValue"));
        QCOMPARE(changed.count(), 1);
        // The number is pinned beside the name because presets store the kind as an int:
        // renumbering the kinds would change what saved presets mean.
        QCOMPARE(int(stateOf(changed, 0).filters.first().type), 5);
        QCOMPARE(stateOf(changed, 0).filters.first().type, MireloPlenar::ResultValue);
    }

    // The panel goes while a cell is being edited: the editor's last commit must not reach the record.
    void closingWhileACellIsEdited()
    {
        // Held by pointer so that the panel can be destroyed at a chosen moment, while the editor
        // is still open.
        auto panel = std::make_unique<FiltersWidget>();
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QTest::mouseClick(child<QToolButton>(*panel, "addButton"), Qt::LeftButton);
        QTableView *table = child<QTableView>(*panel, "tableView");
        table->edit(table->model()->index(0, 1));
        auto *editor = table->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("Pb"));
        // Nothing is compared afterwards: the test passes if tearing down the panel with
        // uncommitted text in the editor returns normally.
        panel.reset();
    }

    void clearRestoresTheDefault()
    {
        FiltersWidget panel;
        QTest::mouseClick(child<QToolButton>(panel, "outputChannelsButton"), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>(panel, "andButton"), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>(panel, "addButton"), Qt::LeftButton);
        QTest::keyClicks(child<QLineEdit>(panel, "samplesLineEdit"), QStringLiteral("Z"));
        // Created after the changes above, so only the click on clear is counted. It resets two
        // buttons, a text field and the table, yet must give a single signal, not one per control.
        QSignalSpy changed(&panel, &FiltersWidget::filtersChanged);
        QTest::mouseClick(child<QToolButton>(panel, "clearButton"), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(stateOf(changed, 0).toMap(), FiltersState().toMap());
        QVERIFY(!child<QToolButton>(panel, "outputChannelsButton")->isChecked());
        QVERIFY(!child<QToolButton>(panel, "andButton")->isChecked());
        QCOMPARE(child<QLineEdit>(panel, "samplesLineEdit")->text(), QString());
        QCOMPARE(child<QTableView>(panel, "tableView")->model()->rowCount(), 0);
    }

    void savedPresetLoadsBack()
    {
        FiltersWidget panel;
        QTest::mouseClick(child<QToolButton>(panel, "andButton"), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>(panel, "inputChannelsButton"), Qt::LeftButton);
        QTest::keyClicks(child<QLineEdit>(panel, "channelsLineEdit"), QStringLiteral("U"));
        // The same model pointer is used again after the clear and the load, so both must refill
        // this model and not put another one in the table.
        QAbstractItemModel *model = child<QTableView>(panel, "tableView")->model();
        QTest::mouseClick(child<QToolButton>(panel, "addButton"), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>(panel, "addButton"), Qt::LeftButton);
        model->setData(model->index(0, 1), QStringLiteral("first"));
        model->setData(model->index(1, 0), QStringLiteral("SelectionName"));
        model->setData(model->index(1, 1), QStringLiteral("second"));
        {
            // The inner scope ends the answer's life after the save, so it does not respond to
            // later dialogs.
            NameAnswer answer(QStringLiteral("Zircons"));
            savePreset(panel);
            QCOMPARE(answer.inputTitle, QStringLiteral("Name"));
            QCOMPARE(answer.inputLabel, QStringLiteral("Enter a name for the preset"));
            QCOMPARE(answer.inputParent, &panel);
        }
        QCOMPARE(storedPresets(), QStringList{"Zircons"});

        // Empties the panel first; otherwise the checks after loading would pass on values that
        // had never left it.
        QTest::mouseClick(child<QToolButton>(panel, "clearButton"), Qt::LeftButton);
        QSignalSpy changed(&panel, &FiltersWidget::filtersChanged);
        menuAction(panel, QStringLiteral("Zircons"))->trigger();
        QCOMPARE(changed.count(), 1);
        const FiltersState loaded = stateOf(changed, 0);
        QCOMPARE(loaded.orFilters, false);
        // 1 is the input channel bit set by the button click before the save.
        QCOMPARE(int(loaded.channelTypes), 1);
        QCOMPARE(loaded.filters.size(), 2);
        QCOMPARE(loaded.filters.at(0).expression, QStringLiteral("first"));
        QCOMPARE(loaded.filters.at(1).type, MireloPlenar::SelectionName);
        QCOMPARE(loaded.filters.at(1).expression, QStringLiteral("second"));
        // The controls follow without emitting again.
        QVERIFY(child<QToolButton>(panel, "andButton")->isChecked());
        QVERIFY(child<QToolButton>(panel, "inputChannelsButton")->isChecked());
        QCOMPARE(child<QLineEdit>(panel, "channelsLineEdit")->text(), QStringLiteral("U"));
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("SelectionName"));
        QCOMPARE(changed.count(), 1);
    }

    void loadingSparseOrUnknownPresets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("channelTypes");
        // The expected channel bits: only the map that holds channelTypes gives 4; a missing
        // preset or a plain text reads as an empty map and gives 0.
        QTest::newRow("a map without the flags") << "Bare" << 4;
        QTest::newRow("a name that is not stored") << "Missing" << 0;
        QTest::newRow("a value that is no map") << "Text" << 0;
    }

    void loadingSparseOrUnknownPresets()
    {
        QFETCH(QString, name);
        QFETCH(int, channelTypes);
        {
            QSettings settings;
            settings.beginGroup(Presets);
            settings.setValue(QStringLiteral("Bare"), QVariantMap{{"channelTypes", 4}});
            settings.setValue(QStringLiteral("Text"), QStringLiteral("not a preset"));
        }
        FiltersWidget panel;
        // The entry and the text are there to be wiped: a load has to replace what the panel held,
        // even when the preset says nothing about those fields.
        QTest::mouseClick(child<QToolButton>(panel, "addButton"), Qt::LeftButton);
        QTest::keyClicks(child<QLineEdit>(panel, "samplesLineEdit"), QStringLiteral("Z"));
        QSignalSpy changed(&panel, &FiltersWidget::filtersChanged);
        // A name that is not stored is reached through a menu entry whose preset went since it opened.
        QSettings settings;
        settings.beginGroup(Presets);
        // The menu lists only stored names, so the preset is stored for the moment the menu opens
        // and removed again before its action is triggered.
        if (name == QStringLiteral("Missing"))
            settings.setValue(name, QVariantMap());
        QAction *action = menuAction(panel, name);
        QVERIFY(action);
        if (name == QStringLiteral("Missing"))
            settings.remove(name);
        action->trigger();
        QCOMPARE(changed.count(), 1);
        const FiltersState loaded = stateOf(changed, 0);
        QCOMPARE(int(loaded.channelTypes), channelTypes);
        QCOMPARE(int(loaded.groupTypes), 0);
        QCOMPARE(loaded.selectionsString, QString());
        // Missing flags read as false, not as the default of a fresh panel. The "and" button
        // therefore ends up checked and the metadata box unchecked.
        QCOMPARE(loaded.orFilters, false);
        QCOMPARE(loaded.showMetadata, false);
        QVERIFY(loaded.filters.isEmpty());
        QVERIFY(child<QToolButton>(panel, "andButton")->isChecked());
        QVERIFY(!child<QCheckBox>(panel, "metadataCheckBox")->isChecked());
    }

    void savingReplacesOrStoresNothing()
    {
        FiltersWidget panel;
        {
            NameAnswer answer(QStringLiteral("Mine"));
            savePreset(panel);
        }
        QTest::mouseClick(child<QToolButton>(panel, "outputChannelsButton"), Qt::LeftButton);
        {
            // Saving under an existing name overwrites it without a message box; the later value,
            // 4 for output channels, shows that the second save won.
            NameAnswer answer(QStringLiteral("Mine"));
            savePreset(panel);
            QVERIFY(answer.boxes.isEmpty());
        }
        QCOMPARE(storedPresets(), QStringList{"Mine"});
        QSettings settings;
        QCOMPARE(settings.value(Presets + QStringLiteral("/Mine")).toMap().value("channelTypes").toInt(), 4);
        {
            // Braces are needed here: with parentheses the line would declare a function and no
            // answer would be created. An accepted but empty name must leave the store as it was.
            NameAnswer answer{QString()};
            savePreset(panel);
        }
        QCOMPARE(storedPresets(), QStringList{"Mine"});
    }

    // The store would file a name with a separator in a sub-group, which no list shows.
    void presetNamesWithSeparatorsAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << "U/Pb";
        QTest::newRow("backslash") << "U\\Pb";
    }

    void presetNamesWithSeparatorsAreRefused()
    {
        QFETCH(QString, name);
        FiltersWidget panel;
        QSignalSpy changed(&panel, &FiltersWidget::filtersChanged);
        {
            NameAnswer answer(name);
            savePreset(panel);
            QCOMPARE(answer.boxes.size(), 1);
            // The refusal is shown to the user once, with the panel as the parent of the box,
            // instead of being dropped silently.
            QCOMPARE(answer.boxes.first(), (QStringList{"Name", "Preset names cannot contain / or \\."}));
            QCOMPARE(answer.boxParent, &panel);
        }
        QSettings settings;
        QVERIFY(storedPresets().isEmpty());
        // allKeys() also descends into sub-groups, so this catches a preset stored as
        // "Filters/U/Pb", which storedPresets() would miss.
        for (const QString &key : settings.allKeys())
            QVERIFY2(!key.startsWith(Presets), qPrintable(key));
        {
            // The same panel accepts an ordinary name afterwards, so a refusal does not block
            // later saves. Neither a refusal nor a save changes the filters, hence no signal in
            // the whole test.
            NameAnswer answer(QStringLiteral("U-Pb"));
            savePreset(panel);
            QVERIFY(answer.boxes.isEmpty());
        }
        QCOMPARE(storedPresets(), QStringList{"U-Pb"});
        QVERIFY(openedMenu(panel).contains(QStringLiteral("U-Pb")));
        QCOMPARE(changed.count(), 0);
    }

    void presetsMenuListsTheStore()
    {
        {
            QSettings settings;
            settings.beginGroup(Presets);
            for (const char *name : {"Baselines only", "Outputs", "Zircons"})
                settings.setValue(QString::fromLatin1(name), FiltersState().toMap());
        }
        FiltersWidget panel;
        QCOMPARE(child<QToolButton>(panel, "presetsButton")->popupMode(), QToolButton::InstantPopup);
        // Two fixed actions and a separator come first, followed by the stored names.
        const QStringList expected{"Manage", "Save preset", "--", "Baselines only", "Outputs", "Zircons"};
        QCOMPARE(openedMenu(panel), expected);
        // A second opening must give the same list; entries appended without removing the old ones
        // would show up twice.
        QCOMPARE(openedMenu(panel), expected);
        // Removed behind the panel's back: the next opening has to read the store again and not a
        // list kept from before.
        QSettings().remove(Presets + QStringLiteral("/Outputs"));
        QCOMPARE(openedMenu(panel), (QStringList{"Manage", "Save preset", "--", "Baselines only", "Zircons"}));
    }

    void manageOpensThePresetsManager()
    {
        FiltersWidget panel;
        QSignalSpy changed(&panel, &FiltersWidget::filtersChanged);
        menuAction(panel, QStringLiteral("Manage"))->trigger();
        PresetsManager *manager = nullptr;
        // The manager has no parent, so it cannot be found as a child of the panel and is looked
        // up among the top-level windows.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<PresetsManager *>(top))
                manager = found;
        QVERIFY(manager);
        QCOMPARE(manager->windowTitle(), QStringLiteral("Filter presets"));
        QCOMPARE(manager->presetsGroup(), Presets);
        QVERIFY(manager->isVisible());
        QVERIFY(!manager->isModal());
        QVERIFY(manager->parentWidget() == nullptr);
        // The guarded pointer has to be set before the close, as it becomes null by itself when
        // the window is deleted.
        QPointer<PresetsManager> watched(manager);
        manager->close();
        // A deferred deletion waits for an event loop to pick it up, so it is delivered here
        // explicitly; without this the window could still exist at the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watched.isNull());
        QCOMPARE(changed.count(), 0);
    }
};

MIRELO_TEST(TestFiltersWidget)
#include "tst_filterswidget.moc"
