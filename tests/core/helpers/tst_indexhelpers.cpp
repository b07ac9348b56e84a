/*
 * Checks two helpers against tables of cases: setdiff on sorted index columns and
 * tidyValueAsString on a value with its uncertainty. Each _data method fills the rows, and Qt Test
 * then runs the method of the same name once per row, which fetches its inputs by column name. The
 * text helper is also compared with what a Result of one point prints.
 */
#include "helpers/indexhelpers.h"
#include "results/result.h"
#include "testregistry.h"

#include <QtTest>

using namespace MireloHelpers;

using Indices = arma::Col<arma::uword>;
// Lets QVariant hold the type, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(Indices)

class IndexHelpersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setdiffOfSortedIndices_data();
    void setdiffOfSortedIndices();
    void tidyValueMatchesOnePointResult_data();
    void tidyValueMatchesOnePointResult();
};

void IndexHelpersTest::setdiffOfSortedIndices_data()
{
    QTest::addColumn<Indices>("a");
    QTest::addColumn<Indices>("b");
    QTest::addColumn<Indices>("difference");
    // 2^31 is the first value a signed 32-bit integer cannot hold. Cut to 32 bits, 5 * big would
    // turn into big itself, so such a loss shows in the result.
    const arma::uword big = arma::uword(1) << 31;
    QTest::newRow("plain") << Indices{1, 3, 5, 7} << Indices{3, 4, 7} << Indices{1, 5};
    QTest::newRow("empty a") << Indices() << Indices{3, 4} << Indices();
    QTest::newRow("empty b") << Indices{2, 9} << Indices() << Indices{2, 9};
    // Each entry of b cancels one equal entry of a: one of the three 2s goes, and the second 6 in
    // b has nothing left to cancel.
    QTest::newRow("repeats") << Indices{1, 2, 2, 2, 6} << Indices{2, 6, 6} << Indices{1, 2, 2};
    QTest::newRow("all removed") << Indices{4, 5} << Indices{1, 4, 5, 8} << Indices();
    QTest::newRow("at and above 2^31") << Indices{5, big, big + 7, 5 * big} << Indices{big + 7, 1ull << 40}
                                       << Indices{5, big, 5 * big};
}

void IndexHelpersTest::setdiffOfSortedIndices()
{
    QFETCH(Indices, a);
    QFETCH(Indices, b);
    QFETCH(Indices, difference);
    // Copies taken before the call, to show that setdiff leaves its arguments unchanged.
    const Indices aBefore = a;
    const Indices bBefore = b;
    const Indices result = setdiff(a, b);
    // Lengths first: comparing columns of different length element by element is an error in
    // Armadillo.
    QCOMPARE(result.n_elem, difference.n_elem);
    QVERIFY(arma::all(result == difference));
    QVERIFY(arma::all(a == aBefore) && arma::all(b == bBefore));
}

void IndexHelpersTest::tidyValueMatchesOnePointResult_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("uncertainty");
    QTest::addColumn<QString>("text");
    // The uncertainty keeps two digits and the value is rounded to the same decimal place: 0.16
    // gives 12.35.
    QTest::newRow("two digits") << 12.3456 << 0.16 << QStringLiteral("12.35 \u00b1 0.16");
    QTest::newRow("whole") << 1234.56 << 20.0 << QStringLiteral("1235 \u00b1 20");
    QTest::newRow("exponent") << 12345.6 << 234.5 << QStringLiteral("1.235E+04 \u00b1 2.3E+02");
    QTest::newRow("small") << 0.0001234 << 0.0000056 << QStringLiteral("1.234E-04 \u00b1 5.6E-06");
    // 250 is rounded to tens, so the value 5 becomes 10 although it is far smaller than its
    // uncertainty.
    QTest::newRow("tens") << 5.0 << 250.0 << QStringLiteral("10 \u00b1 250");
    // Without a usable uncertainty to set the decimals, the value keeps three significant digits;
    // here 42 prints as 4.20E+01.
    QTest::newRow("no uncertainty") << 42.0 << 0.0 << QStringLiteral("4.20E+01 \u00b1 0");
    QTest::newRow("NaN uncertainty") << 3.14159 << qQNaN() << QStringLiteral("3.14 \u00b1 -");
    QTest::newRow("infinite uncertainty") << 2.5 << qInf() << QStringLiteral("2.5 \u00b1 inf");
    QTest::newRow("NaN value") << qQNaN() << 1.0 << QStringLiteral("nan \u00b1 1");
}

void IndexHelpersTest::tidyValueMatchesOnePointResult()
{
    QFETCH(double, value);
    QFETCH(double, uncertainty);
    QFETCH(QString, text);
    Result onePoint(value, uncertainty);
    onePoint.setMeasurementCounts(1, 0, 1);
    // The first check ties the helper to Result, the second to fixed text, so a change made to
    // both at once still fails.
    QCOMPARE(tidyValueAsString(value, uncertainty), onePoint.tidyResultString(Result::Basic));
    QCOMPARE(tidyValueAsString(value, uncertainty), text);
}

MIRELO_TEST(IndexHelpersTest)
#include "tst_indexhelpers.moc"
