/*
 * Plays recovery through from the lost program to the next start. A child process makes unsaved
 * work and is killed or asked to end; a start window in this process must then offer the copy it
 * left, open it and drop it once the session closes. Two further tests make their copies here, one
 * damaged and one to be discarded. All of them share one recovery folder, so each has to end with
 * nothing left to offer: the next one counts what it finds there.
 */
#include "base/autosavesettings.h"
#include "shell/welcomewidget.h"
#include "smallreal.h"
#include "testpaths.h"
#include "testregistry.h"
#include "window/plenarwindow.h"
#include "window/recoverystore.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

// Recovery copies: one left by a killed program is offered on the next start and opens complete, as an
// unsaved session; a damaged one is refused with a message and kept.
class TestRecovery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder() const { return m_dir.filePath(QStringLiteral("Recovery")); }

    static void closeSessionWindows()
    {
        // A window deleted may take others with it: each is deleted only while it still lives.
        QList<QPointer<QWidget>> windows;
        // The windows are found by type, because the one a recovery opens is made by the program
        // and the tests hold no pointer to it.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<PlenarWindow *>(widget) || qobject_cast<WelcomeWidget *>(widget))
                windows << widget;
        // A QPointer turns null when its widget is destroyed, and deleting null does nothing.
        for (const QPointer<QWidget> &window : windows)
            delete window.data();
        // Runs pending deleteLater() calls now, since recoverTheCopy() looks for the removed file
        // as soon as this returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Null until the box is on screen, so a caller can poll it; the box is made inside the program
    // and is known here by its object name alone.
    static QMessageBox *refusal()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("recoveryRefusedBox") && widget->isVisible())
                return qobject_cast<QMessageBox *>(widget);
        return nullptr;
    }

    static QPushButton *button(QWidget &start, const char *name)
    {
        // Null when the window has no such button, which is how the tests see that no offer was
        // made.
        return start.findChild<QPushButton *>(QString::fromLatin1(name));
    }

    // The child in that mode on the recovery folder, with a home of its own, until it says marker.
    bool startChild(QProcess &child, const QTemporaryDir &home, const QString &mode, const QByteArray &marker)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        // The XDG folders are replaced along with HOME because they take precedence over it where
        // they are set; otherwise the child could share this user's settings.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(home.path());
        // Errors go straight to this process's own error stream, so the output searched for the
        // marker holds standard output alone.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(testPath(MIRELO_REOPEN_CHILD), {mode, folder()});
        if (!child.waitForStarted(30000))
            return false;
        // Collected over all reads, since the marker may arrive in pieces: "AUTO" and then "SAVED"
        // match only once joined.
        QByteArray output;
        const bool said = QTest::qWaitFor(
            [&] {
                child.waitForReadyRead(100);
                output += child.readAllStandardOutput();
                // A child that has ended also stops the wait, which spares the rest of the three
                // minutes. That is why the marker is looked for again below.
                return output.contains(marker) || child.state() != QProcess::Running;
            },
            180000);
        if (!said || !output.contains(marker))
            qWarning("%s", output.constData());
        return said && output.contains(marker);
    }

    // The one copy offered opens complete, as an unsaved session, and goes when its window closes.
    static void recoverTheCopy(const RecoveryCopy &copy)
    {
        // On the heap because closeSessionWindows() deletes any start window still alive, which
        // must not happen to one on the stack.
        auto *start = new WelcomeWidget;
        auto *label = start->findChild<QLabel *>(QStringLiteral("recoveryLabel"));
        QVERIFY(label);
        QVERIFY2(label->text().startsWith(QStringLiteral("Recover unsaved session from ")), qPrintable(label->text()));
        QVERIFY(button(*start, "recoverButton") && button(*start, "discardRecoveryButton"));
        QSignalSpy opened(&Session(), &SessionManager::finishedSessionImport);
        button(*start, "recoverButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() > 0, 120000);
        // Polled, as the modified flag may be set only after the import has reported its end.
        QTRY_VERIFY(Session().sessionModified());
        // The session must not take the copy's path as its own file name.
        QVERIFY(Session().sessionFileName().isEmpty());
        const QString problem = smallreal::check();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The copy stays until this session is saved or closed.
        QVERIFY(QFile::exists(copy.sessionPath));
        closeSessionWindows();
        QVERIFY(!QFile::exists(copy.sessionPath));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class.
        if (!smallreal::available())
            QSKIP("the real exports are not beside this checkout");
        // For the start windows of this process; the child has a home of its own and gets the
        // folder as an argument.
        Settings::setRecoveryFolder(Settings::instance(), folder());
    }

    void cleanup() { closeSessionWindows(); }

    void offeredAndCompleteAfterAKill()
    {
        // Declared before the child, so it is destroyed after it: the home is not removed under a
        // running process.
        QTemporaryDir home;
        QProcess child;
        QVERIFY(startChild(child, home, QStringLiteral("crash"), "AUTOSAVED"));
        // While the program runs, its copy is its own: nothing is offered.
        QVERIFY(RecoveryStore(folder()).orphans().isEmpty());
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QList<RecoveryCopy> copies = RecoveryStore(folder()).orphans();
        QCOMPARE(copies.size(), 1);
        // Ten minutes either way, compared in UTC: a copy written five minutes ago gives 300 and
        // passes.
        QVERIFY(qAbs(copies.first().time.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        recoverTheCopy(copies.first());
        // A failed QVERIFY in recoverTheCopy() returns from that function only, so the failure has
        // to be asked for here.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(RecoveryStore(folder()).orphans().isEmpty());
    }

    // Asked to end (SIGTERM) long before its next copy was due, the program writes one of its unsaved
    // work first; the next start offers it.
    void offeredAfterATerminationRequest()
    {
        QTemporaryDir home;
        QProcess child;
        QVERIFY(startChild(child, home, QStringLiteral("terminate"), "READY"));
        QVERIFY(RecoveryStore(folder()).orphans().isEmpty());
        // With no copy on disk yet, the one found later must have been written after the request
        // to end.
        QVERIFY(QDir(folder()).entryList({QStringLiteral("*.mi4")}, QDir::Files).isEmpty());
        child.terminate();
        // The stack traces of the end go through addr2line: slow on a loaded machine.
        QVERIFY(child.waitForFinished(240000));
        // The program still ends by a signal after writing its copy, not with an ordinary exit
        // code.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QList<RecoveryCopy> copies = RecoveryStore(folder()).orphans();
        QCOMPARE(copies.size(), 1);
        recoverTheCopy(copies.first());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(RecoveryStore(folder()).orphans().isEmpty());
    }

    void damagedCopyRefusedAndKept()
    {
        // A copy written here, then damaged after its checksum.
        const QString problem = smallreal::build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QUuid id = QUuid::createUuid();
        const RecoveryStore store(folder());
        QVERIFY(QDir().mkpath(folder()));
        QSignalSpy saved(&Session(), &SessionManager::finishedSessionExport);
        Session().saveSession(store.sessionPath(id));
        QTRY_COMPARE(saved.count(), 1);
        // Clears the saved session, so the checks at the end see what the refused recovery left.
        Session().newSession();
        QFile file(store.sessionPath(id));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() / 2));
        QByteArray middle = file.read(16);
        // No byte equals its own complement (0x00 becomes 0xFF), so all the bytes read are sure to
        // change while the file keeps its size.
        for (char &c : middle)
            c = char(~c);
        // Reading moved the position past these bytes; without this seek the flipped ones would
        // land after them.
        QVERIFY(file.seek(file.size() / 2));
        QCOMPARE(file.write(middle), qint64(16));
        file.close();
        QFile original(store.sessionPath(id));
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray damagedBytes = original.readAll();
        original.close();
        QVERIFY(store.writeRecord(id, QDateTime::currentDateTimeUtc(), QString(), nullptr));

        auto *start = new WelcomeWidget;
        QVERIFY(button(*start, "recoverButton"));
        button(*start, "recoverButton")->click();
        QMessageBox *box = nullptr;
        // The assignment inside the condition keeps the box that the successful try found.
        QTRY_VERIFY_WITH_TIMEOUT((box = refusal()) != nullptr, 60000);
        const QString kept =
            QDir(folder()).filePath(QStringLiteral("damaged/") + QFileInfo(store.sessionPath(id)).fileName());
        QVERIFY2(box->text().contains(QStringLiteral("is damaged and was not opened")), qPrintable(box->text()));
        QVERIFY2(box->text().contains(kept), qPrintable(box->text()));
        box->close();
        QFile keptFile(kept);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        // The damaged file must be set aside byte for byte, neither repaired nor rewritten.
        QVERIFY(keptFile.readAll() == damagedBytes);
        QVERIFY(!QFile::exists(store.sessionPath(id)));
        QVERIFY(Session().sessionFileName().isEmpty());
        // Not offered again.
        closeSessionWindows();
        WelcomeWidget again;
        QVERIFY(!again.findChild<QLabel *>(QStringLiteral("recoveryLabel")));
    }

    void discardRemovesTheCopy()
    {
        const QUuid id = QUuid::createUuid();
        const RecoveryStore store(folder());
        QFile copy(store.sessionPath(id));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        // One byte is enough: neither the offer nor Discard needs a readable session.
        copy.write("x");
        copy.close();
        QVERIFY(store.writeRecord(id, QDateTime::currentDateTimeUtc(), QStringLiteral("/data/a.mi4"), nullptr));
        WelcomeWidget start;
        auto *label = start.findChild<QLabel *>(QStringLiteral("recoveryLabel"));
        // The offer names the file without its folder: "/data/a.mi4" is shown as "(a.mi4)".
        QVERIFY(label && label->text().endsWith(QStringLiteral("(a.mi4)")));
        button(start, "discardRecoveryButton")->click();
        QVERIFY(!QFile::exists(store.sessionPath(id)) && !QFile::exists(store.recordPath(id)));
        QVERIFY(store.orphans().isEmpty());
    }
};

MIRELO_TEST(TestRecovery)
#include "tst_recovery.moc"
