/*
 * Checks the running minimum and maximum of ColumnBounds and the finiteness test allFinite(). The
 * rows fix how the two kinds differ: data bounds pass over NaN and infinities, time bounds pass
 * over NaN alone. Each row is fed in several block sizes, since neither the bounds nor the copy
 * may depend on how a column is cut up.
 */
#include "samenumber.h"
#include "channels/allfinite.h"
#include "helpers/notanumber.h"
#include "channels/columnbounds.h"
#include "testregistry.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A column long enough for the wide loops and a tail: `values` placed among ordinary numbers.
std::vector<double> spread(const std::vector<double> &values, std::size_t length = 37)
{
    // The filler runs from 10 to 14. With 37 elements the values land at 3, 14, 25, 36, 10 and so
    // on; 11 and 37 share no factor, so up to 37 values never overwrite each other. With one
    // element the value replaces it.
    std::vector<double> column(length);
    for (std::size_t i = 0; i < length; ++i)
        column[i] = 10.0 + double(i % 5);
    for (std::size_t i = 0; i < values.size(); ++i)
        column[(i * 11 + 3) % length] = values[i];
    return column;
}

} // namespace

class TestColumnBounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bounds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        const int data = ColumnBounds::DataValues, time = ColumnBounds::TimeValues;
        QTest::newRow("data, empty") << data << std::vector<double>{} << kNaN << kNaN;
        QTest::newRow("time, empty") << time << std::vector<double>{} << kNaN << kNaN;
        QTest::newRow("data, one") << data << std::vector<double>{4} << 4.0 << 4.0;
        QTest::newRow("data, only NaN") << data << std::vector<double>(20, kNaN) << kNaN << kNaN;
        // Unlike the empty column, this one leaves the bounds inverted, low above high: NaN was
        // added but moved neither of them.
        QTest::newRow("time, only NaN") << time << std::vector<double>(20, kNaN) << kInf << -kInf;
        QTest::newRow("data, only infinities") << data << std::vector<double>{kInf, -kInf, kNaN, kInf} << kNaN << kNaN;
        QTest::newRow("time, infinities count") << time << spread({kInf, -kInf, kNaN}) << -kInf << kInf;
        QTest::newRow("data, infinities passed over") << data << spread({kInf, -kInf, kNaN, -3, 99}) << -3.0 << 99.0;
        QTest::newRow("data, NaN passed over") << data << spread({kNaN, kNaN, 1e300, -1e300}) << -1e300 << 1e300;
        QTest::newRow("time, extremes in the tail")
            << time << std::vector<double>{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1, 9} << 1.0 << 9.0;
    }

    // One block, blocks of every size and the copying form agree with the expected bounds.
    void bounds()
    {
        QFETCH(int, kind);
        QFETCH(std::vector<double>, values);
        QFETCH(double, low);
        QFETCH(double, high);
        // One more than the size puts the whole column into a single add(). A column of 37 is cut
        // by 16 into 16, 16 and 5. An empty column never reaches add() and must still answer NaN.
        for (std::size_t block : {values.size() + 1, std::size_t(1), std::size_t(3), std::size_t(16)}) {
            ColumnBounds bounds{ColumnBounds::Kind(kind)};
            // No row contains 0.5, so an element that add() failed to copy shows up in the memcmp.
            std::vector<double> copy(values.size(), 0.5);
            for (std::size_t i = 0; i < values.size(); i += block)
                bounds.add(values.data() + i, std::min(block, values.size() - i), copy.data() + i);
            QCOMPARE(bounds.count(), quint64(values.size()));
            QVERIFY2(same(bounds.min(), low) && same(bounds.max(), high), qPrintable(QString::number(block)));
            // memcmp takes no null pointer, not even for no bytes: the empty row has no data.
            QVERIFY(values.empty() || std::memcmp(copy.data(), values.data(), values.size() * sizeof(double)) == 0);
        }
    }

    // The bit test of allFinite against std::isfinite, one odd value at a time among ordinary ones.
    void allFiniteValues_data()
    {
        QTest::addColumn<double>("value");
        const double largest = std::numeric_limits<double>::max();
        const double tiny = std::numeric_limits<double>::denorm_min();
        int row = 0;
        // The running number keeps the row names apart where two values print alike.
        for (const double v : {0.0, -0.0, 1.0, -1.0, largest, -largest, tiny, -tiny, 1e-310, kInf, -kInf, kNaN, -kNaN})
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(row++).arg(v))) << v;
    }

    void allFiniteValues()
    {
        QFETCH(double, value);
        for (const std::size_t length : {std::size_t(1), std::size_t(37)}) {
            // The filler is finite, so the answer hangs on `value` alone.
            const std::vector<double> column = spread({value}, length);
            QCOMPARE(allFinite(column.data(), column.size()), bool(std::isfinite(value)));
        }
        QVERIFY(allFinite(nullptr, 0));
    }

    void largeColumn()
    {
        std::vector<double> column(1000003);
        for (std::size_t i = 0; i < column.size(); ++i)
            column[i] = std::sin(double(i));
        column[777777] = -2.0;
        column[3] = kNaN;
        column[999999] = kInf;
        ColumnBounds bounds(ColumnBounds::DataValues);
        bounds.add(column.data(), column.size());
        QCOMPARE(bounds.min(), -2.0);
        // The range leaves out the NaN at 3, which has no place in an ordering, and the infinity
        // at 999999. The few sines cut off at the ends are smaller than sin(33), about 0.9999,
        // which is inside.
        QCOMPARE(bounds.max(), *std::max_element(column.begin() + 4, column.begin() + 999999));
    }
};

MIRELO_TEST(TestColumnBounds)
#include "tst_columnbounds.moc"
