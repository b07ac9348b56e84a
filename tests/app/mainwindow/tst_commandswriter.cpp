/*
 * Checks what the quit, new-session and save commands do while the session writer is slow or
 * throws. Fixture settings make the writer sleep or fail, a timer counts ticks while a command
 * waits, and a modal helper presses the buttons of the boxes that appear. Each test starts from a
 * new session with the single group Zircons, so finding that name in the file or in the session
 * afterwards tells whether the session was saved, kept or replaced.
 */
#include "commandskit.h"
#include "testregistry.h"
#include "treefixture.h"

#include "import/importwidget.h"
#include "selections/selectiongroup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QTemporaryDir>

using namespace windowkit;
using namespace commandskit;

namespace {

// Stores a switch for the writer: the key "writerThrows" becomes SessionFixture/writerThrows. It
// has to be set before the command that starts the save.
void setFixture(const char *key, const QVariant &value)
{
    Settings::instance()->setValue(QStringLiteral("SessionFixture/") + QLatin1String(key), value);
}

// The group names the tree's writer read from the session when it wrote path.
QJsonArray writtenGroups(const QString &path)
{
    // A file that cannot be opened, or that is not JSON with a Groups array, gives an empty array,
    // which then fails the caller's comparison.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("Groups")).toArray();
}

bool importWindowShown()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<ImportWidget *>(widget) && widget->isVisible())
            return true;
    return false;
}

} // namespace

// The commands that leave the session wait behind the save prompt for a slow or failing session
// writer while the event loop keeps running; Save refuses while a save runs.
class TestCommandsWriter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        freshStart();
        tree::resetSettings();
        Settings::instance()->setValue(QStringLiteral("Multithreading/Exporters"), true);
        Session().newSession();
        // The new session must be in place before the group is created, so that the group lands in
        // it.
        QVERIFY(settleIo());
        Session().data()->createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
        settle();
    }

    void cleanup()
    {
        // A test that failed early can leave a save running, so that is waited for before the
        // windows are dropped.
        QVERIFY(settleIo());
        dropSessionWindows();
        closeTopLevels();
    }

    void waitsForTheWriter_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("throws");
        for (const char *command : {"actionQuit", "actionNew_Session"}) {
            // The two commands and two kinds of writer make four rows. The row's tag is also part
            // of the file name, so no row finds a file saved by another.
            QTest::newRow(qPrintable(QStringLiteral("%1, slow writer").arg(command))) << command << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, failing writer").arg(command))) << command << true;
        }
    }

    void waitsForTheWriter()
    {
        QFETCH(QString, command);
        QFETCH(bool, throws);
        const QString path = m_dir.filePath(QStringLiteral("named-%1.mi4").arg(QTest::currentDataTag()));
        // Set for the failing rows as well, since the progress box and the timer ticks are
        // expected in all four.
        setFixture("writerSleepMs", 400);
        setFixture("writerThrows", throws);
        Session().setSessionFileName(path);
        Session().setSessionModified(true);
        // Left for cleanup() to drop. The test still asks for its visibility at the end, so a
        // command may hide this window but must not delete it.
        auto *window = new PlenarWindow;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        // Stays at -1 if the command never runs, which fails the check for at least 10 ticks.
        int ticksDuringCommand = -1;
        bool progressShown = false;
        bool failureShown = false;
        // The failure box is a message box too, so it is picked out by its object name before the
        // general case, which presses Save. The progress dialog is only noted and has to go away
        // by itself.
        appkit::ModalAnswer answer([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (box && box->objectName() == QLatin1String("saveFailedBox")) {
                // The failed save says why.
                failureShown = true;
                box->button(QMessageBox::Ok)->click();
            } else if (box) {
                box->button(QMessageBox::Save)->click();
            } else if (qobject_cast<QProgressDialog *>(modal)) {
                progressShown = true;
            }
        });
        // trigger() holds this thread until the command is done, so ticks counted across it can
        // only come from an event loop running inside the command. A 400 ms sleep leaves room for
        // about 40 of them.
        const auto runCommand = [&] {
            ticker.start();
            const int before = ticks;
            sessionAction(window, qPrintable(command))->trigger();
            ticksDuringCommand = ticks - before;
        };

        const bool quits = command == QLatin1String("actionQuit");
        if (quits) {
            // Quitting needs a running event loop to leave, so the command is queued and runs
            // inside execUntilQuit().
            QTimer::singleShot(0, window, runCommand);
            QCOMPARE(execUntilQuit(3000), throws ? 7 : 0);
        } else {
            runCommand();
        }
        QVERIFY(settleIo());
        QVERIFY(progressShown);
        QTRY_COMPARE(failureShown, throws);
        // The writer slept 400 ms while the command waited; a 10 ms timer kept firing.
        QVERIFY2(ticksDuringCommand >= 10, qPrintable(QString::number(ticksDuringCommand)));
        QCOMPARE(Session().sessionModified(), throws);
        QCOMPARE(QFile::exists(path), !throws);
        if (!throws)
            QCOMPARE(writtenGroups(path), QJsonArray{QStringLiteral("Zircons")});

        // Only a new session after a successful save replaces the old one: the window is hidden,
        // the import window shows and Zircons is gone. After a quit or a failed save all three are
        // as before.
        const bool replaced = !throws && !quits;
        QCOMPARE(window->isVisible(), !replaced);
        QCOMPARE(importWindowShown(), replaced);
        QCOMPARE(hasGroup(QStringLiteral("Zircons")), !replaced);
    }

    // A second Save or a Save As while the first save runs only shows the wait box.
    void saveWhileSaving()
    {
        const QString path = m_dir.filePath(QStringLiteral("busy.mi4"));
        setFixture("writerSleepMs", 400);
        setFixture("writerThrows", false);
        Session().setSessionFileName(path);
        auto *window = new PlenarWindow;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        sessionAction(window, "actionSave_Session")->trigger();
        // Makes sure the first save is still running; otherwise the two commands below would have
        // nothing to collide with.
        QVERIFY(Session().ioInProgress());
        // Created after the first save has started, so it records just the boxes raised by the two
        // refused commands.
        Answers answers;
        sessionAction(window, "actionSave_Session")->trigger();
        sessionAction(window, "actionSave_Session_As")->trigger();
        QCOMPARE(answers.seen, (QStringList{s_waitText, s_waitText}));
        QVERIFY(settleIo());
        QVERIFY(QFile::exists(path));
        QCOMPARE(Session().sessionFileName(), path);
    }
};

MIRELO_TEST(TestCommandsWriter)
#include "tst_commandswriter.moc"
