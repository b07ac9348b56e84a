/*
 * Ends the laser-controller link in each state it can be in and checks how long that takes, what
 * is logged and whether the link's thread stops; the last tests look at the undo stack. The link
 * tests share the one KR2Client of the process, and Qt Test runs them in the order they are
 * declared. That order matters: the first needs a client that has never connected, and a later one
 * needs the finished thread an earlier one left behind.
 */
#include "childprocess.h"
#include "fakekr2hub.h"
#include "messagecapture.h"
#include "testpaths.h"
#include "testregistry.h"

#include "base/mpapplication.h"
#include "kr2/kr2client.h"
#include "kr2/kr2clientthread.h"
#include "session/sessionmanager.h"
#include "shell/startup.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QUndoStack>
#include <QtTest>

// The end of the program with and without a connected laser-controller link; the undo stack.
class TestShutdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsAtOnceWithoutLink()
    {
        // Holds only while nothing in the process has connected yet.
        QVERIFY(!KR2Client::instance()->clientThread());
        MessageCapture capture;
        QElapsedTimer timer;
        timer.start();
        endLaserLink();
        // Far below the second that ending a connected link takes, so no wait was entered.
        QVERIFY(timer.elapsed() < 100);
        QVERIFY(capture.lines().isEmpty());
    }

    void connectedLinkIsEndedAndWaitedFor()
    {
        FakeKr2Hub hub;
        QVERIFY(hub.listen());
        KR2Client *client = KR2Client::instance();
        client->connectToHub(hub.url());
        KR2ClientThread *thread = client->clientThread();
        QVERIFY(thread);
        QTRY_VERIFY_WITH_TIMEOUT(thread->isConnected(), 10000);

        // Capturing starts once the link is up, so the first captured line comes from the ending.
        MessageCapture capture;
        QElapsedTimer timer;
        timer.start();
        endLaserLink();
        // With a connected link the call itself waits for at least a second; the thread's own end
        // is then awaited separately.
        QVERIFY(timer.elapsed() >= 1000);
        QCOMPARE(capture.lines().value(0), QStringLiteral("Disconnecting from KR2..."));
        QVERIFY(thread->wait(5000));
        QVERIFY(!thread->isConnected());
        // Retried with events running, as the request may be counted only after the thread has
        // ended.
        QTRY_COMPARE(hub.requestCount(QStringLiteral("/signalr/abort")), 1);
    }

    void connectingLinkIsEndedToo()
    {
        FakeKr2Hub hub;
        QVERIFY(hub.listen());
        KR2Client *client = KR2Client::instance();
        client->connectToHub(hub.url());
        KR2ClientThread *thread = client->clientThread();
        // Asked right after connectToHub(), before the test runs any events, so the link is still
        // being set up.
        QVERIFY(thread && !thread->isConnected());
        endLaserLink();
        QVERIFY(thread->wait(15000));
        // Pool tasks are waited for as well, so none is still running when the hub goes out of
        // scope.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(15000));
    }

    void endedLinkThreadEndsAtOnce()
    {
        // The client keeps its thread object after the thread has ended; the test before this one
        // left it.
        QVERIFY(KR2Client::instance()->clientThread());
        QElapsedTimer timer;
        timer.start();
        endLaserLink();
        QVERIFY(timer.elapsed() < 100);
    }

    void newConnectionEndsTheRunningThread()
    {
        FakeKr2Hub hub;
        QVERIFY(hub.listen());
        KR2Client *client = KR2Client::instance();
        client->connectToHub(hub.url());
        KR2ClientThread *first = client->clientThread();
        QTRY_VERIFY_WITH_TIMEOUT(first->isConnected(), 10000);
        MessageCapture capture;
        // The added "/" makes the second address differ from the first, so the address check below
        // can tell the new thread from the old. The old one is deleted during this call, so first
        // must not be used after it.
        client->connectToHub(hub.url() + QStringLiteral("/"));
        const QStringList lines = capture.lines();
        QCOMPARE(lines.value(0), QStringLiteral("Existing client thread, interrupting and waiting..."));
        QCOMPARE(lines.last(), QStringLiteral("Thread terminated, deleting..."));
        QCOMPARE(client->clientThread()->address(), hub.url() + QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), 10000);
        // Ends the new thread before the hub it talks to is destroyed.
        client->clientThread()->requestInterruption();
        QVERIFY(client->clientThread()->wait(5000));
    }

    void undoStackIsOneStackOfTheSession()
    {
        QUndoStack *stack = undoStack();
        QVERIFY(stack);
        QCOMPARE(undoStack(), stack);
        // The session is the parent and so owns the stack; callers must not delete it.
        QCOMPARE(stack->parent(), &Session());
    }

    // At the process's end the stack still holds a step: its last clear() reaches nobody (a plot it
    // made redraw after the application was gone crashed the program on Quit).
    void undoStackIsQuietAtTheProcessEnd()
    {
        // Runs in a child process because the moment under test comes after the application object
        // is gone.
        const ChildProcess::Outcome done =
            ChildProcess::run(testPath(MIRELO_SHELL_CHILD), {QStringLiteral("undo-exit")}, 60000);
        QVERIFY(done.started && done.inTime);
        QVERIFY(!done.crashed);
        QCOMPARE(done.exitCode, 0);
        // Shows that the child got to its end. Without this line the check below would also pass
        // on empty output.
        QVERIFY2(done.output.contains("application ended"), done.output.constData());
        QVERIFY2(!done.output.contains("told after the end"), done.output.constData());
    }
};

MIRELO_TEST(TestShutdown)
#include "tst_shutdown.moc"
