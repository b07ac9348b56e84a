/*
 * Runs maybeSaveSession() against real modal windows. The call blocks until its windows are
 * answered, so each test first arms onNextModal(), whose timer fires inside the modal event loop,
 * records the window in m_seen and acts on it. When a second window is expected, the first action
 * arms the next wait. The tests then compare the returned answer, the windows seen, the files
 * written and the session's modified state. init() and cleanup() bracket each row with settle(),
 * so no save runs on into the next one.
 */
#include "testregistry.h"
#include "treefixture.h"

#include "base/shellsettings.h"
#include "plugins/pluginmanager.h"
#include "session/sessionmanager.h"
#include "window/sessionsaveprompt.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// What the test saw of one modal window.
struct Seen
{
    // "box", "file" or "progress"; stays empty for a modal window of another class.
    QString kind;
    QString title;
    QString text;
    QString informative;
    QString directory;
    // The QMessageBox::StandardButton value, or 0 if the box has no default button.
    int defaultButton = 0;
    bool cancelButton = false;
};

// Waits for the next modal window, notes what it shows and acts on it; the owner ends the wait.
void onNextModal(QObject *owner, QList<Seen> *seen, const std::function<void(QWidget *)> &action)
{
    // The timer is a child of owner, so deleting owner ends a wait that never met a window. The
    // list behind seen must outlive the timer, as only its address is kept.
    auto *timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, action] {
        QWidget *modal = QApplication::activeModalWidget();
        // A window already handled can still be the active one when the next wait starts. The
        // property set on it keeps it from being recorded and answered twice.
        if (!modal || modal->property("seenByTest").toBool())
            return;
        modal->setProperty("seenByTest", true);
        // Stopped before the action runs, since the action may process events and the timer must
        // not fire again. Deletion is deferred because this code runs inside the timer's own
        // signal.
        timer->stop();
        timer->deleteLater();
        Seen s;
        s.title = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            s.kind = QStringLiteral("box");
            s.text = box->text();
            s.informative = box->informativeText();
            s.defaultButton = box->defaultButton() ? int(box->standardButton(box->defaultButton())) : 0;
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            s.kind = QStringLiteral("file");
            s.directory = dialog->directory().absolutePath();
        } else if (auto *progress = qobject_cast<QProgressDialog *>(modal)) {
            s.kind = QStringLiteral("progress");
            s.text = progress->labelText();
            // The cancel button is a QPushButton child of the progress dialog. Only a visible one
            // counts as offered to the user.
            const auto buttons = progress->findChildren<QPushButton *>();
            for (const QPushButton *button : buttons)
                s.cancelButton = s.cancelButton || button->isVisible();
        }
        // Recorded before acting, so the entries stand in the order in which the windows appeared,
        // also when the action leads to another window.
        seen->append(s);
        action(modal);
    });
    timer->start();
}

// Works only on a QMessageBox that has the given button; the click ends the box as a user's would.
void press(QWidget *modal, QMessageBox::StandardButton which)
{
    qobject_cast<QMessageBox *>(modal)->button(which)->click();
}

std::function<void(QWidget *)> pressing(QMessageBox::StandardButton which)
{
    return [which](QWidget *modal) { press(modal, which); };
}

// Used before a save starts, to set how long the fixture's writer sleeps and whether it throws.
void setFixture(const char *key, const QVariant &value)
{
    QSettings().setValue(QStringLiteral("SessionFixture/") + QLatin1String(key), value);
}

// Processes events until the session's reading or writing has ended, for at most 10 seconds; false
// means it was still running then.
bool settle()
{
    QElapsedTimer timer;
    timer.start();
    while (Session().ioInProgress() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    // processEvents() does not carry out deleteLater() calls made at this loop level, so the
    // pending deletions are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !Session().ioInProgress();
}

} // namespace

// The save question before a session is left: the boxes, the save it starts and waits for.
class TestMaybeSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        tree::resetSettings();
        Plugins().findPlugins();
    }

    void init()
    {
        tree::resetSettings();
        QSettings().setValue(QStringLiteral("Multithreading/Exporters"), true);
        Session().newSession();
        QVERIFY(settle());
        // Cleared for every row, so the counts and indexes in a test refer to its own windows.
        m_seen.clear();
        m_owner = new QObject(this);
    }

    void cleanup()
    {
        // Ends any wait still armed; otherwise its timer could answer a window of the next test.
        delete m_owner;
        m_owner = nullptr;
        // A test can return while its save is still running, as runningSaveMustBeWaitedFor() may
        // with its 500 ms writer.
        QVERIFY(settle());
    }

    void unmodifiedSessionAsksNothing()
    {
        // No window is expected. Closing one that does appear lets the test fail instead of
        // blocking.
        onNextModal(m_owner, &m_seen, [](QWidget *modal) { modal->close(); });
        QCOMPARE(maybeSaveSession(), true);
        // Leaves time for about ten timer ticks, so a window that opened late would be noticed.
        QTest::qWait(50);
        QVERIFY(m_seen.isEmpty());
    }

    void runningSaveMustBeWaitedFor()
    {
        QTemporaryDir folder;
        // Keeps the writer busy long enough for the question to be asked during the save.
        setFixture("writerSleepMs", 500);
        Session().saveSession(folder.filePath(QStringLiteral("busy.mi4")));
        QVERIFY(Session().ioInProgress());
        onNextModal(m_owner, &m_seen, pressing(QMessageBox::Ok));
        // The session may not be left yet: the answer is false once the box is dismissed, without
        // waiting for the save.
        QCOMPARE(maybeSaveSession(), false);
        QCOMPARE(m_seen.size(), 1);
        QCOMPARE(m_seen.at(0).title, QStringLiteral("mirelo"));
        QCOMPARE(m_seen.at(0).text, QStringLiteral("Please wait for the current operation to finish."));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("result");
        QTest::newRow("Cancel") << "cancel" << false;
        // Closing the box without choosing a button counts as Cancel.
        QTest::newRow("box closed") << "close" << false;
        QTest::newRow("Discard") << "discard" << true;
    }

    void answers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, result);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("named.mi4"));
        Session().setSessionFileName(path);
        Session().setSessionModified(true);
        onNextModal(m_owner, &m_seen, [answer](QWidget *modal) {
            if (answer == QLatin1String("close"))
                modal->close();
            else
                press(modal, answer == QLatin1String("cancel") ? QMessageBox::Cancel : QMessageBox::Discard);
        });
        QCOMPARE(maybeSaveSession(), result);
        QCOMPARE(m_seen.size(), 1);
        QCOMPARE(m_seen.at(0).text, QStringLiteral("This session has been modified."));
        QCOMPARE(m_seen.at(0).informative, QStringLiteral("Do you want to save your changes?"));
        QCOMPARE(m_seen.at(0).defaultButton, int(QMessageBox::Save));
        QVERIFY(!QFile::exists(path));
        // Holds for Discard as well: it only permits leaving, and the modified flag stays set.
        QVERIFY(Session().sessionModified());
    }

    void fileDialogCancelled()
    {
        QTemporaryDir folder;
        Settings::setLastOpenSessionPath(Settings::instance(), folder.path());
        Session().setSessionModified(true);
        // Two windows come in turn: the box, then the file dialog. The second wait is armed from
        // the first action and passes over the box, which is already marked.
        onNextModal(m_owner, &m_seen, [this](QWidget *modal) {
            press(modal, QMessageBox::Save);
            onNextModal(m_owner, &m_seen, [](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
        });
        QCOMPARE(maybeSaveSession(), false);
        QCOMPARE(m_seen.size(), 2);
        QCOMPARE(m_seen.at(1).kind, QStringLiteral("file"));
        QCOMPARE(m_seen.at(1).title, QStringLiteral("Specify a save file"));
        // Shows that the dialog opens in the last used session folder, set above.
        QCOMPARE(m_seen.at(1).directory, QDir(folder.path()).absolutePath());
        QVERIFY(!Session().ioInProgress());
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(Session().sessionModified());
    }

    // The name typed in the file dialog gets the session suffix unless it ends in "mi4".
    void savedUnderTheChosenName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("suffix added") << "run1"
                                      << "run1.mi4";
        // The ending is compared without regard to case, and the typed spelling is kept.
        QTest::newRow("suffix in capitals kept") << "run1.MI4"
                                                 << "run1.MI4";
        QTest::newRow("mi4 without a dot kept") << "run1mi4"
                                                << "run1mi4";
        // A foreign suffix is not replaced: run1.h5 becomes run1.h5.mi4.
        QTest::newRow("other suffix gets it too") << "run1.h5"
                                                  << "run1.h5.mi4";
    }

    void savedUnderTheChosenName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QTemporaryDir folder;
        Session().setSessionModified(true);
        // Capturing folder by reference works because maybeSaveSession() blocks until both windows
        // are done, so folder is still alive when the actions run.
        onNextModal(m_owner, &m_seen, [this, &folder, typed](QWidget *modal) {
            press(modal, QMessageBox::Save);
            onNextModal(m_owner, &m_seen, [&folder, typed](QWidget *dialog) {
                auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
                QVERIFY(fileDialog);
                fileDialog->setDirectory(folder.path());
                fileDialog->selectFile(typed);
                // accept() is protected in QFileDialog but public in QDialog, hence the cast. The
                // call is virtual, so the file dialog's own version still runs.
                static_cast<QDialog *>(fileDialog)->accept();
            });
        });
        QCOMPARE(maybeSaveSession(), true);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
        QCOMPARE(Session().sessionFileName(), folder.filePath(written));
        QVERIFY(!Session().sessionModified());
    }

    // The answer waits for the end of the save: true only when it left the session unmodified.
    void saveIsWaitedFor_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("result");
        QTest::newRow("slow writer") << false << true;
        QTest::newRow("failing writer") << true << false;
    }

    void saveIsWaitedFor()
    {
        QFETCH(bool, throws);
        QFETCH(bool, result);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("named.mi4"));
        // Slow in both rows, so the progress window stays up for many 5 ms ticks and is seen
        // before the save ends.
        setFixture("writerSleepMs", 300);
        setFixture("writerThrows", throws);
        Session().setSessionFileName(path);
        Session().setSessionModified(true);
        onNextModal(m_owner, &m_seen, [this](QWidget *modal) {
            press(modal, QMessageBox::Save);
            // Only records the progress window; the end of the save closes it, not the test.
            onNextModal(m_owner, &m_seen, [](QWidget *) {});
        });
        QCOMPARE(maybeSaveSession(), result);
        QVERIFY(!Session().ioInProgress());
        // A writer that throws leaves no file and a modified session, which is why the answer is
        // then false.
        QCOMPARE(QFile::exists(path), !throws);
        QCOMPARE(Session().sessionModified(), throws);
        QCOMPARE(m_seen.size(), 2);
        QCOMPARE(m_seen.at(1).kind, QStringLiteral("progress"));
        QCOMPARE(m_seen.at(1).text, QStringLiteral("Saving session..."));
        QVERIFY(!m_seen.at(1).cancelButton);
    }

private:
    QList<Seen> m_seen;
    // Parent of the wait timers; init() makes a new one for each row and cleanup() deletes it.
    QObject *m_owner = nullptr;
};

MIRELO_TEST(TestMaybeSave)
#include "tst_maybesave.moc"
