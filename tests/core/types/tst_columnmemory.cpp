/*
 * Checks the allocator behind Armadillo's columns: alignment, reuse of freed large blocks, the
 * bound on kept memory, use from several threads and requests that cannot be met. The tests
 * allocate directly or through arma::vec and then read retainedBytes to see what the pool holds.
 * That pool is shared by the whole process, so trim empties it before and after each test. Tests
 * that depend on reuse are skipped under AddressSanitizer, where another test looks at poisoning
 * instead.
 */
#include "mireloarray.h"
#include "testregistry.h"

#include <QtTest>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
// QSKIP returns from the enclosing function, so this has to stand in the test function itself,
// ahead of the first allocation.
#define SKIP_WHERE_EVERY_BLOCK_IS_HEAP() QSKIP("Under AddressSanitizer no block is kept for reuse")
#else
#define SKIP_WHERE_EVERY_BLOCK_IS_HEAP()
#endif

namespace {

bool alignedTo(const void *p, std::uintptr_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

// The smallest size treated as large: kLarge - 8 bytes are aligned to 32, kLarge bytes to a
// 4096-byte page.
constexpr std::size_t kLarge = ColumnMemory::largeBlockBytes;

} // namespace

class TestColumnMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { ColumnMemory::trim(); }
    void cleanup() { ColumnMemory::trim(); }

    void alignments_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<qulonglong>("alignment");
        QTest::newRow("small") << 200ull << 16ull;
        QTest::newRow("kilobyte") << 1024ull << 32ull;
        QTest::newRow("below large") << qulonglong(kLarge - 8) << 32ull;
        QTest::newRow("large") << qulonglong(kLarge) << 4096ull;
        QTest::newRow("large, odd size") << qulonglong(kLarge + 12345) << 4096ull;
    }

    void alignments()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(qulonglong, alignment);
        void *block = ColumnMemory::acquire(bytes);
        QVERIFY(block);
        QVERIFY(alignedTo(block, alignment));
        // Writing the full length shows that the whole block is usable, not just its start.
        std::memset(block, 0x5a, bytes);
        ColumnMemory::release(block);
        // Releasing null must be accepted and do nothing.
        ColumnMemory::release(nullptr);
    }

    // A freed large block serves the next request of its size, and only of its size.
    void freedBlocksAreReused()
    {
        SKIP_WHERE_EVERY_BLOCK_IS_HEAP();
        void *first = ColumnMemory::acquire(kLarge + 100);
        std::memset(first, 1, kLarge + 100);
        ColumnMemory::release(first);
        // Large blocks are counted in whole pages, so kLarge + 100 bytes are kept as kLarge +
        // 4096.
        QCOMPARE(ColumnMemory::retainedBytes(), kLarge + 4096);

        void *other = ColumnMemory::acquire(kLarge * 2);
        QVERIFY(other != first);
        void *again = ColumnMemory::acquire(kLarge + 200); // same number of pages
        QCOMPARE(again, first);
        // A block handed out again no longer counts as retained.
        QCOMPARE(ColumnMemory::retainedBytes(), std::size_t(0));
        ColumnMemory::release(again);
        ColumnMemory::release(other);
        QCOMPARE(ColumnMemory::retainedBytes(), kLarge + 4096 + kLarge * 2);
        ColumnMemory::trim();
        QCOMPARE(ColumnMemory::retainedBytes(), std::size_t(0));
    }

    // Kept blocks never exceed the bound: the oldest go first, a block above the bound is never kept.
    void retentionIsBounded()
    {
        SKIP_WHERE_EVERY_BLOCK_IS_HEAP();
        const std::size_t limit = ColumnMemory::retainLimit();
        QVERIFY(limit >= kLarge);
        std::vector<void *> blocks;
        // Takes two blocks more than the limit holds: with a limit of 4 kLarge, kept runs from 0
        // to 5 kLarge, which makes 6 blocks. They are acquired before the first release, so none
        // is a reused one.
        for (std::size_t kept = 0; kept <= limit + kLarge; kept += kLarge)
            blocks.push_back(ColumnMemory::acquire(kLarge));
        for (void *block : blocks) {
            ColumnMemory::release(block);
            QVERIFY(ColumnMemory::retainedBytes() <= limit);
        }
        // Making room must not drop more than needed; in the same example 4 blocks stay, which is
        // above 3 kLarge.
        QVERIFY(ColumnMemory::retainedBytes() > limit - kLarge);
        ColumnMemory::trim();
        void *huge = ColumnMemory::acquire(limit + 4096);
        QVERIFY(huge);
        ColumnMemory::release(huge);
        QCOMPARE(ColumnMemory::retainedBytes(), std::size_t(0));
    }

    // Armadillo's columns come from ColumnMemory.
    void columnsUseIt()
    {
        SKIP_WHERE_EVERY_BLOCK_IS_HEAP();
        // One double more than kLarge bytes hold, so the column is a large block.
        const arma::uword n = kLarge / sizeof(double) + 1;
        // Outlives the first column, so it may be compared but not dereferenced after the inner
        // scope.
        const double *address = nullptr;
        {
            arma::vec column(n, arma::fill::ones);
            QVERIFY(alignedTo(column.memptr(), 4096));
            address = column.memptr();
        }
        QVERIFY(ColumnMemory::retainedBytes() > 0);
        arma::vec column(n, arma::fill::zeros);
        QCOMPARE(static_cast<const double *>(column.memptr()), address);
        // The reused block still held ones, so a sum of 0 shows that the fill is really carried
        // out.
        QCOMPARE(arma::accu(column), 0.0);
        arma::vec small(100, arma::fill::ones);
        QCOMPARE(arma::accu(small), 100.0);
    }

    // Under AddressSanitizer large blocks are heap blocks too: a byte past one and a released one are
    // poisoned, so overflows and use after release are reported.
    void sanitizerSeesLargeBlocks()
    {
#ifdef __SANITIZE_ADDRESS__
        auto *block = static_cast<char *>(ColumnMemory::acquire(kLarge + 8));
        QVERIFY(block && alignedTo(block, 4096));
        // With kLarge + 8 bytes the last valid offset is kLarge + 7, and the next one must already
        // be poisoned.
        QVERIFY(!__asan_address_is_poisoned(block + kLarge + 7));
        QVERIFY(__asan_address_is_poisoned(block + kLarge + 8));
        ColumnMemory::release(block);
        QVERIFY(__asan_address_is_poisoned(block));
        QCOMPARE(ColumnMemory::retainedBytes(), std::size_t(0));
#else
        QSKIP("Only under AddressSanitizer");
#endif
    }

    void threadsShareThePool()
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The loop variable is captured by value, since it changes while the threads run.
            // Threads 1 to 3 ask for 8 to 24 bytes above kLarge, which is the same number of
            // pages, so they compete for the same kept blocks.
            threads.emplace_back([t] {
                for (int i = 0; i < 50; ++i) {
                    arma::vec column(kLarge / sizeof(double) + arma::uword(t), arma::fill::value(double(i)));
                    arma::vec small(64, arma::fill::value(double(t)));
                    // A block given to two threads at once could show a foreign value here.
                    // QVERIFY would merely leave the lambda, so abort ends the run.
                    if (column(column.n_elem - 1) != double(i) || small(0) != double(t))
                        std::abort();
                }
            });
        }
        // Joined before the counter is read; destroying a thread that is still joinable would also
        // terminate the program.
        for (auto &thread : threads)
            thread.join();
        QVERIFY(ColumnMemory::retainedBytes() <= ColumnMemory::retainLimit());
    }

    void exhaustionIsNull()
    {
        QCOMPARE(ColumnMemory::acquire(std::size_t(-1) / 2), nullptr);
        // Rounding this size up to whole pages would wrap around to a tiny number, and the caller
        // would get a block far too small instead of null.
        QCOMPARE(ColumnMemory::acquire(std::size_t(-1)), nullptr);
    }
};

MIRELO_TEST(TestColumnMemory)
#include "tst_columnmemory.moc"
