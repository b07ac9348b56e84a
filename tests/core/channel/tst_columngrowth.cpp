#include "channels/columngrowth.h"
#include "testregistry.h"

#include <QtTest>

#include <vector>

namespace {

using Column = arma::vec;

// Armadillo's own insertion, for comparison.
Column inserted(const Column &column, arma::uword row, const Column &values)
{
    Column expected = column;
    expected.insert_rows(row, values);
    return expected;
}

bool equal(const Column &a, const Column &b)
{
    return a.n_elem == b.n_elem && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

class TestColumnGrowth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertsAsArmadilloDoes_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::newRow("into empty") << 0 << 0 << 40;
        QTest::newRow("small stays small") << 3 << 1 << 2;
        QTest::newRow("small to large") << 10 << 10 << 30;
        QTest::newRow("append") << 100 << 100 << 25;
        QTest::newRow("prepend") << 100 << 0 << 25;
        QTest::newRow("middle") << 100 << 37 << 25;
        QTest::newRow("nothing") << 100 << 50 << 0;
    }

    // Every insertion gives Armadillo's result, first into a tight column, then again into the room
    // the first left behind.
    void insertsAsArmadilloDoes()
    {
        QFETCH(int, length);
        QFETCH(int, row);
        QFETCH(int, count);
        Column column = arma::regspace<Column>(1, length);
        const Column values = arma::regspace<Column>(1001, 1000 + count);
        Column expected = inserted(column, arma::uword(row), values);
        ColumnGrowth::insertRows(column, arma::uword(row), values.memptr(), values.n_elem);
        QVERIFY(equal(column, expected));
        expected = inserted(expected, arma::uword(row), values);
        const double *memory = column.memptr();
        const bool roomLeft = ColumnGrowth::capacity(column) >= column.n_elem + values.n_elem;
        ColumnGrowth::insertRows(column, arma::uword(row), values.memptr(), values.n_elem);
        QVERIFY(equal(column, expected));
        if (roomLeft && column.n_elem > arma::arma_config::mat_prealloc)
            QCOMPARE(column.memptr(), memory);
        // A copy holds only the elements.
        const Column copy = column;
        QCOMPARE(ColumnGrowth::capacity(copy), copy.n_elem);
    }

    // Values taken from the column itself, before and after its memory moves.
    void valuesFromTheColumnItself()
    {
        Column column = arma::regspace<Column>(1, 50);
        Column expected = inserted(column, 10, Column(column.memptr() + 40, 10));
        ColumnGrowth::insertRows(column, 10, column.memptr() + 40, 10);
        QVERIFY(equal(column, expected));
        QVERIFY(ColumnGrowth::capacity(column) > column.n_elem + 5);
        expected = inserted(expected, 0, Column(expected.memptr() + 55, 5));
        ColumnGrowth::insertRows(column, 0, column.memptr() + 55, 5);
        QVERIFY(equal(column, expected));
    }

    // Appending block by block moves the column a number of times that grows with the logarithm of its
    // length, not with the number of blocks.
    void appendingMovesRarely()
    {
        Column column;
        Column expected;
        const Column block = arma::regspace<Column>(0, 999);
        int moves = 0;
        for (int k = 0; k < 1000; ++k) {
            const double *before = column.memptr();
            ColumnGrowth::insertRows(column, column.n_elem, block.memptr(), block.n_elem);
            moves += column.memptr() != before ? 1 : 0;
            QCOMPARE(column[column.n_elem - 1], 999.0);
        }
        QCOMPARE(column.n_elem, arma::uword(1000000));
        QVERIFY2(moves <= 20, qPrintable(QString::number(moves)));
        for (arma::uword i = 0; i < column.n_elem; i += 997)
            QCOMPARE(column[i], double(i % 1000));
    }

    void errors()
    {
        Column column = arma::regspace<Column>(1, 30);
        const double value = 5;
        QVERIFY_EXCEPTION_THROWN(ColumnGrowth::insertRows(column, 31, &value, 1), std::out_of_range);
        QCOMPARE(column.n_elem, arma::uword(30));
        // A column on outside memory grows as Armadillo grows it, into memory of its own.
        std::vector<double> outside(30, 2.0);
        Column view(outside.data(), outside.size(), false, false);
        ColumnGrowth::insertRows(view, 30, &value, 1);
        QCOMPARE(view.n_elem, arma::uword(31));
        QCOMPARE(view[30], 5.0);
        QCOMPARE(outside.size(), size_t(30));
    }
};

MIRELO_TEST(TestColumnGrowth)
#include "tst_columngrowth.moc"
