#include "reduce/batchheap.h"

#include "testregistry.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// The smaps block of the mapping that holds address.
QByteArray mappingOf(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    QByteArray block;
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        bool fromOk = false, toOk = false;
        const std::uintptr_t from = dash > 0 ? line.left(dash).toULongLong(&fromOk, 16) : 0;
        const std::uintptr_t to =
            dash > 0 && space > dash ? line.mid(dash + 1, space - dash - 1).toULongLong(&toOk, 16) : 0;
        if (fromOk && toOk) {
            if (inside)
                return block;
            inside = from <= at && at < to;
        }
        if (inside)
            block += line + '\n';
    }
    return block;
}

} // namespace

class TestBatchHeap : public QObject
{
    Q_OBJECT

private slots:
    // Blocks of a run come from the reserve, advised for huge pages, and freeing them keeps the heap.
    // A sanitizer build's allocator serves every block itself: there is no reserve, blocks still come.
    void reserveServesTheRun()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QVERIFY(!BatchHeap::prepare());
        void *served = std::malloc(std::size_t(16) << 20);
        QVERIFY(served);
        static_cast<char *>(served)[0] = 1;
        std::free(served);
        return;
#endif
        QVERIFY(BatchHeap::prepare());
        const std::size_t mappedBefore = mallinfo2().hblkhd;
        const void *top = sbrk(0);
        void *block = std::malloc(std::size_t(16) << 20);
        QVERIFY(block);
        static_cast<char *>(block)[0] = 1;
        QCOMPARE(mallinfo2().hblkhd, mappedBefore); // not a mapping of its own
        QCOMPARE(sbrk(0), top);                     // the reserve held it
        QFile policy(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        if (!policy.open(QIODevice::ReadOnly) || policy.readAll().contains("[never]"))
            QSKIP("this system has no transparent huge pages");
        const QByteArray mapping = mappingOf(static_cast<char *>(block) + (std::size_t(8) << 20));
        QVERIFY2(
            QRegularExpression(QStringLiteral("THPeligible:\\s+1\\n")).match(QString::fromLatin1(mapping)).hasMatch(),
            mapping.constData());
        std::free(block);
        QCOMPARE(sbrk(0), top); // not trimmed
    }
};

MIRELO_TEST(TestBatchHeap)
#include "tst_batchheap.moc"
