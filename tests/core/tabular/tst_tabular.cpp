/*
 * Checks the writers that save a grid of cells as delimited text or as a workbook. A test places
 * values with setData at a row and column counted from 0, calls write, and then compares the bytes
 * on disk or the cells that readWorkbook returns. A writer keeps its cells after write, so the
 * same object can be written again or extended first. Failures to write show as a false return
 * together with a debug message, whereas an impossible position throws as soon as it is placed.
 */
#include "tabular/delimiteddatawriter.h"
#include "tabular/exceldatawriter.h"
#include "testregistry.h"
#include "workbookreader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <limits>

namespace {

// An unreadable file gives a marker instead of empty bytes, so a file that was never written
// cannot pass for one that is rightly empty.
QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

class TabularWritersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placementGivesTheGrid();
    void writingTwiceGivesTheSameBytes();
    void delimitedQuotesOnlyFieldsThatNeedIt();
    void delimitedSpecialValues();
    void workbookCellsReadBack();
    void workbookSheetNamesAreMended();
    void failedWritesReturnFalse();
    void workbookRefusesOversizedGrids();

private:
    // The folder is deleted with its contents when the test object goes. Tests share it, so each
    // picks its own file names.
    QTemporaryDir m_dir;
};

// Runs every placement on a new writer and compares the complete output. The grid reaches from (0,
// 0) to the furthest cell placed, and cells without a value become empty fields.
void TabularWritersTest::placementGivesTheGrid()
{
    struct Case
    {
        const char *name;
        // Takes the base class, so a case can use only the placement calls that do not depend on
        // the delimited format.
        std::function<void(DataWriter &)> place;
        QByteArray expected;
    };
    // Every line has as many fields as the widest row. One value at (2, 4) therefore gives three
    // lines of five fields, each with four commas.
    const QVector<Case> cases = {
        {"2x3 matrix at origin",
         [](DataWriter &w) {
             w.setData(arma::mat{{1, 2, 3}, {4, 5, 6}}, 0, 0);
         },
         "1,2,3\n4,5,6\n"},
        {"single value at (2,4)", [](DataWriter &w) { w.setData(QVariant(7), 2, 4); }, ",,,,\n,,,,\n,,,,7\n"},
        {"two variant rows",
         [](DataWriter &w) {
             w.setData(QVector<QVariant>{1, 2}, 0, 0);
             w.setData(QVector<QVariant>{3, 4}, 1, 0);
         },
         "1,2\n3,4\n"},
        {"narrower row keeps the width",
         [](DataWriter &w) {
             // The first row sets a width of three, so the second, with two values, ends in an
             // empty field: "4,5,".
             w.setData(QVector<QVariant>{1, 2, 3}, 0, 0);
             w.setData(QVector<QVariant>{4, 5}, 1, 0);
         },
         "1,2,3\n4,5,\n"},
        {"column vector goes down",
         [](DataWriter &w) {
             // The two elements land at (1, 1) and (2, 1). Row 0 and column 0 hold nothing but
             // still count, which gives the lone comma of the first line.
             w.setData(arma::vec{1.5, 2.5}, 1, 1);
         },
         ",\n,1.5\n,2.5\n"},
        {"row vector goes across",
         [](DataWriter &w) {
             w.setData(arma::rowvec{1, 2}, 0, 1);
         },
         ",1,2\n"},
        {"float matrix",
         [](DataWriter &w) {
             w.setData(arma::fmat{{0.25f, 2.5f}}, 0, 0);
         },
         "0.25,2.5\n"},
        {"nested rows of unequal length",
         [](DataWriter &w) {
             // The width comes from the longest row and not from the first, so the row with one
             // value is padded to "1,,".
             w.setData(QVector<QVector<QVariant>>{{1}, {2, 3, 4}}, 0, 0);
         },
         "1,,\n2,3,4\n"},
        {"nested block with empty first row places nothing",
         [](DataWriter &w) {
             // An empty first row drops the whole block, including the 1 and 2 of the second row.
             w.setData(QVector<QVector<QVariant>>{{}, {1, 2}}, 0, 0);
         },
         ""},
        {"empty vector and matrix place nothing",
         [](DataWriter &w) {
             // The offset of an empty placement must not enlarge the grid, or lines of bare commas
             // would appear. The matrix has four columns but no rows, so it counts as empty too.
             w.setData(arma::vec(), 3, 3);
             w.setData(arma::mat(0, 4), 3, 3);
             w.setData(QVector<QVariant>(), 3, 3);
         },
         ""},
        {"later placement overwrites only its cells",
         [](DataWriter &w) {
             w.setData(arma::mat(2, 2, arma::fill::ones), 0, 0);
             w.setData(QVariant(QStringLiteral("x")), 1, 0);
         },
         "1,1\nx,1\n"},
        {"null cells are empty fields",
         [](DataWriter &w) {
             // A null value leaves its field empty but keeps its column, so the 1 stays in the
             // second field.
             w.setData(QVector<QVariant>{QVariant(), 1}, 0, 0);
         },
         ",1\n"},
    };
    for (const Case &c : cases) {
        // All cases write to the same file, so each write also has to replace the longer or
        // shorter content of the one before.
        const QString fileName = m_dir.filePath(QStringLiteral("grid.csv"));
        DelimitedDataWriter writer(QLatin1Char(','), fileName);
        c.place(writer);
        QVERIFY2(writer.write(), c.name);
        QVERIFY2(readAll(fileName) == c.expected, c.name);
    }

    DelimitedDataWriter writer(QLatin1Char(','), m_dir.filePath(QStringLiteral("negative.csv")));
    QVERIFY_EXCEPTION_THROWN(writer.setData(QVariant(1), -1, 0), std::out_of_range);
    // Three elements from row max - 1 would occupy max - 1, max and max + 1. The last does not fit
    // an int, so the placement is refused although its start is valid.
    QVERIFY_EXCEPTION_THROWN(writer.setData(arma::vec(3), std::numeric_limits<int>::max() - 1, 0), std::out_of_range);
}

// Writing must not use up or change the placed cells, so a second write of the same object has to
// give the same result.
void TabularWritersTest::writingTwiceGivesTheSameBytes()
{
    const QString fileName = m_dir.filePath(QStringLiteral("twice.tsv"));
    DelimitedDataWriter writer(QLatin1Char('\t'), fileName);
    writer.setData(arma::mat{{1, kNaN}, {kInf, 4}}, 0, 0);
    // The matrix fills rows 0 and 1 and the label sits in row 3, so row 2 is a gap that both
    // writes must reproduce.
    writer.setData(QVariant(QStringLiteral("label")), 3, 0);
    QVERIFY(writer.write());
    const QByteArray first = readAll(fileName);
    QVERIFY(writer.write());
    QCOMPARE(readAll(fileName), first);

    const QString workbookName = m_dir.filePath(QStringLiteral("twice.xlsx"));
    ExcelDataWriter workbook(workbookName, QStringLiteral("Data"));
    workbook.setData(arma::mat{{1, kNaN}, {kInf, 4}}, 0, 0);
    QVERIFY(workbook.write());
    // The workbook is compared by its cells, since a zip archive also stores modification times
    // that can differ between two writes.
    const WorkbookContents once = readWorkbook(workbookName);
    QVERIFY(workbook.write());
    const WorkbookContents again = readWorkbook(workbookName);
    QVERIFY(once.ok && again.ok);
    QCOMPARE(again.cells, once.cells);
}

// A field is quoted when it contains the delimiter, a quote, a line feed or a carriage return, and
// a quote inside it is doubled. Other text goes out unchanged, as UTF-8.
void TabularWritersTest::delimitedQuotesOnlyFieldsThatNeedIt()
{
    struct Case
    {
        QChar delimiter;
        QString cell;
        QByteArray field;
    };
    // Quoting depends on the delimiter in use: "tab\there" stays bare between commas but is quoted
    // between tabs, and "a,b" is the reverse.
    const QVector<Case> cases = {
        {QLatin1Char(','), QStringLiteral("a,b"), "\"a,b\""},
        {QLatin1Char(','), QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {QLatin1Char(','), QStringLiteral("two\nlines"), "\"two\nlines\""},
        {QLatin1Char(','), QStringLiteral("carriage\rreturn"), "\"carriage\rreturn\""},
        {QLatin1Char(','), QStringLiteral("plain text; 1.5"), "plain text; 1.5"},
        {QLatin1Char(','), QStringLiteral("tab\there"), "tab\there"},
        {QLatin1Char('\t'), QStringLiteral("tab\there"), "\"tab\there\""},
        {QLatin1Char('\t'), QStringLiteral("a,b"), "a,b"},
        {QLatin1Char(','), QStringLiteral("Zr\u00e9\u00f8n"), "Zr\xc3\xa9\xc3\xb8n"},
    };
    for (const Case &c : cases) {
        const QString fileName = m_dir.filePath(QStringLiteral("quoted.txt"));
        DelimitedDataWriter writer(c.delimiter, fileName);
        // Neighbours on both sides show that the delimiters around the cell are still in place.
        writer.setData(QVector<QVariant>{QStringLiteral("left"), c.cell, QStringLiteral("right")}, 0, 0);
        QVERIFY(writer.write());
        const QByteArray d = QString(c.delimiter).toUtf8();
        QCOMPARE(readAll(fileName), QByteArray("left" + d + c.field + d + "right\n"));
    }
}

void TabularWritersTest::delimitedSpecialValues()
{
    const QString fileName = m_dir.filePath(QStringLiteral("special.csv"));
    DelimitedDataWriter writer(QLatin1Char(','), fileName);
    // The column fills rows 0 to 3 of column 0, and the next two placements fill columns 1 and 2
    // of rows 0 and 1. NaN and null become empty fields and infinities become words, so row 0
    // reads ",,0.25" and row 1 "inf,true,".
    writer.setData(arma::vec{kNaN, kInf, -kInf, 0.1}, 0, 0);
    writer.setData(arma::fmat{{std::numeric_limits<float>::quiet_NaN(), 0.25f}}, 0, 1);
    writer.setData(QVector<QVariant>{true, QVariant()}, 1, 1);
    QVERIFY(writer.write());
    QCOMPARE(readAll(fileName), QByteArray(",,0.25\ninf,true,\n-inf,,\n0.1,,\n"));
}

void TabularWritersTest::workbookCellsReadBack()
{
    const QString fileName = m_dir.filePath(QStringLiteral("cells.xlsx"));
    ExcelDataWriter writer(fileName, QStringLiteral("Map"));
    writer.setData(arma::mat{{1.25, kNaN}, {kInf, -kInf}}, 0, 0);
    // A float matrix of one cell. Since 0.5 is exact in binary, widening it to double allows an
    // exact comparison below.
    writer.setData(arma::fmat(arma::frowvec{0.5f}), 2, 0);
    writer.setData(QVector<QVariant>{true, QStringLiteral("Zircon \u00e9"), QVariant(), 42}, 3, 0);
    // The date is expected back as ISO text, not as a serial day number.
    writer.setData(QVariant(QDate(2026, 1, 2)), 4, 1);
    QVERIFY(writer.write());

    const WorkbookContents contents = readWorkbook(fileName);
    QVERIFY(contents.ok);
    QCOMPARE(contents.sheetNames, QStringList{QStringLiteral("Map")});
    // A missing cell yields an invalid variant here, so whether a cell was written at all has to
    // be asked with contains.
    const auto cell = [&](int row, int column) { return contents.cells.value({row, column}); };
    QCOMPARE(cell(0, 0).type(), QVariant::Double);
    QCOMPARE(cell(0, 0).toDouble(), 1.25);
    // NaN writes a cell without a value, which reads back as empty text. This differs from the
    // null variant at (3, 2), which writes no cell.
    QVERIFY(contents.cells.contains({0, 1}));
    QCOMPARE(cell(0, 1), QVariant(QStringLiteral("")));
    QCOMPARE(cell(1, 0), QVariant(QStringLiteral("inf")));
    QCOMPARE(cell(1, 1), QVariant(QStringLiteral("-inf")));
    QCOMPARE(cell(2, 0).type(), QVariant::Double);
    QCOMPARE(cell(2, 0).toDouble(), 0.5);
    QCOMPARE(cell(3, 0), QVariant(true));
    QCOMPARE(cell(3, 1), QVariant(QStringLiteral("Zircon \u00e9")));
    QVERIFY(!contents.cells.contains({3, 2}));
    QCOMPARE(cell(3, 3).toDouble(), 42.0);
    QCOMPARE(cell(4, 1), QVariant(QStringLiteral("2026-01-02")));
    // Cells that no placement reached are not written.
    QVERIFY(!contents.cells.contains({4, 0}));
    QVERIFY(!contents.cells.contains({2, 1}));
}

// Workbook sheet names may not exceed 31 characters or contain certain characters, so the writer
// is expected to mend a name rather than fail.
void TabularWritersTest::workbookSheetNamesAreMended()
{
    struct Case
    {
        QString given;
        QString written;
    };
    const QVector<Case> cases = {
        {QStringLiteral("Pb206/U238 [ratio]: 2*3? back\\slash okay"),
         QStringLiteral("Pb206_U238 _ratio__ 2_3_ back_s")},
        {QStringLiteral(""), QStringLiteral("Sheet1")},
        {QStringLiteral("'quoted'"), QStringLiteral("_quoted_")},
        {QStringLiteral("Zircon 91500"), QStringLiteral("Zircon 91500")},
    };
    // Guards the first case itself: if its name were shortened to 31 characters or fewer, the cut
    // would no longer be tested.
    QCOMPARE(cases.first().given.size(), 40);
    for (const Case &c : cases) {
        const QString fileName = m_dir.filePath(QStringLiteral("names.xlsx"));
        ExcelDataWriter writer(fileName, c.given);
        writer.setData(QVariant(1), 0, 0);
        QVERIFY2(writer.write(), qPrintable(c.given));
        QCOMPARE(readWorkbook(fileName).sheetNames, QStringList{c.written});
    }
}

void TabularWritersTest::failedWritesReturnFalse()
{
    // The folder "missing" is never created, so neither writer can create a file in it.
    const QString missingFolder = m_dir.filePath(QStringLiteral("missing/out"));
    DelimitedDataWriter delimited(QLatin1Char(','), missingFolder + QStringLiteral(".csv"));
    delimited.setData(QVariant(1), 0, 0);
    // Has to come before the call that logs. It also acts as a check, because the test fails if no
    // matching message arrives.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Failed to open file\\. Abort!$")));
    QVERIFY(!delimited.write());

    ExcelDataWriter missing(missingFolder + QStringLiteral(".xlsx"), QStringLiteral("S"));
    missing.setData(QVariant(1), 0, 0);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Could not save the workbook")));
    QVERIFY(!missing.write());

    // A folder in place of the workbook cannot be written.
    ExcelDataWriter onFolder(m_dir.path(), QStringLiteral("S"));
    onFolder.setData(QVariant(1), 0, 0);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Could not save the workbook")));
    QVERIFY(!onFolder.write());

    // A cell the workbook cannot hold fails the write and keeps the earlier file.
    const QString kept = m_dir.filePath(QStringLiteral("kept.xlsx"));
    {
        // The inner scope closes the file, so its content is on disk before the writer is pointed
        // at the same path.
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    ExcelDataWriter tooLong(kept, QStringLiteral("S"));
    // A workbook cell holds at most 32767 characters, so 40000 cannot be stored.
    tooLong.setData(QVariant(QString(40000, QLatin1Char('x'))), 0, 0);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Could not write the workbook")));
    QVERIFY(!tooLong.write());
    QCOMPARE(readAll(kept), QByteArray("earlier"));

    // On Linux this device accepts being opened but fails each write as if the disk were full.
    // QSKIP leaves the function, so checks that need no such device have to stand above it.
    const QString full = QStringLiteral("/dev/full");
    if (!QFileInfo::exists(full))
        QSKIP("no always-full device here");
    DelimitedDataWriter toFull(QLatin1Char(','), full);
    // Each row takes 200 digits, 199 commas and a line feed, so the output is 80000 bytes. The
    // error may show while rows are written or only when the file is finished, and the message
    // pattern accepts both.
    toFull.setData(arma::mat(200, 200, arma::fill::ones), 0, 0);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Failed to (write|save)")));
    QVERIFY(!toFull.write());
    ExcelDataWriter workbookToFull(full, QStringLiteral("S"));
    workbookToFull.setData(QVariant(1), 0, 0);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Could not save the workbook")));
    QVERIFY(!workbookToFull.write());
    // The device itself is still there.
    QVERIFY(QFileInfo(full).exists() && !QFileInfo(full).isFile());
}

// A worksheet has 16384 columns and 1048576 rows, so the last valid indices from 0 are 16383 and
// 1048575.
void TabularWritersTest::workbookRefusesOversizedGrids()
{
    const QString fileName = m_dir.filePath(QStringLiteral("big.xlsx"));
    ExcelDataWriter wide(fileName, QStringLiteral("S"));
    wide.setData(QVariant(1), 0, 16383);
    QVERIFY(wide.write());
    QCOMPARE(readWorkbook(fileName).cells.value({0, 16383}).toDouble(), 1.0);
    // The writer still holds the cell of the first write. One more column makes the grid 16385
    // wide, and the write that just succeeded must now be refused.
    wide.setData(QVariant(1), 0, 16384);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("at most")));
    QVERIFY(!wide.write());

    ExcelDataWriter tall(fileName, QStringLiteral("S"));
    // Row index 1048576 would be row number 1048577, one past the limit.
    tall.setData(QVariant(1), 1048576, 0);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("at most")));
    QVERIFY(!tall.write());
}

MIRELO_TEST(TabularWritersTest)
#include "tst_tabular.moc"
