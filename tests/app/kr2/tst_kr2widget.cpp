/*
 * Drives the KR2 panel through the menu of its tool button, and checks the patterns model, the
 * patterns windows and the static builders of rows and status text. Menu entries can open modal
 * boxes, so the handler that answers is installed before the entry is triggered. The client
 * singleton, the fake hub and QSettings outlive a single test: init clears two settings, and other
 * changes have to be undone by the test that makes them. The builders work on plain JSON text and
 * need neither a panel nor a link.
 */
#include "kr2fixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "kr2/kr2patternsmodel.h"
#include "kr2/kr2settings.h"
#include "kr2/kr2widget.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <cmath>

namespace {
// Renders at 16 x 16 like iconOf, so that the two images can be compared pixel by pixel.
QImage glyph(char32_t code)
{
    return Awesome()->icon(fa::Solid, int(code)).pixmap(16, 16).toImage();
}

QImage iconOf(const KR2Widget &panel)
{
    return panel.findChild<QToolButton *>()->icon().pixmap(16, 16).toImage();
}

// The text must match exactly. Null when no entry has it, and callers use the result unchecked, so
// a renamed entry has to be renamed in the tests too.
QAction *entry(const KR2Widget &panel, const QString &text)
{
    for (QAction *action : panel.findChild<QToolButton *>()->menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Both texts stay empty until a message box has been seen; triggerAndAnswer takes a non-empty
// title as the sign that it was.
struct Box
{
    QString title;
    QString text;
};

// Triggers the entry and answers the message box it shows with button; the box's title and text.
Box triggerAndAnswer(QAction *action, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    Box box;
    // Installed before the trigger, because a modal box can keep trigger() from returning until it
    // is answered.
    kr2test::whenModal([&box, button](QWidget *modal) {
        auto *message = qobject_cast<QMessageBox *>(modal);
        if (!message)
            return;
        box = {message->windowTitle(), message->text()};
        // A box without the wanted button is rejected instead, so that it cannot stay open and
        // block the test.
        message->button(button) ? message->button(button)->click() : message->reject();
    });
    action->trigger();
    QElapsedTimer clock;
    clock.start();
    // A box that depends on a hub reply can appear after trigger() has returned, so the event loop
    // is kept running for up to 5 s. Without a box the result is empty and the caller's comparison
    // fails.
    while (box.title.isEmpty() && clock.elapsed() < 5000)
        QTest::qWait(20);
    return box;
}

// The dwell time of 7 s and the 500 shots at 20 Hz, which make 25 s, differ on purpose: the
// ablation time shown by the model tells which of the two it used.
KR2Pattern pattern(const QString &name, int number)
{
    KR2Pattern made;
    made.Name = name;
    made.PatternNumber = number;
    made.EstimateTime = 12.5;
    made.Type = Raster;
    made.AblationPass.DwellTime = 7;
    made.AblationPass.RepRate = 20;
    made.AblationPass.SpotSize = 50;
    KR2ShotInfo shots;
    shots.NumShots = 500;
    made.AblationPass.ImagingModeInfo.ImagingShotInfo = {shots};
    return made;
}
} // namespace

// The link's panel, the patterns model and window, and the run-history information.
class TestKr2Widget : public QObject
{
    Q_OBJECT

    FakeKr2Hub m_hub;

private Q_SLOTS:
    void initTestCase()
    {
        // The hub has to listen first, since its url() is what the tests connect to. The replies
        // stay in place for the whole class.
        QVERIFY(m_hub.listen());
        m_hub.setReply(QStringLiteral("GetPatternInfo"),
                       kr2test::readJsonFile(kr2test::testData(QStringLiteral("patterns.json"))).dump());
        m_hub.setReply(QStringLiteral("GetTavrelInfo"),
                       kr2test::readJsonFile(kr2test::testData(QStringLiteral("tavrel.json"))).dump());
        m_hub.setReply(QStringLiteral("GetTavrelStatus"),
                       R"({"IsConnected":false,"IpAddress":"","SyncEnabled":true,"IsConfigured":false,"Timeout":30})");
    }

    void cleanupTestCase() { kr2test::disconnectClient(); }

    // With both settings absent, each test sees the defaults: auto import on and the standard
    // window geometry.
    void init()
    {
        QSettings().remove(QStringLiteral("AutoImportFromKR2"));
        QSettings().remove(QStringLiteral("KR2PatternsTableGeometry"));
    }

    void buildsThePanel()
    {
        KR2Widget panel;
        QCOMPARE(panel.toolTip(), QStringLiteral("Not connected to KR2"));
        auto *button = panel.findChild<QToolButton *>();
        QCOMPARE(button->text(), QStringLiteral("KR2"));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(iconOf(panel), glyph(0xf127));
        QStringList texts;
        for (QAction *action : button->menu()->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, (QStringList{"Connect", "Disconnect", "-", "Auto Import", "Version", "Tavrel", "Patterns"}));
        QVERIFY(entry(panel, QStringLiteral("Auto Import"))->isChecked());
        QVERIFY(!QSettings().contains(QStringLiteral("AutoImportFromKR2"))); // constructing writes nothing
        auto *timer = panel.findChild<QTimer *>();
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 5000);
    }

    void autoImportEntryWritesTheSetting()
    {
        // Set before the panel is built, because the entry takes its initial check mark from the
        // setting.
        QSettings().setValue(QStringLiteral("AutoImportFromKR2"), false);
        KR2Widget panel;
        QAction *autoImport = entry(panel, QStringLiteral("Auto Import"));
        QVERIFY(!autoImport->isChecked());
        autoImport->toggle();
        QCOMPARE(QSettings().value(QStringLiteral("AutoImportFromKR2")), QVariant(true));
        autoImport->toggle();
        QCOMPARE(QSettings().value(QStringLiteral("AutoImportFromKR2")), QVariant(false));
    }

    void statusShowsTheNewestEvent()
    {
        KR2Widget panel;
        auto *label = panel.findChild<QLabel *>();
        auto *timer = panel.findChild<QTimer *>();
        for (const char *name : {"First", "Second", "Third"}) {
            // Emitted directly on the client singleton, so the status line is tested without a
            // link to the hub.
            emit KR2Client::instance()->KR2Event(QString::fromLatin1(name), {{"any", 1}});
            QTest::qWait(30);
        }
        // The label holds one message with a time down to milliseconds; the anchors make sure that
        // no earlier event is left in it.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}: KR2 Event: Third$"))
                    .match(label->text())
                    .hasMatch());
        // The panel itself is not shown here, so isVisible() would be false whatever the label
        // does; isHidden() tests the label's own state.
        QVERIFY(!label->isHidden());
        QVERIFY(timer->isActive());
        QVERIFY(timer->remainingTime() > 4500); // counted from the newest message (a coarse timer)
    }

    void followsTheLink()
    {
        KR2Widget panel;
        QVERIFY(kr2test::connectClient(m_hub.url()));
        // The tooltip is polled, as it may follow the connection only after events have been
        // processed.
        QTRY_COMPARE(panel.toolTip(), QStringLiteral("Connected to KR2 @ ") + m_hub.url());
        QCOMPARE(iconOf(panel), glyph(0xf0c1));
        // Just the end is compared, because the message starts with the current time.
        QVERIFY(panel.findChild<QLabel *>()->text().endsWith(QStringLiteral(": Connected to KR2 @ ") + m_hub.url()));

        // Answered No: the link stays up.
        QCOMPARE(triggerAndAnswer(entry(panel, QStringLiteral("Disconnect")), QMessageBox::No).text,
                 QStringLiteral("Are you sure you want to disconnect from KR2?"));
        // Gives an unwanted disconnect time to take effect before the link is checked.
        QTest::qWait(50);
        QVERIFY(KR2Client::instance()->isConnected());

        const Box version = triggerAndAnswer(entry(panel, QStringLiteral("Version")));
        QCOMPARE(version.title, QStringLiteral("Korvan2"));
        QCOMPARE(version.text, QStringLiteral("KR2 Version: 2.0.1"));

        QCOMPARE(triggerAndAnswer(entry(panel, QStringLiteral("Disconnect")), QMessageBox::Yes).title,
                 QStringLiteral("Korvan2"));
        QTRY_COMPARE_WITH_TIMEOUT(panel.toolTip(), QStringLiteral("Not connected to KR2"), 5000);
        QCOMPARE(iconOf(panel), glyph(0xf127));
        QVERIFY(panel.findChild<QLabel *>()->text().endsWith(QStringLiteral(": Disconnected from KR2")));

        // Without a link these four entries all give the same notice, and Disconnect does not ask
        // for confirmation first.
        for (const QString &command : {QStringLiteral("Disconnect"), QStringLiteral("Version"),
                                       QStringLiteral("Tavrel"), QStringLiteral("Patterns")}) {
            const Box box = triggerAndAnswer(entry(panel, command));
            QCOMPARE(box.title, QStringLiteral("Korvan2"));
            QCOMPARE(box.text, QStringLiteral("Not connected to KR2"));
        }
    }

    void connectDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("connects");
        // Blanks are not trimmed: they count as an address and start an attempt to connect, while
        // an empty text is treated as no input.
        QTest::newRow("blanks") << "   " << true;
        QTest::newRow("empty") << "" << false;
    }

    void connectDialog()
    {
        QFETCH(QString, typed);
        QFETCH(bool, connects);
        QSettings().setValue(QStringLiteral("KR2Url"), QStringLiteral("http://kr2.example:8888"));
        KR2Widget panel;
        // A new attempt replaces the client's thread object, so comparing this pointer afterwards
        // tells whether one was started.
        KR2ClientThread *before = KR2Client::instance()->clientThread();
        QString prefilled;
        // Runs while the dialog is open, inside the trigger below. A failing check in here returns
        // from the lambda only, which is why the prefilled text is kept and compared outside.
        kr2test::whenModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            QVERIFY(dialog);
            prefilled = dialog->textValue();
            QCOMPARE(dialog->labelText(), QStringLiteral("Enter URL"));
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Korvan2"));
            dialog->setTextValue(typed);
            dialog->accept();
        });
        entry(panel, QStringLiteral("Connect"))->trigger();
        QCOMPARE(prefilled, QStringLiteral("http://kr2.example:8888"));
        if (connects) {
            QVERIFY(KR2Client::instance()->clientThread() != before);
            QCOMPARE(KR2Client::instance()->clientThread()->address(), typed);
            // The attempt with blanks has to end by itself; waiting keeps its thread from running
            // on into the next test.
            QVERIFY(KR2Client::instance()->clientThread()->wait(15000));
        } else {
            QCOMPARE(KR2Client::instance()->clientThread(), before);
        }
        // The accepted text does not replace the stored URL, neither when the attempt fails nor
        // when the text is empty.
        QCOMPARE(QSettings().value(QStringLiteral("KR2Url")).toString(), QStringLiteral("http://kr2.example:8888"));
        QSettings().remove(QStringLiteral("KR2Url"));
    }

    void modelColumns()
    {
        // Six rows cover the cases of the ablation time. Raster uses the dwell time, 7 s; imaging
        // divides shots by rate, 500 / 20 = 25 s; the still row gives 500 / 0, infinity; the empty
        // row gives 0 / 0, NaN; and the row without shot information gives no value at all.
        KR2Pattern imaging = pattern(QStringLiteral("Map"), 9);
        imaging.Type = ImagingLineRaster;
        KR2Pattern rect = pattern(QStringLiteral("Rect"), 8);
        rect.AblationPass.UseXyr = true;
        rect.AblationPass.Xyr = {20, 30, 0};
        rect.dataFilePath = QStringLiteral("C:\\d.csv");
        rect.logFilePath = QStringLiteral("C:\\l.csv");
        KR2Pattern still = pattern(QStringLiteral("Still"), 10);
        still.Type = ImageLine;
        still.AblationPass.RepRate = 0;
        // Copied from the still row, so its rate of 0 stays and only the number of shots changes.
        KR2Pattern empty = still;
        empty.AblationPass.ImagingModeInfo.ImagingShotInfo[0].NumShots = 0;
        KR2Pattern noShots = imaging;
        noShots.AblationPass.ImagingModeInfo.ImagingShotInfo.clear();

        KR2PatternsModel model;
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        const KR2PatternList rows{pattern(QStringLiteral("Raster"), 7), imaging, rect, still, empty, noShots};
        model.setPatterns(rows);
        model.setPatterns(model.patterns()); // the same list: still a reset
        QCOMPARE(reset.count(), 2);
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(model.columnCount(), 7);
        const auto at = [&model](int row, int column, int role = Qt::DisplayRole) {
            return model.data(model.index(row, column), role);
        };
        QCOMPARE(at(0, 0), QVariant(QStringLiteral("Raster")));
        // The expected variants also show the kinds of value: times are doubles, the rate is an
        // integer and the spot size is text, so that "20 x 30" fits in the same column.
        QCOMPARE(at(0, 1), QVariant(12.5));
        QCOMPARE(at(0, 2), QVariant(7.0)); // dwell time, whatever the shot information
        QCOMPARE(at(1, 2), QVariant(25.0));
        QCOMPARE(at(0, 3), QVariant(20));
        QCOMPARE(at(0, 4), QVariant(QStringLiteral("50")));
        QCOMPARE(at(2, 4), QVariant(QStringLiteral("20 x 30")));
        // The last two columns say whether a path is present, and their tooltip is the path
        // itself, empty when there is none.
        QCOMPARE(at(0, 5), QVariant(false));
        QCOMPARE(at(0, 6), QVariant(false));
        QCOMPARE(at(0, 5, Qt::ToolTipRole), QVariant(QString()));
        QCOMPARE(at(2, 5), QVariant(true));
        QCOMPARE(at(2, 5, Qt::ToolTipRole), QVariant(QStringLiteral("C:\\d.csv")));
        QCOMPARE(at(2, 6, Qt::ToolTipRole), QVariant(QStringLiteral("C:\\l.csv")));
        QVERIFY(!at(2, 0, Qt::ToolTipRole).isValid());
        // The model gives no value for editing, in line with the flags checked below, which lack
        // the editable one.
        QVERIFY(!at(2, 0, Qt::EditRole).isValid());
        QVERIFY(std::isinf(at(3, 2).toDouble()));
        QVERIFY(std::isnan(at(4, 2).toDouble()));
        QVERIFY(!at(5, 2).isValid()); // no shot information: no ablation time
        const QStringList headers{"Name",      "Estimated Time", "Ablation Time", "Rep Rate",
                                  "Spot Size", "Data Available", "Log Available"};
        for (int section = 0; section < 7; ++section)
            QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), headers.at(section));
        QVERIFY(!model.headerData(7, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
        QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
        // Sorting leaves the rows as they were set: a descending sort by name would have put
        // "Still" on top.
        model.sort(0, Qt::DescendingOrder);
        QCOMPARE(at(0, 0), QVariant(QStringLiteral("Raster")));
    }

    void patternsWindows()
    {
        // Allocated on the heap because the panel is deleted halfway, while one of its windows is
        // still open.
        auto *panel = new KR2Widget;
        // QPointer turns null when the window is destroyed, which makes the delete-on-close
        // visible to the test.
        QPointer<QTableView> first = panel->openPatternsWindow({});
        QCOMPARE(first->model()->rowCount(), 0);
        QCOMPARE(first->model()->columnCount(), 7);
        // Without a parent the window is not destroyed together with the panel.
        QVERIFY(!first->parent());
        QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(first->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(first->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(first->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(first->geometry(), QRect(200, 200, 700, 500));

        QPointer<QTableView> second = panel->openPatternsWindow({pattern(QStringLiteral("A"), 1)});
        QVERIFY(second != first);
        // The geometry is stored when a window closes and read when the next one opens. The values
        // differ from the default, so the third window can only have them from the setting.
        first->setGeometry(QRect(250, 260, 640, 480));
        first->close();
        // Deletion on close is deferred to the event loop, so it has to be waited for.
        QTRY_VERIFY(first.isNull());
        QCOMPARE(QSettings().value(QStringLiteral("KR2PatternsTableGeometry")).toRect(), QRect(250, 260, 640, 480));
        QVERIFY(second); // the other window is independent
        QPointer<QTableView> third = panel->openPatternsWindow({});
        QCOMPARE(third->geometry(), QRect(250, 260, 640, 480));
        third->close();

        // Other watched objects and other events store nothing.
        QSettings().remove(QStringLiteral("KR2PatternsTableGeometry"));
        // Closing the third window stored the geometry again, hence the removal above. The plain
        // widget then sends a close event through the panel's filter, which must ignore it because
        // it is no patterns window.
        QWidget plain;
        plain.installEventFilter(panel);
        plain.show();
        plain.close();
        QEvent resize(QEvent::Resize);
        // False means that the event is not swallowed and still reaches the window.
        QVERIFY(!panel->eventFilter(second, &resize));
        QVERIFY(!QSettings().contains(QStringLiteral("KR2PatternsTableGeometry")));

        // A window that outlives the panel stays, but no longer stores its geometry.
        delete panel;
        QVERIFY(second);
        second->close();
        QTRY_VERIFY(second.isNull());
        QVERIFY(!QSettings().contains(QStringLiteral("KR2PatternsTableGeometry")));
    }

    void buildsPatternRows()
    {
        const QString patterns =
            QString::fromStdString(kr2test::readJsonFile(kr2test::testData("patterns.json")).dump());
        const QString tavrel = QString::fromStdString(kr2test::readJsonFile(kr2test::testData("tavrel.json")).dump());
        MessageCapture capture;
        // Each pattern is matched by its number with the PatternId of the run history. Pattern 8
        // has no run, so it keeps empty paths and is logged, but its row stays.
        KR2PatternList rows = KR2Widget::buildPatternRows(tavrel, patterns);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].PatternNumber, 7);
        QCOMPARE(rows[0].dataFilePath, QStringLiteral("C:\\data\\run7b.csv")); // the later run of two
        QCOMPARE(rows[0].logFilePath, QStringLiteral("C:\\data\\run7b_log.csv"));
        QVERIFY(rows[1].dataFilePath.isEmpty());
        QCOMPARE(rows[2].dataFilePath, QStringLiteral("C:\\data\\run9.csv"));
        QCOMPARE(capture.count(QStringLiteral("No match for 8")), 1);

        // The later start wins whatever the order; equal starts keep the reply's order.
        nlohmann::json history = nlohmann::json::parse(tavrel.toStdString());
        // The swap puts run7b first. The third entry then moves to pattern 7 with a start that
        // ties with run7b, and run7b still wins because it comes earlier. Pattern 9 loses its only
        // run by this and ends up without a path.
        std::swap(history[0], history[1]);
        history[2]["PatternId"] = 7;
        history[2]["ExperimentStartTime"] = "2026-12-02T10:00:00";
        rows = KR2Widget::buildPatternRows(QString::fromStdString(history.dump()), patterns);
        QCOMPARE(rows[0].dataFilePath, QStringLiteral("C:\\data\\run7b.csv"));
        QVERIFY(rows[2].dataFilePath.isEmpty());

        // One entry without "IcpType": no pattern gets paths.
        history = nlohmann::json::parse(tavrel.toStdString());
        // One incomplete entry discards the whole history, not just itself. The error is logged
        // once, the call still returns all three rows, and each of them is then reported as
        // unmatched.
        history[1].erase("IcpType");
        // The capture keeps the lines of the earlier calls, so only those after this position
        // belong to the next one.
        const int before = capture.lines().size();
        rows = KR2Widget::buildPatternRows(QString::fromStdString(history.dump()), patterns);
        QCOMPARE(rows.size(), 3);
        for (const KR2Pattern &row : rows)
            QVERIFY(row.dataFilePath.isEmpty());
        const QStringList lines = capture.lines().mid(before);
        QCOMPARE(lines.filter(QStringLiteral("Could not get tavrel data: ")).size(), 1);
        QVERIFY(
            lines.filter(QStringLiteral("Could not get tavrel data: ")).first().contains(QStringLiteral("IcpType")));
        QCOMPARE(lines.filter(QStringLiteral("No match for")).size(), 3);

        // Numbers that are not integers, and elements that are no pattern.
        nlohmann::json list = nlohmann::json::parse(patterns.toStdString());
        // A fractional number is cut to its integer, so 7.9 still finds the runs of pattern 7. A
        // number given as text drops the pattern, and so does the bare 5: of four elements, two
        // rows remain.
        list[0]["PatternNumber"] = 7.9;
        list[1]["PatternNumber"] = "8";
        list.push_back(5);
        rows = KR2Widget::buildPatternRows(tavrel, QString::fromStdString(list.dump()));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].dataFilePath, QStringLiteral("C:\\data\\run7b.csv"));
        QCOMPARE(rows[1].PatternNumber, 9);

        // An object of patterns reads like its values in key order; null gives no rows.
        list = nlohmann::json::parse(patterns.toStdString());
        // The JSON library keeps object keys sorted, so "a" with pattern 7 comes first although
        // "b" was written first. An empty history is valid and merely leaves the paths empty.
        const nlohmann::json object = {{"b", list[1]}, {"a", list[0]}};
        rows = KR2Widget::buildPatternRows(QStringLiteral("[]"), QString::fromStdString(object.dump()));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].PatternNumber, 7);
        QVERIFY(KR2Widget::buildPatternRows(QStringLiteral("[]"), QStringLiteral("null")).isEmpty());

        // Text that is no JSON at all throws, whichever argument it is in, unlike the missing key
        // above, which is logged and survived.
        for (const auto &texts :
             {std::make_pair(QStringLiteral("not json"), patterns), std::make_pair(tavrel, QStringLiteral("{oops"))}) {
            try {
                KR2Widget::buildPatternRows(texts.first, texts.second);
                QFAIL("no exception");
            } catch (const nlohmann::json::parse_error &) {
            }
        }
    }

    void tavrelStatusTexts_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("text");
        // The two rows cover both values of each flag. A whole timeout is printed without
        // decimals, 30, and a fractional one keeps them, 2.5; an empty address leaves its line in
        // place.
        QTest::newRow("disconnected")
            << R"({"IsConnected":false,"IpAddress":"","SyncEnabled":true,"IsConfigured":false,"Timeout":30})"
            << "Status: disconnected\nAddress: \nSync enabled: yes\nConfigured: no\nTimeout: 30 seconds\n";
        QTest::newRow("fraction")
            << R"({"IsConnected":true,"IpAddress":"10.1.2.3","SyncEnabled":false,"IsConfigured":true,"Timeout":2.5})"
            << "Status: connected\nAddress: 10.1.2.3\nSync enabled: no\nConfigured: yes\nTimeout: 2.5 seconds\n";
    }

    void tavrelStatusTexts()
    {
        QFETCH(QString, reply);
        QFETCH(QString, text);
        QCOMPARE(KR2Widget::tavrelStatusText(reply), text);
    }

    void tavrelStatusAndPatternsFromTheHub()
    {
        KR2Widget panel;
        QVERIFY(kr2test::connectClient(m_hub.url()));
        const Box status = triggerAndAnswer(entry(panel, QStringLiteral("Tavrel")));
        QCOMPARE(status.title, QStringLiteral("Tavrel Status"));
        QVERIFY(status.text.startsWith(QStringLiteral("Status: disconnected\n")));

        // The patterns window is a top-level widget that the panel hands to nobody, so it is found
        // as a table missing from this snapshot.
        const QWidgetList before = QApplication::topLevelWidgets();
        entry(panel, QStringLiteral("Patterns"))->trigger();
        QTableView *window = nullptr;
        // The window opens only once the hub has answered, so the search is repeated for up to 5
        // s; the assignment inside the condition keeps the window that was found.
        QTRY_VERIFY_WITH_TIMEOUT((window = [&before]() -> QTableView * {
                                     for (QWidget *widget : QApplication::topLevelWidgets())
                                         if (!before.contains(widget) && qobject_cast<QTableView *>(widget))
                                             return static_cast<QTableView *>(widget);
                                     return nullptr;
                                 }()),
                                 5000);
        QCOMPARE(window->model()->rowCount(), 3);
        // True in the data column means that the run history was fetched too and merged into the
        // patterns before the window opened.
        QCOMPARE(window->model()->data(window->model()->index(0, 5)), QVariant(true));
        window->close();

        // A reply that fails: no window.
        m_hub.setReply(QStringLiteral("GetPatternInfo"), FakeKr2Hub::Reply{{}, QStringLiteral("busy"), 0, false});
        // Counts visible tables only, since a closed one can still be among the top-level widgets
        // until its deferred deletion has run.
        const auto shownTables = [] {
            int count = 0;
            for (QWidget *widget : QApplication::topLevelWidgets())
                count += qobject_cast<QTableView *>(widget) && widget->isVisible();
            return count;
        };
        const int windows = shownTables();
        entry(panel, QStringLiteral("Patterns"))->trigger();
        // Absence cannot be polled for, so the failed reply gets a fixed half second in which a
        // window could have opened.
        QTest::qWait(500);
        QCOMPARE(shownTables(), windows);
        // The hub is shared by the whole class, so the working reply is restored for whatever runs
        // next.
        m_hub.setReply(QStringLiteral("GetPatternInfo"),
                       kr2test::readJsonFile(kr2test::testData(QStringLiteral("patterns.json"))).dump());
        kr2test::disconnectClient();
    }
};

MIRELO_TEST(TestKr2Widget)
#include "tst_kr2widget.moc"
