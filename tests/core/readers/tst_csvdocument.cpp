/*
 * Checks the table readers: number parsing and text splitting in CsvDocument, and sheet access in
 * XlsxDocument. CSV tables are built from text in memory, so each expected cell can be traced to
 * the string beside it, while the workbook test reads files from the test data folder. Bad CSV
 * input is reported by exceptions, and a workbook without a usable worksheet by a null pointer.
 */
#include "tabular/csvdocument.h"
#include "tabular/xlsxdocument.h"
#include "testpaths.h"
#include "testregistry.h"

#include <QtTest>

#include <limits>
#include <stdexcept>

class TestCsvDocument : public QObject
{
    Q_OBJECT

private slots:
    void toDouble_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "12.5" << 12.5;
        QTest::newRow("leading white space") << " \t12.5" << 12.5;
        // Parsing stops at the first character that cannot continue the number and ignores the
        // rest, so a unit after the value does no harm.
        QTest::newRow("longest prefix") << "12.5ppm" << 12.5;
        QTest::newRow("plus sign") << "+3" << 3.0;
        QTest::newRow("minus sign") << "-3e2" << -300.0;
        QTest::newRow("trailing space") << "7 " << 7.0;
    }

    void toDouble()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(CsvDocument::toDouble(text), value);
    }

    void toDoubleErrors()
    {
        // None of these has a number at its start, not even after white space or a sign. In ppm12
        // the digits come too late.
        for (const char *text : {"", "abc", "  ", "+-3", "ppm12"}) {
            QVERIFY_EXCEPTION_THROWN(CsvDocument::toDouble(text), std::invalid_argument);
        }
        // These are well formed but beyond the range of a double, about 1.8e308, so the exception
        // type differs from that for malformed text.
        for (const char *text : {"1e999", "-1e999"}) {
            QVERIFY_EXCEPTION_THROWN(CsvDocument::toDouble(text), std::out_of_range);
        }
    }

    void options()
    {
        CsvDocument::Options o;
        o.separator = ';';
        o.trim = true;
        o.skipEmptyLines = true;
        o.commentPrefix = '#';
        // The first line gives the labels a and b. The comment and the empty line are dropped,
        // leaving two rows. In the first, quotes protect the separator in 2;3, and in the second
        // each doubled quote becomes a single one.
        const CsvDocument doc = CsvDocument::fromData("a; b\n# note;x\n\n 1 ;\"2;3\"\n4;\"say \"\"hi\"\"\"", o);
        // The inner parentheses stop the preprocessor from splitting the list at its commas.
        QCOMPARE(doc.columnNames(), (QStringList{"a", "b"}));
        QCOMPARE(doc.rowCount(), 2);
        QCOMPARE(doc.row(0), (QStringList{"1", "2;3"}));
        QCOMPARE(doc.cell(1, 1), QString("say \"hi\""));

        // Defaults: nothing trimmed, empty lines are rows of one empty cell.
        const CsvDocument plain = CsvDocument::fromData("a,b\n 1 ,2\n\n");
        QCOMPARE(plain.row(0), (QStringList{" 1 ", "2"}));
        // The final line break does not begin another row, so the count is 2 and not 3.
        QCOMPARE(plain.rowCount(), 2);
        QCOMPARE(plain.row(1), QStringList{""});
        QVERIFY(!plain.hasCell(1, 1));
        // Row 1 has a single cell, so column 1 cannot be read as a whole, although row 0 has a
        // value there.
        QVERIFY_EXCEPTION_THROWN(plain.columnText(1), std::out_of_range);
        QVERIFY_EXCEPTION_THROWN(plain.row(5), std::out_of_range);

        CsvDocument::Options noLabels;
        noLabels.hasLabelRow = false;
        // With no label row the first line is data too, so column 1 is 2 and 4.
        QCOMPARE(CsvDocument::fromData("1,2\n3,4", noLabels).columnDouble(1), (std::vector<double>{2, 4}));
        QVERIFY_EXCEPTION_THROWN(CsvDocument("/nonexistent/table.csv"), std::runtime_error);
    }

    void workbookRanges()
    {
        const XlsxDocument shared(testPath(MIRELO_TEST_DATA "/shared-strings.xlsx"));
        QVERIFY(shared.currentWorksheet());
        const XlsxWorksheet::Range r = shared.currentWorksheet()->dimension();
        // Rows and columns count from 1 and the last ones are included: this sheet covers five
        // rows and three columns, and read(5, 3) is its last cell.
        QCOMPARE((QList<int>{r.firstRow, r.lastRow, r.firstColumn, r.lastColumn}), (QList<int>{1, 5, 1, 3}));
        QCOMPARE(shared.currentWorksheet()->read(5, 3), QVariant(true));
        QCOMPARE(shared.currentWorksheet()->read(4, 2), QVariant(QString("3.25")));
        QVERIFY(!shared.currentWorksheet()->read(3, 1).isValid());

        const XlsxDocument inlined(testPath(MIRELO_TEST_DATA "/inline-strings.xlsx"));
        QCOMPARE(inlined.currentWorksheet()->name(), QString("Values"));
        QCOMPARE(inlined.currentWorksheet()->dimension().columnCount(), 4);
        QCOMPARE(inlined.currentWorksheet()->read(4, 3), QVariant(QString("x")));

        // Neither constructor throws, so callers have to test currentWorksheet for null before
        // using it.
        QVERIFY(!XlsxDocument(testPath(MIRELO_TEST_DATA "/chart-sheet.xlsx")).currentWorksheet());
        QVERIFY(!XlsxDocument(testPath(MIRELO_TEST_DATA "/nothing.xlsx")).currentWorksheet());
    }
};

MIRELO_TEST(TestCsvDocument)

#include "tst_csvdocument.moc"
