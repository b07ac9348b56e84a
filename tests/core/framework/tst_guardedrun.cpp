#include "async/guardedrun.h"
#include "testregistry.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <stdexcept>

class TestGuardedRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guardedHere()
    {
        QVERIFY(!async::guarded([] {}));
        QCOMPARE(async::describe(async::guarded([] { throw std::runtime_error("boom"); })), QStringLiteral("boom"));
        QCOMPARE(async::describe(async::guarded([] { throw 7; })), QStringLiteral("unknown error"));
    }

    void workerExceptionIsHandedBack()
    {
        std::atomic<bool> failedOnWorker{false};
        QString text;
        QFuture<void> run = async::runGuarded([] { throw std::runtime_error("on the worker"); },
                                              [&](std::exception_ptr error) {
                                                  failedOnWorker = QThread::currentThread() != qApp->thread();
                                                  text = async::describe(error);
                                              });
        QTRY_VERIFY(run.isFinished());
        run.waitForFinished(); // would rethrow if the future held the exception
        QVERIFY(failedOnWorker);
        QCOMPARE(text, QStringLiteral("on the worker"));
    }

    void finishedReachesContextThread()
    {
        QFutureWatcher<void> watcher;
        QObject context;
        QThread *calledOn = nullptr;
        async::whenFinished(watcher, &context, [&] { calledOn = QThread::currentThread(); });
        watcher.setFuture(async::runGuarded([] {}, nullptr));
        QTRY_VERIFY(calledOn);
        QCOMPARE(calledOn, QThread::currentThread());
    }
};

MIRELO_TEST(TestGuardedRun)
#include "tst_guardedrun.moc"
