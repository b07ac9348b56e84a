/*
 * Tests the helpers around async::DeferredVariant, a result that is completed or cancelled later,
 * often by another thread. Copies share one result: the worker lambdas settle a copy, and the
 * future taken from the original sees it. Continuations need the event loop of the context's
 * thread, so those tests keep it running while they wait; the timed wait has to manage without
 * one.
 */
#include "async/continuation.h"
#include "async/deferredvariant.h"
#include "async/join.h"
#include "async/timedwait.h"
#include "testregistry.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

// Deferred results completed on other threads, continuations in a context's thread, joins and timed waits.
class TestDeferred : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void finishesOnce()
    {
        async::DeferredVariant result;
        QVERIFY(!result.isFinished());
        QVERIFY(result.complete(3));
        // The first call to settle the result wins: later ones return false, and the value stays
        // 3.
        QVERIFY(!result.complete(4));
        QVERIFY(!result.cancel());
        QCOMPARE(result.future().result(), QVariant(3));
        QVERIFY(!result.future().isCanceled());

        async::DeferredVariant cancelled;
        QVERIFY(cancelled.cancel());
        QVERIFY(!cancelled.complete(1));
        QVERIFY(cancelled.future().isCanceled());
        // A cancelled result holds no value, so there is nothing to read from its future.
        QCOMPARE(cancelled.future().resultCount(), 0);
    }

    void continuationRunsInTheContextThreadUnlessCancelled()
    {
        QObject context;
        async::DeferredVariant answered;
        async::DeferredVariant dropped;
        QThread *ranOn = nullptr;
        QVariant value;
        bool droppedRan = false;
        async::onResult(answered.future(), &context, [&](const QVariant &v) {
            ranOn = QThread::currentThread();
            value = v;
        });
        async::onResult(dropped.future(), &context, [&](const QVariant &) { droppedRan = true; });
        // Both are settled when waitForFinished returns, but this thread has been blocked until
        // then; the continuation gets its turn once QTRY_COMPARE runs the event loop.
        QtConcurrent::run([answered, dropped] {
            answered.complete(QStringLiteral("done"));
            dropped.cancel();
        }).waitForFinished();
        QTRY_COMPARE(value, QVariant(QStringLiteral("done")));
        QCOMPARE(ranOn, QThread::currentThread());
        // That something does not happen can only be seen by giving it time: a wrongly queued call
        // would arrive within this wait.
        QTest::qWait(50);
        QVERIFY(!droppedRan);

        // A context that is gone first runs nothing.
        bool late = false;
        async::DeferredVariant afterwards;
        {
            QObject gone;
            async::onResult(afterwards.future(), &gone, [&late](const QVariant &) { late = true; });
        }
        afterwards.complete(1);
        QTest::qWait(50);
        QVERIFY(!late);
    }

    void joinsTwoResults()
    {
        QObject context;
        async::DeferredVariant first;
        async::DeferredVariant second;
        const QFuture<QVariant> both = async::join(first.future(), second.future(), &context);
        // The second is completed first on purpose: the joined list must still be 1, 2, in the
        // order of the arguments and not of completion.
        second.complete(2);
        QTest::qWait(20);
        QVERIFY(!both.isFinished());
        first.complete(1);
        QTRY_VERIFY(both.isFinished());
        QCOMPARE(both.result(), QVariant(QVariantList{1, 2}));

        async::DeferredVariant third;
        async::DeferredVariant fourth;
        const QFuture<QVariant> oneCancelled = async::join(third.future(), fourth.future(), &context);
        third.complete(3);
        // One cancelled input cancels the whole join, even though the other already has its value
        // 3.
        fourth.cancel();
        QTRY_VERIFY(oneCancelled.isFinished());
        QVERIFY(oneCancelled.isCanceled());
    }

    void waitsWithoutAnEventLoop()
    {
        async::DeferredVariant never;
        QElapsedTimer clock;
        clock.start();
        bool ok = true;
        // On a timeout the answer is an invalid variant and ok turns false; ok is what tells this
        // from a real empty result.
        QCOMPARE(async::resultWithin(never.future(), 100, &ok), QVariant());
        QVERIFY(!ok);
        // Only the lower bound is checked, since a busy machine may take longer than 100 ms.
        QVERIFY(clock.elapsed() >= 100);

        async::DeferredVariant later;
        // The result comes after about 30 ms, far inside the limit of 5000 ms, so a slow machine
        // does not fail the test.
        QtConcurrent::run([later] {
            QThread::msleep(30);
            later.complete(2.5);
        });
        QCOMPARE(async::resultWithin(later.future(), 5000, &ok), QVariant(2.5));
        QVERIFY(ok);
    }
};

MIRELO_TEST(TestDeferred)
#include "tst_deferred.moc"
