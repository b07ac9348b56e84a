/*
 * Opens the Create menu's group and channel dialogs from a main window, fills them in and checks
 * what the store and the calculator history hold afterwards. Triggering an entry blocks until its
 * dialog has closed, so a DialogDriver is set up first, with a function for the newly opened
 * dialog, the answers to the message boxes and, where needed, a function for the dialog when it is
 * still open after a box. These functions copy what they see into the test's locals, because the
 * dialog is deleted once closed. The naming of variables and the upkeep of the history are also
 * checked without a dialog.
 */
#include "dialogdriver.h"
#include "testregistry.h"
#include "windowkit.h"

#include "browser/browserkit.h"
#include "browser/calculator.h"
#include "window/channelcreation.h"
#include "window/windowsettings.h"

#include <QComboBox>
#include <QLineEdit>

using namespace windowkit;
using browserkit::addChannel;
using browserkit::addGroup;

namespace {

QAction *createEntry(PlenarWindow &window, const QString &text)
{
    return menuEntry(child<QToolButton>(&window, "createButton"), text);
}

// Pairs each label with the number stored behind it, so that a label attached to the wrong type
// shows up. An item without data would read 0, which is none of the expected types.
QList<QPair<QString, int>> items(const QComboBox *box)
{
    QList<QPair<QString, int>> list;
    for (int i = 0; i < box->count(); ++i)
        list.append({box->itemText(i), box->itemData(i).toInt()});
    return list;
}

// The dialog's combo boxes in form order: kind, then (channel dialog) expression.
QList<QComboBox *> boxes(QDialog *dialog)
{
    // Boxes nested deeper in other widgets are left out, so that indexes 0 and 1 keep their
    // meaning. The order is that in which the boxes became children of the dialog, so creating
    // them in another order breaks the helpers below.
    return dialog->findChildren<QComboBox *>(QString(), Qt::FindDirectChildrenOnly);
}

// Ends by accepting the dialog, so what the caller gets to see next is either a message box or the
// end of the modal run. The kind is given as an index into the box, not as a type value.
void fillGroup(QDialog *dialog, const QString &name, int kindIndex)
{
    dialog->findChild<QLineEdit *>()->setText(name);
    boxes(dialog).at(0)->setCurrentIndex(kindIndex);
    DialogDriver::ok(dialog);
}

void fillChannel(QDialog *dialog, const QString &name, int kindIndex, const QString &expression)
{
    // The editable expression box has a line edit of its own, one level further down. findChild
    // looks through the direct children first and so returns the name field.
    dialog->findChild<QLineEdit *>()->setText(name);
    boxes(dialog).at(0)->setCurrentIndex(kindIndex);
    // On an editable box this sets the text even if no item has it. It does not count as a pick
    // from the list, so the name and kind entered above stay as they are.
    boxes(dialog).at(1)->setCurrentText(expression);
    DialogDriver::ok(dialog);
}

// The type is the index in the kind box, not the store's value: channelCreated picks index 2 and
// finds 2 in the history, while the output type itself is 4.
QVariantMap historyEntry(const QString &name, int type, const QString &expression)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("type"), type}, {QStringLiteral("expression"), expression}};
}

// Keeps the order of the history, so first and last in the result are the newest and the oldest
// entry.
QStringList expressions(const QVariantList &history)
{
    QStringList list;
    for (const QVariant &entry : history)
        list << entry.toMap().value(QStringLiteral("expression")).toString();
    return list;
}

QStringList channelNames()
{
    return Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes, QString());
}

// Cu65 counting 0..19 on the index time.
browserkit::ChannelPtr indexedChannel()
{
    // The channel's own time becomes the index time, so an expression over Cu65 gives 20 points
    // for an index time of 20. Without equal lengths no channel is created, as channelErrors
    // shows.
    auto channel = addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65, 0, 20);
    Session().data()->setIndexTime(channel->time());
    return channel;
}

} // namespace

// The Create menu's group and channel dialogs.
class TestWindowDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { freshStart(); }
    void cleanup() { closeTopLevels(); }

    void groupForm()
    {
        PlenarWindow window;
        QString title;
        QList<QPair<QString, int>> kinds;
        int current = -1;
        QWidget *parent = nullptr;
        // The empty list of answers says that no message box is expected.
        DialogDriver driver(
            [&](QDialog *dialog) {
                title = dialog->windowTitle();
                kinds = items(boxes(dialog).at(0));
                current = boxes(dialog).at(0)->currentIndex();
                parent = dialog->parentWidget();
                // Typed in before the cancel, so that the empty list of groups at the end shows
                // that cancelling drops a form with a usable name.
                dialog->findChild<QLineEdit *>()->setText(QStringLiteral("Unused"));
                DialogDriver::cancel(dialog);
            },
            {});
        createEntry(window, QStringLiteral("Group"))->trigger();
        QCOMPARE(title, QStringLiteral("Create selection group"));
        // The types are bit values, 1, 2 and 4, while the box counts 0, 1 and 2: Sample sits at
        // index 2 and carries 4.
        const QList<QPair<QString, int>> expected{{QStringLiteral("Baseline"), SelectionGroup::sgBaseline},
                                                  {QStringLiteral("Reference Material"), 2},
                                                  {QStringLiteral("Sample"), 4}};
        QCOMPARE(kinds, expected);
        // Each use starts from the common case.
        QCOMPARE(current, 2);
        QCOMPARE(parent, &window);
        // Deleted once closed.
        QVERIFY(!driver.dialog());
        QVERIFY(Session().data()->selectionGroupNames().isEmpty());
    }

    // Zircons exists beforehand with type 4 and two selections; the last two columns describe the
    // group of that name afterwards. Values of 4 and 2 mean that it was kept, 2 and 0 that a new,
    // empty reference-material group has taken its place. The answer is 0 where no question is
    // expected.
    void groupCreation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kindIndex");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("zirconsType");
        QTest::addColumn<int>("zirconsCount");
        const QStringList both{QStringLiteral("Zircons"), QStringLiteral("Glass")};
        QTest::newRow("new name") << "Glass" << 1 << 0 << false << both << 4 << 2;
        QTest::newRow("Yes replaces") << "Zircons" << 1 << int(QMessageBox::Yes) << true
                                      << QStringList{QStringLiteral("Zircons")} << 2 << 0;
        QTest::newRow("No keeps") << "Zircons" << 0 << int(QMessageBox::No) << true
                                  << QStringList{QStringLiteral("Zircons")} << 4 << 2;
        // Names are compared with regard to case, so "zircons" is a new name: it raises no
        // question and ends up beside "Zircons".
        QTest::newRow("case only") << "zircons" << 0 << 0 << false
                                   << QStringList{QStringLiteral("Zircons"), QStringLiteral("zircons")} << 4 << 2;
    }

    void groupCreation()
    {
        QFETCH(QString, name);
        QFETCH(int, kindIndex);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(QStringList, names);
        QFETCH(int, zirconsType);
        QFETCH(int, zirconsCount);
        PlenarWindow window;
        addGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample, {{10, 20}, {30, 40}});
        // The last function does nothing, so the dialog has to close without further help after
        // the question, for No as well as for Yes. In the channel dialog a No keeps the form open
        // instead.
        DialogDriver driver([&](QDialog *dialog) { fillGroup(dialog, name, kindIndex); },
                            {QMessageBox::StandardButton(answer)}, [](QDialog *) {});
        createEntry(window, QStringLiteral("Group"))->trigger();
        QVERIFY(!driver.dialog());
        QCOMPARE(driver.boxes().size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(driver.boxes().at(0).title, QStringLiteral("Replace selection group?"));
            QCOMPARE(driver.boxes().at(0).text,
                     QStringLiteral("A selection group named 'Zircons' already exists. Do you want to replace it?"));
            QVERIFY(driver.boxes().at(0).noDefault);
        }
        DataManager *data = Session().data();
        QCOMPARE(data->selectionGroupNames(), names);
        const auto zircons = data->selectionGroup(QStringLiteral("Zircons"));
        QCOMPARE(int(zircons->type()), zirconsType);
        QCOMPARE(zircons->count(), zirconsCount);
        // With two names the new group is the second one, and its type follows from the picked
        // index: 0 gives 1, a baseline, and 1 gives 2, a reference material.
        if (names.size() == 2)
            QCOMPARE(int(data->selectionGroup(names.at(1))->type()), kindIndex == 0 ? 1 : 2);
    }

    // A store error is shown and the dialog stays open for a correction.
    void groupStoreError()
    {
        PlenarWindow window;
        DataManager *data = Session().data();
        addGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
        // Something else puts the name back as soon as the old group is gone.
        const auto connection = QObject::connect(data, &DataManager::selectionGroupDeleted, data, [data] {
            // Runs while the old group is being deleted, before the dialog creates its own. The
            // name is then taken again although the user has agreed to replace it, and the
            // creation fails in the store.
            data->createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgReferenceMaterial);
        });
        QString nameAfterError;
        DialogDriver driver([](QDialog *dialog) { fillGroup(dialog, QStringLiteral("Zircons"), 0); },
                            {QMessageBox::Yes, QMessageBox::Ok},
                            [&](QDialog *dialog) {
                                nameAfterError = dialog->findChild<QLineEdit *>()->text();
                                DialogDriver::cancel(dialog);
                            });
        createEntry(window, QStringLiteral("Group"))->trigger();
        // The connection is tied to the store and not to this test, so it has to be removed by
        // hand; otherwise each later deletion of a group would create Zircons again.
        QObject::disconnect(connection);
        QCOMPARE(driver.boxes().size(), 2);
        QCOMPARE(driver.boxes().at(1).title, QStringLiteral("Error"));
        QCOMPARE(driver.boxes().at(1).text,
                 QStringLiteral("Error creating selection group: [DataManager::createSelectionGroup] a group named "
                                "Zircons already exists"));
        // The dialog was handled twice: once to fill it in and once, after the error, to read the
        // name and cancel.
        QCOMPARE(driver.seen(), 2);
        QCOMPARE(nameAfterError, QStringLiteral("Zircons"));
        // The remaining group is the one put back by the connection above; the failed attempt has
        // neither removed it nor added a second.
        QCOMPARE(data->selectionGroupNames(), QStringList{QStringLiteral("Zircons")});
    }

    void channelForm()
    {
        // Stored before the dialog opens. The expressions have to be offered in the stored order,
        // and the kind still starts at Intermediate, not at that of the first entry.
        Settings::setCalculatorHistory(Settings::instance(),
                                       {historyEntry(QStringLiteral("A"), 0, QStringLiteral("Cu65*2")),
                                        historyEntry(QStringLiteral("B"), 2, QStringLiteral("Cu65+1"))});
        PlenarWindow window;
        QString title;
        int width = 0, minimum = 0, maximum = 0;
        QList<QPair<QString, int>> kinds;
        QString current;
        QStringList offered;
        bool editable = false;
        DialogDriver driver(
            [&](QDialog *dialog) {
                title = dialog->windowTitle();
                width = dialog->width();
                minimum = dialog->minimumWidth();
                maximum = dialog->maximumWidth();
                kinds = items(boxes(dialog).at(0));
                current = boxes(dialog).at(0)->currentText();
                QComboBox *expression = boxes(dialog).at(1);
                editable = expression->isEditable();
                for (int i = 0; i < expression->count(); ++i)
                    offered << expression->itemText(i);
                DialogDriver::cancel(dialog);
            },
            {});
        createEntry(window, QStringLiteral("Channel"))->trigger();
        QCOMPARE(title, QStringLiteral("Create channel"));
        // Equal minimum and maximum fix the width, so long expressions cannot stretch the dialog.
        QCOMPARE(width, 400);
        QCOMPARE(minimum, 400);
        QCOMPARE(maximum, 400);
        const QList<QPair<QString, int>> expected{{QStringLiteral("Input"), TimeSeriesData::tsInput},
                                                  {QStringLiteral("Intermediate"), 2},
                                                  {QStringLiteral("Output"), 4}};
        QCOMPARE(kinds, expected);
        QCOMPARE(current, QStringLiteral("Intermediate"));
        QVERIFY(editable);
        QCOMPARE(offered, (QStringList{QStringLiteral("Cu65*2"), QStringLiteral("Cu65+1")}));
        settle();
        QVERIFY(!driver.dialog());
        QVERIFY(channelNames().isEmpty());
    }

    // A variable name is the channel name without the characters that are neither letters nor
    // digits: "Pb206/U238 ratio" becomes Pb206U238ratio. "Cu65", "Cu_65" and "Cu-65" all become
    // Cu65, so four channels give two variables.
    void variableNames()
    {
        addChannel(QStringLiteral("Pb206/U238 ratio"), TimeSeriesData::tsIntermediate, -1, 0, 5,
                   [](double t) { return t; });
        addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65, 0, 5, [](double) { return 1.0; });
        // The constants 1, 3 and 2 tell which channel ends up under the shared name. The output
        // channel is added before the intermediate one, so a result of 3 cannot come from the
        // order of adding.
        addChannel(QStringLiteral("Cu_65"), TimeSeriesData::tsOutput, -1, 0, 5, [](double) { return 3.0; });
        addChannel(QStringLiteral("Cu-65"), TimeSeriesData::tsIntermediate, -1, 0, 5, [](double) { return 2.0; });
        const QMap<QString, QVariant> variables = ChannelCreation::variables(*Session().data());
        QCOMPARE(variables.keys(), (QStringList{QStringLiteral("Cu65"), QStringLiteral("Pb206U238ratio")}));
        // The values are handed over as whole vectors, which is what lets an expression yield one
        // point for each time.
        QCOMPARE(variables.value(QStringLiteral("Pb206U238ratio")).userType(), qMetaTypeId<arma::vec>());
        // Output comes after Intermediate and Input in the store's order.
        QVERIFY(arma::all(variables.value(QStringLiteral("Cu65")).value<arma::vec>() == 3.0));
    }

    // The main path: the expression over a renamed variable becomes a channel on the index time.
    void channelCreated()
    {
        // The values are half the time, so doubling them has to give back the time itself: at 10
        // the ratio is 5 and the new channel is 10. That makes the time vector the expected result
        // below.
        const auto ratio = addChannel(QStringLiteral("Pb206/U238 ratio"), TimeSeriesData::tsIntermediate, -1, 0, 20,
                                      [](double t) { return 0.5 * t; });
        Session().data()->setIndexTime(ratio->time());
        PlenarWindow window;
        DialogDriver driver(
            [](QDialog *dialog) {
                fillChannel(dialog, QStringLiteral("Twice"), 2, QStringLiteral("Pb206U238ratio*2"));
            },
            {});
        createEntry(window, QStringLiteral("Channel"))->trigger();
        settle();
        QVERIFY(driver.boxes().isEmpty());
        QVERIFY(!driver.dialog());
        const auto made = Session().data()->timeSeries(QStringLiteral("Twice"), TimeSeriesData::tsOutput);
        // Compares the pointers: the new channel uses the session's index time itself, not a
        // vector with equal values.
        QCOMPARE(made->time(), Session().data()->indexTime());
        QVERIFY(arma::approx_equal(*made->data(), *ratio->time(), "absdiff", 1e-12));
        // A created channel leaves one entry in the history, with the expression as it was typed
        // and not with the channel's original name.
        QCOMPARE(Settings::CalculatorHistory(Settings::instance()),
                 QVariantList{historyEntry(QStringLiteral("Twice"), 2, QStringLiteral("Pb206U238ratio*2"))});
    }

    void historyUpdates()
    {
        QVariantList history;
        // Fills the history up to its limit of 15. Each entry goes to the front, so c0, the first
        // one in, ends up last and c14 is first.
        for (int i = 0; i < 15; ++i)
            history = ChannelCreation::withEntry(
                history, historyEntry(QStringLiteral("c%1").arg(i), 1, QStringLiteral("Cu65*%1").arg(i)));
        QCOMPARE(history.size(), 15);
        QCOMPARE(expressions(history).first(), QStringLiteral("Cu65*14"));
        QCOMPARE(expressions(history).last(), QStringLiteral("Cu65*0"));

        // Re-use: one entry, at the front, with the new name and kind.
        const QVariantList reused =
            ChannelCreation::withEntry(history, historyEntry(QStringLiteral("again"), 2, QStringLiteral("Cu65*7")));
        // Cu65*7 was in the list as c7, with another name and kind, so the expression alone
        // identifies an entry. The old one is taken out before the new one goes to the front, so
        // the size stays at 15 and Cu65*0 is not pushed out.
        QCOMPARE(reused.size(), 15);
        QCOMPARE(reused.first(), QVariant(historyEntry(QStringLiteral("again"), 2, QStringLiteral("Cu65*7"))));
        QCOMPARE(expressions(reused).count(QStringLiteral("Cu65*7")), 1);
        QCOMPARE(expressions(reused).last(), QStringLiteral("Cu65*0"));

        // The 16th distinct expression pushes the oldest out.
        const QVariantList pushed =
            ChannelCreation::withEntry(history, historyEntry(QStringLiteral("new"), 0, QStringLiteral("Cu65+1")));
        // Here 15 + 1 entries are cut back to 15: Cu65*0 drops out at the end and Cu65*1 becomes
        // the oldest.
        QCOMPARE(pushed.size(), 15);
        QCOMPARE(expressions(pushed).first(), QStringLiteral("Cu65+1"));
        QVERIFY(!expressions(pushed).contains(QStringLiteral("Cu65*0")));
        QCOMPARE(expressions(pushed).last(), QStringLiteral("Cu65*1"));
    }

    // A pick from the history fills name and kind; re-using it moves it to the front.
    void historyPick()
    {
        // Provides both the variable that the picked expression uses and an index time of matching
        // length, so that OK can succeed.
        indexedChannel();
        Settings::setCalculatorHistory(Settings::instance(),
                                       {historyEntry(QStringLiteral("A"), 1, QStringLiteral("Cu65*2")),
                                        historyEntry(QStringLiteral("B"), 0, QStringLiteral("Cu65+1"))});
        PlenarWindow window;
        QString filledName;
        int filledKind = -1;
        DialogDriver driver(
            [&](QDialog *dialog) {
                QComboBox *expression = boxes(dialog).at(1);
                expression->setCurrentIndex(1);
                // Qt emits textActivated only when a user picks an item, not when the index is set
                // from code, so the signal is sent by hand. The dialog fills in name and kind in
                // response.
                emit expression->textActivated(expression->currentText());
                filledName = dialog->findChild<QLineEdit *>()->text();
                filledKind = boxes(dialog).at(0)->currentIndex();
                DialogDriver::ok(dialog);
            },
            {});
        createEntry(window, QStringLiteral("Channel"))->trigger();
        QCOMPARE(filledName, QStringLiteral("B"));
        QCOMPARE(filledKind, 0);
        // Kind index 0 is Input. OK was pressed without typing anything, so the channel's name and
        // type come from the picked entry alone.
        QVERIFY(Session().data()->timeSeriesExists(QStringLiteral("B"), TimeSeriesData::tsInput));
        QCOMPARE(Settings::CalculatorHistory(Settings::instance()),
                 (QVariantList{historyEntry(QStringLiteral("B"), 0, QStringLiteral("Cu65+1")),
                               historyEntry(QStringLiteral("A"), 1, QStringLiteral("Cu65*2"))}));
    }

    // A No leads back to the dialog with the form as it was filled in. The second function reads
    // the name, kind and expression there and then cancels, which lets the blocked trigger return.
    void replaceChannelNo()
    {
        const auto cu = indexedChannel();
        PlenarWindow window;
        QString nameAfter, expressionAfter;
        int kindAfter = -1;
        DialogDriver driver(
            [](QDialog *dialog) { fillChannel(dialog, QStringLiteral("Cu65"), 2, QStringLiteral("Cu65*2")); },
            {QMessageBox::No},
            [&](QDialog *dialog) {
                nameAfter = dialog->findChild<QLineEdit *>()->text();
                kindAfter = boxes(dialog).at(0)->currentIndex();
                expressionAfter = boxes(dialog).at(1)->currentText();
                DialogDriver::cancel(dialog);
            });
        createEntry(window, QStringLiteral("Channel"))->trigger();
        QCOMPARE(driver.boxes().size(), 1);
        QCOMPARE(driver.boxes().at(0).title, QStringLiteral("Replace channel?"));
        QCOMPARE(driver.boxes().at(0).text,
                 QStringLiteral("A channel named 'Cu65' already exists. Do you want to replace it?"));
        QCOMPARE(driver.seen(), 2);
        QCOMPARE(nameAfter, QStringLiteral("Cu65"));
        QCOMPARE(kindAfter, 2);
        QCOMPARE(expressionAfter, QStringLiteral("Cu65*2"));
        QCOMPARE(channelNames(), QStringList{QStringLiteral("Cu65")});
        // Compares the pointers, so the channel has to be the very one added at the start and not
        // a replacement with the same name.
        QCOMPARE(Session().data()->timeSeries(QStringLiteral("Cu65"), TimeSeriesData::AllTimeSeriesTypes), cu);
        // The history records channels that were created, not attempts: a refused replacement
        // leaves it empty.
        QVERIFY(Settings::CalculatorHistory(Settings::instance()).isEmpty());
    }

    // Yes replaces the channel of that name whatever its kind: one channel remains, of the new kind.
    void replaceChannelYes_data()
    {
        QTest::addColumn<int>("kindIndex");
        QTest::newRow("same kind") << 0;
        QTest::newRow("other kind") << 2;
    }

    void replaceChannelYes()
    {
        QFETCH(int, kindIndex);
        indexedChannel();
        // A bystander that the replacement has to leave alone.
        addChannel(QStringLiteral("Zn66"), TimeSeriesData::tsInput, 66, 0, 20);
        PlenarWindow window;
        // No function for a second look at the dialog is given, since after a Yes the channel is
        // created and the dialog closes.
        DialogDriver driver(
            [kindIndex](QDialog *dialog) {
                fillChannel(dialog, QStringLiteral("Cu65"), kindIndex, QStringLiteral("Cu65*2"));
            },
            {QMessageBox::Yes});
        createEntry(window, QStringLiteral("Channel"))->trigger();
        QCOMPARE(driver.boxes().size(), 1);
        QCOMPARE(channelNames().count(QStringLiteral("Cu65")), 1);
        // The types are single bits in the order of the kind box: index 0 gives 1, an input
        // channel, and index 2 gives 4, an output channel.
        const auto kind = TimeSeriesData::TimeSeriesType(1 << kindIndex);
        const auto made = Session().data()->timeSeries(QStringLiteral("Cu65"), TimeSeriesData::AllTimeSeriesTypes);
        QCOMPARE(made->type(), kind);
        // The new Cu65 is computed from the old one, so the expression has to be evaluated before
        // the old channel is removed. Its values 0 to 19 become 0 to 38.
        QVERIFY(arma::approx_equal(*made->data(), 2 * arma::regspace<arma::vec>(0, 19), "absdiff", 1e-12));
        QVERIFY(Session().data()->timeSeriesExists(QStringLiteral("Zn66"), TimeSeriesData::tsInput));
    }

    // Two kinds of failure have their own titles: "Calculator" if no usable vector comes out of
    // the expression, "Error" if the vector does not fit the index time. A timePoints of 0 leaves
    // the index time unset.
    void channelErrors_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("timePoints");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString calculator =
            QStringLiteral("There was a problem evaluating the expression. Please check the syntax and try again.");
        QTest::newRow("syntax") << "Cu65*" << 20 << "Calculator" << calculator;
        // This expression is valid and gives 6, but a single number is no channel, so it is
        // reported like a syntax error.
        QTest::newRow("scalar result") << "2*3" << 20 << "Calculator" << calculator;
        QTest::newRow("unknown variable") << "Cu63*2" << 20 << "Calculator" << calculator;
        // A fresh session's index time is empty.
        QTest::newRow("no index time") << "Cu65*2" << 0 << "Error"
                                       << "Error creating channel: the result has 20 points but the index time has 0";
        QTest::newRow("wrong length") << "Cu65*2" << 30 << "Error"
                                      << "Error creating channel: the result has 20 points but the index time has 30";
    }

    // What fails is shown, changes nothing and leaves the dialog open.
    void channelErrors()
    {
        QFETCH(QString, expression);
        QFETCH(int, timePoints);
        QFETCH(QString, title);
        QFETCH(QString, text);
        addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65, 0, 20);
        // The rows with 0 skip this, because regspace counts down when its end lies below its
        // start: (0, -1) would give two points instead of none. For 30 it runs from 0 to 29.
        if (timePoints > 0)
            Session().data()->setIndexTime(
                QSharedPointer<arma::vec>::create(arma::regspace<arma::vec>(0, timePoints - 1)));
        PlenarWindow window;
        QString expressionAfter;
        DialogDriver driver([&](QDialog *dialog) { fillChannel(dialog, QStringLiteral("Made"), 1, expression); },
                            {QMessageBox::Ok},
                            [&](QDialog *dialog) {
                                expressionAfter = boxes(dialog).at(1)->currentText();
                                DialogDriver::cancel(dialog);
                            });
        createEntry(window, QStringLiteral("Channel"))->trigger();
        QCOMPARE(driver.boxes().size(), 1);
        QCOMPARE(driver.boxes().at(0).title, title);
        QCOMPARE(driver.boxes().at(0).text, text);
        // The dialog was handled a second time after the error, with the expression still in it;
        // the second function has to cancel it, or the trigger would not return.
        QCOMPARE(driver.seen(), 2);
        QCOMPARE(expressionAfter, expression);
        QCOMPARE(channelNames(), QStringList{QStringLiteral("Cu65")});
        // Evaluation can succeed and the attempt still fail, as in the rows with a wrong length;
        // even then the expression must not enter the history.
        QVERIFY(Settings::CalculatorHistory(Settings::instance()).isEmpty());
    }
};

MIRELO_TEST(TestWindowDialogs)
#include "tst_windowdialogs.moc"
