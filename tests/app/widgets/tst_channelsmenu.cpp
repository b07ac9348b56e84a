/*
 * Works the channel chooser as a user or a caller would, alone and inside its combo box, and
 * checks rows, text and signals. The helpers reach a row by walking the menu: top entries with a
 * submenu hold the rows, and with several choices allowed a row is an action that wraps a check
 * box. Before each slot the store is filled again with three input and two output channels, and
 * the slot then makes its own chooser. Ticks by the user announce the resolved channels through
 * channelsChanged, whereas selections set by program change the text without that signal.
 */
#include "testregistry.h"
#include "widgetkit.h"

#include "widgets/channelscombobox.h"
#include "widgets/channelsmenu.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

using widgetkit::addChannel;
using Channels = QList<QSharedPointer<TimeSeriesData>>;

namespace {

// Keeps the order of the list, since the tests compare order as well as content. A variant of
// another type gives an empty list.
QStringList names(const QVariant &signalArgument)
{
    QStringList result;
    for (const auto &channel : signalArgument.value<Channels>())
        result << channel->name();
    return result;
}

// Entries without a submenu, such as the search field, are passed over. The result is null when no
// title matches.
QMenu *submenu(ChannelsMenu &menu, const QString &title)
{
    for (QAction *entry : menu.actions())
        if (entry->menu() && entry->text() == title)
            return entry->menu();
    return nullptr;
}

// Looks one level down and returns the first row with this text. Hidden rows are found too, which
// the search tests need, and a null result means that the channel has no row.
QAction *row(ChannelsMenu &menu, const QString &name)
{
    for (QAction *entry : menu.actions())
        if (entry->menu())
            for (QAction *candidate : entry->menu()->actions())
                if (candidate->text() == name)
                    return candidate;
    return nullptr;
}

// Both casts pass null on, so a missing row and a row without a check box give null alike. Callers
// allow several choices first, because they use the result unchecked.
QCheckBox *box(ChannelsMenu &menu, const QString &name)
{
    auto *entry = qobject_cast<QWidgetAction *>(row(menu, name));
    return entry ? qobject_cast<QCheckBox *>(entry->defaultWidget()) : nullptr;
}

QLineEdit *searchField(ChannelsMenu &menu)
{
    return qobject_cast<QLineEdit *>(qobject_cast<QWidgetAction *>(menu.actions().first())->defaultWidget());
}

// Looks at the entries of this one menu and not into its submenus, so "Toggle all" has to be asked
// for on the submenu that holds it.
QToolButton *toolButton(QMenu *menu, const QString &text)
{
    for (QAction *entry : menu->actions())
        if (auto *widgetEntry = qobject_cast<QWidgetAction *>(entry))
            if (auto *button = qobject_cast<QToolButton *>(widgetEntry->defaultWidget()))
                if (button->text() == text)
                    return button;
    return nullptr;
}

// setText() does not raise textEdited, so the signal is sent by hand to make the menu filter as if
// the text had been typed.
void search(ChannelsMenu &menu, const QString &text)
{
    QLineEdit *field = searchField(menu);
    field->setText(text);
    Q_EMIT field->textEdited(text);
}

} // namespace

// The channel chooser: ticks, their order and resolution, the search, Toggle all and Clear.
class TestChannelsMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The channels go in sorted neither by mass nor by name, so a sorted result cannot come from
    // the order of adding. The two outputs have no mass.
    void init()
    {
        widgetkit::resetStore();
        addChannel(QStringLiteral("Pb208"), TimeSeriesData::tsInput, 207.98);
        addChannel(QStringLiteral("U238"), TimeSeriesData::tsInput, 238.05);
        addChannel(QStringLiteral("Pb206"), TimeSeriesData::tsInput, 205.97);
        addChannel(QStringLiteral("Zr_ppm"), TimeSeriesData::tsOutput);
        addChannel(QStringLiteral("Al_ppm"), TimeSeriesData::tsOutput);
    }

    // Two orders are kept apart here: the text lists names as they were ticked, while the signal
    // carries the channels sorted by mass.
    void multiChoiceTextInTickOrderChannelsByMass()
    {
        ChannelsComboBox combo;
        combo.setExclusive(false);
        ChannelsMenu &menu = *combo.menu();
        QSignalSpy changed(&combo, &ChannelsComboBox::channelsChanged);
        // The string form picks the signal by its argument type.
        QSignalSpy activated(&combo, SIGNAL(activated(QString)));
        for (const char *name : {"Pb208", "U238", "Pb206"})
            box(menu, QLatin1String(name))->setChecked(true);
        QCOMPARE(combo.channelsString(), QStringLiteral("Pb208;U238;Pb206"));
        // By mass: 205.97, then 207.98, then 238.05, although Pb206 was ticked last.
        QCOMPARE(names(changed.last().at(0)), (QStringList{"Pb206", "Pb208", "U238"}));
        QCOMPARE(combo.toolTip(), QStringLiteral("Pb208;U238;Pb206"));
        QCOMPARE(activated.last().at(0).toString(), QStringLiteral("Pb206"));

        // Without masses the names decide.
        box(menu, QStringLiteral("Zr_ppm"))->setChecked(true);
        // Deselecting by program does not raise channelsChanged, so it takes the tick on Al_ppm
        // below to announce the new list.
        menu.deselectChannels({"Pb208", "U238", "Pb206"});
        box(menu, QStringLiteral("Al_ppm"))->setChecked(true);
        // Zr_ppm was ticked first, so the order here comes from the names.
        QCOMPARE(names(changed.last().at(0)), (QStringList{"Al_ppm", "Zr_ppm"}));

        // A name checked twice resolves to one channel.
        menu.selectChannels({"U238", "U238"});
        // The earlier ticks on Zr_ppm and Al_ppm are gone from the text: selectChannels() replaces
        // the selection and does not add to it.
        QCOMPARE(menu.channelsString(), QStringLiteral("U238;U238"));
        menu.rebuild();
        box(menu, QStringLiteral("Pb206"))->setChecked(true);
        // Two entries for U238 and one for Pb206 resolve to two channels.
        QCOMPARE(names(changed.last().at(0)), (QStringList{"Pb206", "U238"}));
    }

    // Masses and names together need not order the channels consistently; the sort must still
    // return each channel once.
    void mixedMassesAndNamesResolveEachChannelOnce()
    {
        QStringList all;
        // The first letter runs from z down to a and starts again after 26, and each odd number
        // gets -1 for its mass. With names deciding where a mass is missing, this makes circles:
        // xch2 comes before ych1 and ych1 before zch26 by name, yet zch26 (374) comes before xch2
        // (398) by mass.
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("%1ch%2").arg(QChar(QLatin1Char(char('z' - i % 26)))).arg(i);
            addChannel(name, TimeSeriesData::tsInput, i % 2 ? -1 : 400 - i);
            all << name;
        }
        ChannelsMenu menu(Session().data());
        menu.setExclusive(false);
        QSignalSpy changed(&menu, &ChannelsMenu::channelsChanged);
        // Nothing is ticked yet, so inverting the rows ticks them all.
        toolButton(submenu(menu, QStringLiteral("Input")), QStringLiteral("Toggle all"))->click();
        QStringList resolved = names(changed.last().at(0));
        // The three are the input channels from init(), which makes 43 in all.
        QCOMPARE(resolved.size(), all.size() + 3);
        // A sort that loses one channel and repeats another keeps the size the same, so the size
        // is compared again without duplicates.
        resolved.removeDuplicates();
        QCOMPARE(resolved.size(), all.size() + 3);
    }

    // Removing the last tick still announces a list, an empty one, but activated stays silent
    // because there is no channel to name.
    void emptySelection()
    {
        ChannelsComboBox combo;
        combo.setExclusive(false);
        QSignalSpy changed(&combo, &ChannelsComboBox::channelsChanged);
        QSignalSpy activated(&combo, SIGNAL(activated(QString)));
        QCheckBox *u238 = box(*combo.menu(), QStringLiteral("U238"));
        u238->setChecked(true);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.last().at(0).toString(), QStringLiteral("U238"));
        u238->setChecked(false);
        QCOMPARE(activated.count(), 1);
        QVERIFY(names(changed.last().at(0)).isEmpty());
        QCOMPARE(combo.channelsString(), QString());
        QCOMPARE(combo.toolTip(), QStringLiteral("No channels selected."));
    }

    void searchIsCaseSensitiveAndHidesEmptySubmenus()
    {
        ChannelsMenu menu(Session().data());
        menu.setExclusive(false);
        search(menu, QStringLiteral("pb"));
        QVERIFY(!row(menu, QStringLiteral("Pb206"))->isVisible());
        // The text may match anywhere in a name: "b20" is inside Pb206 and Pb208 but not in U238.
        search(menu, QStringLiteral("b20"));
        QVERIFY(row(menu, QStringLiteral("Pb206"))->isVisible());
        QVERIFY(row(menu, QStringLiteral("Pb208"))->isVisible());
        QVERIFY(!row(menu, QStringLiteral("U238"))->isVisible());
        QVERIFY(submenu(menu, QStringLiteral("Input"))->menuAction()->isVisible());
        QVERIFY(!submenu(menu, QStringLiteral("Output"))->menuAction()->isVisible());
        // No intermediate channel exists, so this submenu is hidden with or without a search, as
        // the check after clearing the text shows.
        QVERIFY(!submenu(menu, QStringLiteral("Intermediate"))->menuAction()->isVisible());

        search(menu, QString());
        for (const char *name : {"Pb206", "Pb208", "U238", "Zr_ppm", "Al_ppm"})
            QVERIFY2(row(menu, QLatin1String(name))->isVisible(), name);
        QVERIFY(submenu(menu, QStringLiteral("Output"))->menuAction()->isVisible());
        QVERIFY(!submenu(menu, QStringLiteral("Intermediate"))->menuAction()->isVisible());

        // Single-choice rows are searched too.
        menu.setExclusive(true);
        // row() looks the actions up anew on each call, so it does not matter if the change of
        // mode has replaced them.
        search(menu, QStringLiteral("U2"));
        QVERIFY(row(menu, QStringLiteral("U238"))->isVisible());
        QVERIFY(!row(menu, QStringLiteral("Pb206"))->isVisible());
        QVERIFY(!submenu(menu, QStringLiteral("Output"))->menuAction()->isVisible());
    }

    void tempSubmenuIsAlwaysEmpty()
    {
        // Added before the menu is made, so its absence below is not a matter of a late arrival.
        addChannel(QStringLiteral("Scratch"), TimeSeriesData::tsTemp);
        ChannelsMenu menu(Session().data());
        menu.setTimeSeriesTypes(TimeSeriesData::tsTemp | TimeSeriesData::tsInput);
        menu.setExclusive(false);
        QMenu *temp = submenu(menu, QStringLiteral("Temp"));
        QVERIFY(temp);
        // Input comes first although the flags were given with tsTemp in front, so the order of
        // the flags does not decide.
        QCOMPARE(menu.actions().at(1)->text(), QStringLiteral("Input"));
        QCOMPARE(temp->actions().size(), 2); // the separator and "Toggle all"
        QVERIFY(!row(menu, QStringLiteral("Scratch")));
    }

    // Pb206 and U238 are ticked and the search for "Pb" hides U238. Inverting the shown rows
    // clears Pb206 and ticks Pb208, while U238 keeps its tick out of sight, which leaves Pb208 and
    // U238.
    void toggleAllInvertsOnlyShownRows()
    {
        ChannelsMenu menu(Session().data());
        menu.setExclusive(false);
        box(menu, QStringLiteral("Pb206"))->setChecked(true);
        box(menu, QStringLiteral("U238"))->setChecked(true);
        search(menu, QStringLiteral("Pb"));
        // Created after the ticks above, so that it counts what the button does and nothing else.
        QSignalSpy changed(&menu, &ChannelsMenu::channelsChanged);
        toolButton(submenu(menu, QStringLiteral("Input")), QStringLiteral("Toggle all"))->click();
        // Two rows change, but the listeners hear of it once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(names(changed.last().at(0)), (QStringList{"Pb208", "U238"}));
        QVERIFY(!box(menu, QStringLiteral("Pb206"))->isChecked());
        QVERIFY(box(menu, QStringLiteral("Pb208"))->isChecked());
        QVERIFY(box(menu, QStringLiteral("U238"))->isChecked());
    }

    void clearEmptiesEverything()
    {
        ChannelsMenu menu(Session().data());
        menu.setExclusive(false);
        box(menu, QStringLiteral("Pb206"))->setChecked(true);
        // The ticks lie in two submenus, so clearing has to reach across them.
        box(menu, QStringLiteral("Al_ppm"))->setChecked(true);
        QSignalSpy changed(&menu, &ChannelsMenu::channelsChanged);
        // "Clear" is the last entry of the menu itself, unlike "Toggle all", which sits in a
        // submenu.
        qobject_cast<QToolButton *>(qobject_cast<QWidgetAction *>(menu.actions().constLast())->defaultWidget())
            ->click();
        QVERIFY(menu.checkedEntries().isEmpty());
        QVERIFY(!box(menu, QStringLiteral("Pb206"))->isChecked());
        QVERIFY(!box(menu, QStringLiteral("Al_ppm"))->isChecked());
        QVERIFY(names(changed.last().at(0)).isEmpty());
    }

    // A release over "Clear" while a submenu has the mouse reaches the submenu, which hands it on.
    void releaseOverClearSeenBySubmenu()
    {
        ChannelsMenu menu(Session().data());
        menu.setExclusive(false);
        box(menu, QStringLiteral("U238"))->setChecked(true);
        // The menu has to be laid out on screen before the place of an entry can be mapped to a
        // global point.
        menu.popup(QPoint(50, 50));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QRect clear = menu.actionGeometry(menu.actions().constLast());
        const QPoint global = menu.mapToGlobal(clear.center());
        QMenu *input = submenu(menu, QStringLiteral("Input"));
        // The event holds one point twice, in the coordinates of the submenu and in those of the
        // screen. The submenu itself need not be open, as the event is sent straight to it.
        QMouseEvent release(QEvent::MouseButtonRelease, input->mapFromGlobal(global), global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QSignalSpy changed(&menu, &ChannelsMenu::channelsChanged);
        // sendEvent() returns after delivery and does not take the event over, so it can live on
        // the stack and the result can be checked at once.
        QApplication::sendEvent(input, &release);
        QVERIFY(release.isAccepted());
        QVERIFY(menu.checkedEntries().isEmpty());
        QVERIFY(!changed.isEmpty());
        QVERIFY(names(changed.last().at(0)).isEmpty());

        // Elsewhere the release is the submenu's own.
        box(menu, QStringLiteral("U238"))->setChecked(true);
        // The middle of the search field, which is inside the menu but not over "Clear".
        const QPoint away = menu.mapToGlobal(menu.actionGeometry(menu.actions().first()).center());
        QMouseEvent other(QEvent::MouseButtonRelease, input->mapFromGlobal(away), away, Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(input, &other);
        QCOMPARE(menu.channelsString(), QStringLiteral("U238"));
        menu.hide();
    }

    // The menu is left in single choice, its default, and still takes two names: the limit holds
    // for clicks and not for a selection set by program.
    void selectChannelsIgnoresUnknownNames()
    {
        ChannelsMenu menu(Session().data());
        menu.rebuild();
        QSignalSpy changed(&menu, &ChannelsMenu::channelsChanged);
        QSignalSpy text(&menu, &ChannelsMenu::channelTextChanged);
        menu.selectChannels({"Pb206", "Nope", "U238"});
        // The unknown name is dropped without disturbing the others or their order.
        QCOMPARE(menu.channelsString(), QStringLiteral("Pb206;U238"));
        QVERIFY(row(menu, QStringLiteral("Pb206"))->isChecked());
        // One text signal for the whole call, not one for each name. Without channelsChanged, code
        // that sets a selection does not hear its own change come back as a choice of the user.
        QCOMPARE(text.count(), 1);
        QCOMPARE(changed.count(), 0);
        menu.deselectChannels({"Pb206"});
        QVERIFY(!row(menu, QStringLiteral("Pb206"))->isChecked());
        QCOMPARE(menu.channelsString(), QStringLiteral("U238"));
        QCOMPARE(changed.count(), 0);
    }

    void deletedChannelLeavesTheTextQueued()
    {
        ChannelsMenu menu(Session().data());
        menu.selectChannels({"Pb206", "U238"});
        // Both spies start after the selection, so they count what the removal causes.
        QSignalSpy changed(&menu, &ChannelsMenu::channelsChanged);
        QSignalSpy text(&menu, &ChannelsMenu::channelTextChanged);
        Session().data()->removeTimeSeries(
            Session().data()->timeSeries(QStringLiteral("Pb206"), TimeSeriesData::AllTimeSeriesTypes));
        QCOMPARE(menu.channelsString(), QStringLiteral("Pb206;U238")); // not yet: the connection is queued
        // The comparison is repeated while events are handled, which lets the queued call arrive.
        QTRY_COMPARE(menu.channelsString(), QStringLiteral("U238"));
        QCOMPARE(text.count(), 1);
        QCOMPARE(changed.count(), 0);
    }

    void singleChoiceTicksOne()
    {
        ChannelsMenu menu(Session().data());
        menu.rebuild();
        QSignalSpy changed(&menu, &ChannelsMenu::channelsChanged);
        // trigger() acts like a click on the row, so unlike selectChannels() it raises
        // channelsChanged.
        row(menu, QStringLiteral("Pb206"))->trigger();
        row(menu, QStringLiteral("U238"))->trigger();
        QVERIFY(!row(menu, QStringLiteral("Pb206"))->isChecked());
        QVERIFY(row(menu, QStringLiteral("U238"))->isChecked());
        QCOMPARE(menu.channelsString(), QStringLiteral("U238"));
        QCOMPARE(names(changed.last().at(0)), QStringList{"U238"});
    }

    // Rebuilding from a row's own signal: the old rows go later, so the handler returns safely.
    void rebuildFromARowsSignal()
    {
        ChannelsMenu menu(Session().data());
        menu.setExclusive(false);
        // The handler runs inside setChecked() of the very check box whose row it replaces.
        connect(&menu, &ChannelsMenu::channelsChanged, &menu, [&menu] { menu.rebuild(); });
        // QPointer turns null when its object is destroyed, so it can tell a box that still waits
        // for deletion from one that is gone.
        QPointer<QCheckBox> old = box(menu, QStringLiteral("U238"));
        old->setChecked(true);
        QVERIFY(old);
        // Carries out the pending deletions now, so that the next line can see them.
        widgetkit::flushDeletes();
        QVERIFY(!old);
        // This is the new check box: the tick has survived the rebuild.
        QVERIFY(box(menu, QStringLiteral("U238"))->isChecked());
    }
};

MIRELO_TEST(TestChannelsMenu)
#include "tst_channelsmenu.moc"
