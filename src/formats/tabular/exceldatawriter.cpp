/*
 * Writes the grid in m_data to an xlsx file with a single worksheet through libxlsxwriter. write()
 * checks the size, streams the cells row by row into a temporary workbook, closes it and then
 * copies it to the target in chunks. Failures are reported through qDebug() and a false result; no
 * error text is kept for the caller.
 */
#include "tabular/exceldatawriter.h"

#include "tabular/tabularfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cmath>

namespace {

constexpr int maxRows = 1048576;
constexpr int maxColumns = 16384;
// Above this many cells the sheet part may pass 4 GiB, which needs ZIP64.
constexpr qint64 zip64Cells = 50000000;

QString validSheetName(const QString &name)
{
    // Working on whole code points keeps the cut to 31 from splitting a surrogate pair.
    QVector<uint> characters = name.toUcs4();
    const QString refused = QStringLiteral("[]:*?/\\");
    for (uint &c : characters) {
        // The range test comes first because ushort drops the high bits: U+1002A would turn into
        // 0x2A, the character "*", and be replaced by mistake.
        if (c < 0x10000 && refused.contains(QChar(ushort(c))))
            c = '_';
    }
    // The cut goes before the apostrophe check, since it can leave a new last character.
    if (characters.size() > 31)
        characters.resize(31);
    if (!characters.isEmpty() && characters.first() == '\'')
        characters.first() = '_';
    if (!characters.isEmpty() && characters.last() == '\'')
        characters.last() = '_';
    if (characters.isEmpty())
        return QStringLiteral("Sheet1");
    return QString::fromUcs4(characters.constData(), characters.size());
}

bool isNumber(const QVariant &cell)
{
    // The cast to int is needed because ids such as QMetaType::Short are not enumerators of
    // QVariant::Type.
    switch (int(cell.type())) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

lxw_error writeText(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QString &text, lxw_format *blank)
{
    // Workbooks hold no empty string cell: an empty text is a formatted blank cell.
    if (text.isEmpty())
        return worksheet_write_blank(sheet, row, column, blank);
    const QByteArray bytes = text.toUtf8();
    return worksheet_write_string(sheet, row, column, bytes.constData(), nullptr);
}

// A null cell is not written at all, while NaN and empty text leave a formatted blank cell.
// Infinities become the texts "inf" and "-inf", since a worksheet number cannot hold them.
lxw_error writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QVariant &cell, lxw_format *blank)
{
    if (cell.isNull())
        return LXW_NO_ERROR;
    if (cell.type() == QVariant::Bool)
        return worksheet_write_boolean(sheet, row, column, cell.toBool() ? 1 : 0, nullptr);
    if (isNumber(cell)) {
        // Integers pass through double, so those beyond 2^53 can lose their last digits:
        // 9007199254740993 is stored as 9007199254740992.
        const double value = cell.toDouble();
        if (std::isnan(value))
            return writeText(sheet, row, column, QString(), blank);
        if (std::isinf(value))
            return writeText(sheet, row, column, value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"), blank);
        return worksheet_write_number(sheet, row, column, value, nullptr);
    }
    return writeText(sheet, row, column, cell.toString(), blank);
}

} // namespace

ExcelDataWriter::ExcelDataWriter(const QString &fileName, const QString &sheetName)
    : DataWriter(fileName), m_sheetName(sheetName)
{
}

ExcelDataWriter::~ExcelDataWriter() = default;

bool ExcelDataWriter::write()
{
    const int rows = m_data.size();
    // The first row gives the width for the limits and the ZIP64 choice. An empty grid passes with
    // 0 x 0 and produces a workbook with an empty sheet.
    const int columns = rows > 0 ? m_data.first().size() : 0;
    if (rows > maxRows || columns > maxColumns) {
        qDebug() << Q_FUNC_INFO << "A worksheet holds at most" << maxRows << "rows and" << maxColumns << "columns, not"
                 << rows << "x" << columns;
        return false;
    }

    // The workbook is built in a temporary file first and copied to its place only when complete.
    QTemporaryFile built(QDir::tempPath() + QStringLiteral("/mirelo-workbook-XXXXXX.xlsx"));
    if (!built.open()) {
        qDebug() << Q_FUNC_INFO << "Could not create a temporary workbook:" << built.errorString();
        return false;
    }
    // The library reopens the file by its path. `built` still owns the file and deletes it at the
    // end of write(), so the copy has to happen before that.
    built.close();
    const QByteArray builtPath = QFile::encodeName(built.fileName());

    lxw_workbook_options options = {};
    // In this mode a row is flushed once a later row starts, which keeps memory use low for large
    // grids. Cells must therefore be written in row order, as the loops below do.
    options.constant_memory = LXW_TRUE;
    // The product is 64-bit because the largest grid has 2^34 cells. A grid of 1000000 x 60 turns
    // ZIP64 on, while 1000000 x 50 is exactly the threshold and leaves it off.
    options.use_zip64 = qint64(rows) * columns > zip64Cells ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *workbook = workbook_new_opt(builtPath.constData(), &options);
    if (!workbook) {
        qDebug() << Q_FUNC_INFO << "Could not create the workbook" << m_fileName;
        return false;
    }

    const QByteArray sheetName = validSheetName(m_sheetName).toUtf8();
    // A refused name leaves `sheet` null, which skips the cell loop but still reaches
    // workbook_close().
    lxw_error error = workbook_validate_sheet_name(workbook, sheetName.constData());
    lxw_worksheet *sheet = nullptr;
    if (error == LXW_NO_ERROR) {
        sheet = workbook_add_worksheet(workbook, sheetName.constData());
        if (!sheet)
            error = LXW_ERROR_MEMORY_MALLOC_FAILED;
    }
    // The format sets no property, but it has to exist: libxlsxwriter ignores a blank cell that is
    // written without a format.
    lxw_format *blank = workbook_add_format(workbook);
    for (int i = 0; sheet && error == LXW_NO_ERROR && i < rows; ++i) {
        const QVector<QVariant> &line = m_data.at(i);
        for (int j = 0; error == LXW_NO_ERROR && j < line.size(); ++j)
            error = writeCell(sheet, lxw_row_t(i), lxw_col_t(j), line.at(j), blank);
    }
    // Closing completes the file and frees the workbook, so it runs on the error path too. An
    // earlier error takes precedence over one from closing.
    const lxw_error closeError = workbook_close(workbook);
    if (error != LXW_NO_ERROR || closeError != LXW_NO_ERROR) {
        qDebug() << Q_FUNC_INFO << "Could not write the workbook" << m_fileName << ":"
                 << lxw_strerror(error != LXW_NO_ERROR ? error : closeError);
        return false;
    }

    QFile source(built.fileName());
    TabularFile target(m_fileName);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
        qDebug() << Q_FUNC_INFO << "Could not save the workbook" << m_fileName << ":" << target.errorString();
        return false;
    }
    QByteArray chunk;
    // Chunks of 1 MiB avoid holding the whole workbook in memory. An empty chunk means either the
    // end or a read error, which is why source.error() is checked after the loop.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.device()->write(chunk) != chunk.size()) {
            qDebug() << Q_FUNC_INFO << "Could not save the workbook" << m_fileName << ":" << target.errorString();
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError || !target.commit()) {
        qDebug() << Q_FUNC_INFO << "Could not save the workbook" << m_fileName << ":" << target.errorString();
        return false;
    }
    return true;
}
