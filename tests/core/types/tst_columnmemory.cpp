#include "mireloarray.h"
#include "testregistry.h"

#include <QFile>
#include <QtTest>

#include <cstdint>

namespace {

bool alignedTo(const void *p, std::uintptr_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

// The VmFlags line of the mapping in /proc/self/smaps that holds `p`.
QByteArray mappingFlags(const void *p)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash) {
            bool ok1 = false, ok2 = false;
            const auto from = line.left(dash).toULongLong(&ok1, 16);
            const auto to = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            inside = ok1 && ok2 && from <= address && address < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line;
        }
    }
    return {};
}

} // namespace

class TestColumnMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alignments_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<qulonglong>("alignment");
        QTest::newRow("small") << 200ull << 16ull;
        QTest::newRow("kilobyte") << 1024ull << 32ull;
        QTest::newRow("below large") << qulonglong(ColumnMemory::largeBlockBytes - 8) << 32ull;
        QTest::newRow("large") << qulonglong(ColumnMemory::largeBlockBytes)
                               << qulonglong(ColumnMemory::largeBlockBytes);
        QTest::newRow("80 MB") << 80000000ull << qulonglong(ColumnMemory::largeBlockBytes);
    }

    void alignments()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(qulonglong, alignment);
        void *block = ColumnMemory::acquire(bytes);
        QVERIFY(block);
        QVERIFY(alignedTo(block, alignment));
        std::memset(block, 0x5a, bytes);
        ColumnMemory::release(block);
        ColumnMemory::release(nullptr);
    }

    // Armadillo's columns come from ColumnMemory: a large one is aligned and advised for huge pages.
    void columnsUseIt()
    {
        arma::vec large(1000000, arma::fill::ones);
        QVERIFY(alignedTo(large.memptr(), ColumnMemory::largeBlockBytes));
        QCOMPARE(arma::accu(large), 1e6);
        if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
            QSKIP("no transparent huge pages on this system");
        const QByteArray flags = mappingFlags(large.memptr());
        QVERIFY2(flags.split(' ').contains("hg"), flags.constData());

        arma::vec copy = large * 2.0;
        QVERIFY(alignedTo(copy.memptr(), ColumnMemory::largeBlockBytes));
        QCOMPARE(copy(999999), 2.0);
    }

    void exhaustionIsNull() { QCOMPARE(ColumnMemory::acquire(std::size_t(-1) / 2), nullptr); }
};

MIRELO_TEST(TestColumnMemory)
#include "tst_columnmemory.moc"
