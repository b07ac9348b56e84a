#include "messagecapture.h"
#include "testregistry.h"

#include "kr2/kr2client.h"
#include "kr2/kr2clientthread.h"
#include "session/sessionmanager.h"
#include "shell/mpapplication.h"
#include "shell/startup.h"

#include <QElapsedTimer>
#include <QUndoStack>
#include <QtTest>

// The end of the program with and without a connected laser-controller link; the undo stack.
class TestShutdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsAtOnceWithoutLink()
    {
        QVERIFY(!KR2Client::instance()->clientThread());
        MessageCapture capture;
        QElapsedTimer timer;
        timer.start();
        endLaserLink();
        QVERIFY(timer.elapsed() < 100);
        QVERIFY(capture.lines().isEmpty());
    }

    void connectedLinkIsEndedAndWaitedFor()
    {
        KR2Client *client = KR2Client::instance();
        client->connectToHub(QStringLiteral("https://kr2.invalid/hub"));
        KR2ClientThread *thread = client->clientThread();
        QVERIFY(thread);
        QTRY_VERIFY(thread->isRunning());
        thread->setConnected(true);

        MessageCapture capture;
        QElapsedTimer timer;
        timer.start();
        endLaserLink();
        QVERIFY(timer.elapsed() >= 1000);
        QCOMPARE(capture.lines(), QStringList{QStringLiteral("Disconnecting from KR2...")});
        QVERIFY(thread->wait(5000));
        QVERIFY(!thread->isConnected());
    }

    void endedLinkThreadEndsAtOnce()
    {
        QVERIFY(KR2Client::instance()->clientThread());
        QElapsedTimer timer;
        timer.start();
        endLaserLink();
        QVERIFY(timer.elapsed() < 100);
    }

    void newConnectionEndsTheRunningThread()
    {
        KR2Client *client = KR2Client::instance();
        client->connectToHub(QStringLiteral("https://kr2.invalid/first"));
        KR2ClientThread *first = client->clientThread();
        QTRY_VERIFY(first->isRunning());
        MessageCapture capture;
        client->connectToHub(QStringLiteral("https://kr2.invalid/second"));
        QCOMPARE(capture.lines(), (QStringList{QStringLiteral("Existing client thread, interrupting and waiting..."),
                                               QStringLiteral("Thread terminated, deleting...")}));
        QCOMPARE(client->clientThread()->address(), QStringLiteral("https://kr2.invalid/second"));
    }

    void undoStackIsOneStackOfTheSession()
    {
        QUndoStack *stack = undoStack();
        QVERIFY(stack);
        QCOMPARE(undoStack(), stack);
        QCOMPARE(stack->parent(), &Session());
    }
};

MIRELO_TEST(TestShutdown)
#include "tst_shutdown.moc"
