#include "helpers/notanumber.h"
#include "testregistry.h"

#include "async/usablecores.h"
#include "channels/columnbounds.h"
#include "splines/parallelblocks.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

class TestParallelBlocks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every block once; from workers of a fully busy global pool too (the caller takes blocks itself);
    // a block's exception reaches the caller after the others have run.
    void everyBlockOnceFromAnyThread()
    {
        const auto countOnce = [] {
            std::vector<std::atomic<int>> seen(1000);
            parallelblocks::run(seen.size(), [&](size_t i) { ++seen[i]; });
            for (const auto &s : seen)
                if (s != 1)
                    return false;
            return true;
        };
        QVERIFY(countOnce());
        QVector<int> workers(2 * QThreadPool::globalInstance()->maxThreadCount());
        std::atomic<int> good{0};
        QtConcurrent::blockingMap(workers, [&](int &) { good += countOnce() ? 1 : 0; });
        QCOMPARE(good.load(), workers.size());

        std::atomic<int> ran{0};
        bool thrown = false;
        try {
            parallelblocks::run(50, [&](size_t i) {
                ++ran;
                if (i == 7)
                    throw std::runtime_error("block 7");
            });
        } catch (const std::runtime_error &e) {
            thrown = QByteArray(e.what()) == "block 7";
        }
        QVERIFY(thrown);
        QCOMPARE(ran.load(), 50);
    }

    // A thread allowed on one core only does every block itself, and still runs them all before it
    // rethrows; allowed on more again, it shares them out as before.
    void oneCoreRunsOnTheCaller()
    {
        cpu_set_t before;
        QCOMPARE(sched_getaffinity(0, sizeof(before), &before), 0);
        int core = 0;
        while (!CPU_ISSET(core, &before))
            ++core;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        QCOMPARE(sched_setaffinity(0, sizeof(one), &one), 0);
        const QThread *caller = QThread::currentThread();
        std::atomic<int> elsewhere{0}, ran{0};
        bool thrown = false;
        try {
            parallelblocks::forRanges(1 << 20, 1 << 12, [&](size_t from, size_t) {
                ++ran;
                if (QThread::currentThread() != caller)
                    ++elsewhere;
                if (from == 0)
                    throw std::runtime_error("first");
            });
        } catch (const std::runtime_error &) {
            thrown = true;
        }
        QCOMPARE(sched_setaffinity(0, sizeof(before), &before), 0);
        QVERIFY(thrown);
        QCOMPARE(ran.load(), 256);
        QCOMPARE(elsewhere.load(), 0);

        std::vector<std::atomic<int>> seen(1000);
        parallelblocks::run(seen.size(), [&](size_t i) { ++seen[i]; });
        QVERIFY(std::all_of(seen.begin(), seen.end(), [](const std::atomic<int> &s) { return s == 1; }));
    }

    // A program's limit of one core keeps every block on the caller whatever the affinity; the limit
    // bounds the count only, and lifting it gives the affinity's count again.
    void limitOfOneRunsOnTheCaller()
    {
        const int allowed = async::usableCores();
        async::limitUsableCores(1);
        QCOMPARE(async::usableCores(), 1);
        const QThread *caller = QThread::currentThread();
        std::atomic<int> elsewhere{0}, ran{0};
        parallelblocks::forRanges(1 << 20, 1 << 12, [&](size_t, size_t) {
            ++ran;
            if (QThread::currentThread() != caller)
                ++elsewhere;
        });
        async::limitUsableCores(allowed + 5);
        QCOMPARE(async::usableCores(), allowed);
        async::limitUsableCores(0);
        QCOMPARE(async::usableCores(), allowed);
        QCOMPARE(ran.load(), 256);
        QCOMPARE(elsewhere.load(), 0);
    }

    // Helpers are started one from another, and all of them still join: each block waits until three
    // threads are at work, which a caller with a single helper would never see.
    void helpersJoinOneAnother()
    {
        if (async::usableCores() < 3)
            QSKIP("needs three cores");
        std::mutex lock;
        std::condition_variable arrived;
        std::set<const QThread *> threads;
        std::atomic<int> metThree{0};
        parallelblocks::run(8, [&](size_t) {
            std::unique_lock<std::mutex> guard(lock);
            threads.insert(QThread::currentThread());
            arrived.notify_all();
            if (arrived.wait_for(guard, std::chrono::seconds(10), [&] { return threads.size() >= 3; }))
                ++metThree;
        });
        QCOMPARE(metThree.load(), 8);
    }

    // Bounds scanned in blocks side by side equal one scan; non-finite values are passed over and noticed.
    void dataBoundsEqualOneScan()
    {
        for (const arma::uword n : {arma::uword(0), arma::uword(1000), arma::uword(700001)}) {
            arma::vec x = arma::randn<arma::vec>(n);
            if (n > 0) {
                x[n / 3] = std::numeric_limits<double>::quiet_NaN();
                x[n / 2] = kInf;
                x[n - 1] = -kInf;
            }
            bool finite = true;
            const ColumnBounds blocks = parallelblocks::dataBounds(x, &finite);
            ColumnBounds one(ColumnBounds::DataValues);
            one.add(x.memptr(), x.n_elem);
            QCOMPARE(blocks.count(), quint64(n));
            QCOMPARE(finite, n == 0);
            if (n == 0) {
                QVERIFY(std::isnan(blocks.min()) && std::isnan(blocks.max()));
                continue;
            }
            QCOMPARE(blocks.min(), one.min());
            QCOMPARE(blocks.max(), one.max());
            x.replace(kInf, 0.0);
            x.replace(-kInf, 0.0);
            x.replace(std::numeric_limits<double>::quiet_NaN(), 0.0);
            parallelblocks::dataBounds(x, &finite);
            QVERIFY(finite);
        }
        ColumnBounds time(ColumnBounds::TimeValues);
        bool refused = false;
        try {
            time.add(ColumnBounds(ColumnBounds::DataValues));
        } catch (const std::invalid_argument &) {
            refused = true;
        }
        QVERIFY(refused);
    }
};

MIRELO_TEST(TestParallelBlocks)
#include "tst_parallelblocks.moc"
