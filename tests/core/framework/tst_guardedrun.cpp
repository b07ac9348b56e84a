/*
 * Checks that an exception from a guarded step comes back as a std::exception_ptr and does not
 * spread: guarded() returns it to the caller, and runGuarded() hands it to a callback on the
 * worker. whenFinished() then covers the way back, calling its function in the context object's
 * thread.
 */
#include "async/guardedrun.h"
#include "testregistry.h"

#include <QThread>
#include <QtTest>

#include <chrono>
#include <future>
#include <stdexcept>

class TestGuardedRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guardedHere()
    {
        // A step that does not throw gives a null pointer, which tests as false.
        QVERIFY(!async::guarded([] {}));
        QCOMPARE(async::describe(async::guarded([] { throw std::runtime_error("boom"); })), QStringLiteral("boom"));
        // A thrown int has no what(), so a fixed text takes its place.
        QCOMPARE(async::describe(async::guarded([] { throw 7; })), QStringLiteral("unknown error"));
    }

    void workerExceptionIsHandedBack()
    {
        std::promise<std::pair<bool, QString>> handed;
        std::future<std::pair<bool, QString>> result = handed.get_future();
        QThread *gui = QThread::currentThread();
        QFuture<void> run =
            async::runGuarded([] { throw std::runtime_error("on the worker"); },
                              [&, gui](std::exception_ptr error) {
                                  handed.set_value({QThread::currentThread() != gui, async::describe(error)});
                              });
        // This wait blocks the thread without running its event loop, so the callback has to run
        // on the worker; if it were queued to this thread, the wait would time out.
        QCOMPARE(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto [onWorker, text] = result.get();
        QVERIFY(onWorker);
        QCOMPARE(text, QStringLiteral("on the worker"));
        QTRY_VERIFY(run.isFinished());
        run.waitForFinished(); // would rethrow if the future held the exception
    }

    void finishedReachesContextThread()
    {
        QFutureWatcher<void> watcher;
        QObject context;
        QThread *calledOn = nullptr;
        // Connected before setFuture(), so that even a run that ends at once is not missed.
        async::whenFinished(watcher, &context, [&] { calledOn = QThread::currentThread(); });
        watcher.setFuture(async::runGuarded([] {}, nullptr));
        QTRY_VERIFY(calledOn);
        QCOMPARE(calledOn, QThread::currentThread());
    }
};

MIRELO_TEST(TestGuardedRun)
#include "tst_guardedrun.moc"
