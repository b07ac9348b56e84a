#include "async/mapeach.h"
#include "testregistry.h"

#include <QtTest>

#include <atomic>
#include <vector>

namespace {

// Larger than a pointer: the list holds each one in a block of its own.
struct Sample
{
    int index;
    double value;
};

} // namespace

class TestMapEach : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each element once; after the future has finished and the list is taken back, the caller writes
    // it again (under the thread checker: no report between the workers' reads and these writes).
    void eachElementOnceThenTheCallersAgain()
    {
        const int count = 200;
        QList<Sample> list;
        for (int i = 0; i < count; ++i)
            list << Sample{i, 0.5 * i};
        std::vector<std::atomic<int>> seen(count);
        QFuture<void> future = async::mapEach(list, [&seen](const Sample &sample) {
            if (sample.value == 0.5 * sample.index)
                ++seen[size_t(sample.index)];
        });
        QTRY_VERIFY(future.isFinished());
        async::takeBack(list);
        for (Sample &sample : list)
            sample.value = -1.0;
        list.clear();
        for (int i = 0; i < count; ++i)
            QCOMPARE(seen[size_t(i)].load(), 1);
    }

    // Results in the list's order. Each round fills a fresh list and a fresh factor just before the
    // call and writes the list right after, while the pool's threads are still busy from the round
    // before, so that one takes the next run without a wait the thread checker can see: no report
    // between the caller's writes and the workers' reads of the elements and of the step's copy, nor
    // between the workers' results and the caller's reads of them.
    void blockingMappedInOrder()
    {
        for (int round = 0; round < 50; ++round) {
            const int count = 1 + round % 7;
            QList<Sample> list;
            for (int i = 0; i < count; ++i)
                list << Sample{i, 0.5 * (i + round)};
            const double factor = 2.0 * (round + 1);
            const QList<double> doubled =
                async::blockingMappedEach(list, [factor](const Sample &sample) { return factor * sample.value; });
            for (Sample &sample : list)
                sample.value = -1.0;
            QCOMPARE(doubled.size(), count);
            for (int i = 0; i < count; ++i)
                QCOMPARE(doubled.at(i), double((i + round) * (round + 1)));
        }
        QCOMPARE(async::blockingMappedEach(QList<Sample>(), [](const Sample &) { return 1; }), QList<int>());
    }

    // Called on a worker of a pool with no thread to spare (one core, or every thread busy), the map
    // still runs: the waiting thread does the work itself.
    void blockingMappedOnTheOnlyWorker()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->waitForDone();
        pool->setMaxThreadCount(1);
        QList<Sample> list;
        for (int i = 0; i < 20; ++i)
            list << Sample{i, 1.0 * i};
        QFuture<QList<double>> outer = QtConcurrent::run(
            [&list] { return async::blockingMappedEach(list, [](const Sample &sample) { return 3.0 * sample.value; }); });
        QDeadlineTimer deadline(20000);
        while (!outer.isFinished() && !deadline.hasExpired())
            QThread::msleep(10);
        const bool finished = outer.isFinished();
        pool->setMaxThreadCount(threads);
        QVERIFY2(finished, "the map never ran");
        const QList<double> tripled = outer.result();
        QCOMPARE(tripled.size(), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(tripled.at(i), 3.0 * i);
    }
};

MIRELO_TEST(TestMapEach)
#include "tst_mapeach.moc"
