/*
 * Turns a list of tables into one xlsx workbook through libxlsxwriter, one worksheet per table.
 * All sizes are checked first, the workbook is then built in a temporary file, and its bytes are
 * finally copied to the target. A failure in any of these stages puts its reason in m_error and
 * returns false. Nothing clears m_error, so it has a meaning only after a false result.
 */
#include "workbookwriter.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cmath>

namespace {

constexpr int maxRows = 1048576;
constexpr int maxColumns = 16384;

bool isNumber(const QVariant &cell)
{
    switch (int(cell.type())) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Null cells are left out and still count as success. Only text in row 0 gets the bold format;
// numbers and booleans there stay plain.
lxw_error writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QVariant &cell, lxw_format *bold)
{
    if (cell.isNull())
        return LXW_NO_ERROR;
    // isNumber() does not list Bool, so without this branch a boolean would be written as the text
    // "true" or "false".
    if (cell.type() == QVariant::Bool)
        return worksheet_write_boolean(sheet, row, column, cell.toBool() ? 1 : 0, nullptr);
    if (isNumber(cell)) {
        const double value = cell.toDouble();
        return std::isfinite(value) ? worksheet_write_number(sheet, row, column, value, nullptr) : LXW_NO_ERROR;
    }
    const QString text = cell.toString();
    if (text.isEmpty())
        return LXW_NO_ERROR;
    const QByteArray bytes = text.toUtf8();
    return worksheet_write_string(sheet, row, column, bytes.constData(), row == 0 ? bold : nullptr);
}

} // namespace

WorkbookWriter::WorkbookWriter(const QString &fileName) : m_fileName(fileName) {}

QString WorkbookWriter::sheetName(const QString &title, const QStringList &taken)
{
    QString name = title;
    for (const QChar c : QStringLiteral("[]:*?/\\"))
        name.replace(c, QLatin1Char('_'));
    if (name.startsWith(QLatin1Char('\'')))
        name[0] = QLatin1Char('_');
    if (name.isEmpty())
        name = QStringLiteral("Sheet");
    // The cut comes before the check of the last character, because it can bring an apostrophe to
    // the end.
    name = name.left(31);
    if (name.endsWith(QLatin1Char('\'')))
        name[name.size() - 1] = QLatin1Char('_');
    QString unique = name;
    // Names that differ only in case clash in a workbook. The suffix is put on the base name each
    // time, so numbers do not pile up: a taken 31-character name keeps 29 characters plus " 2",
    // again 31.
    for (int n = 2; taken.contains(unique, Qt::CaseInsensitive); ++n) {
        const QString suffix = QStringLiteral(" %1").arg(n);
        unique = name.left(31 - suffix.size()) + suffix;
    }
    return unique;
}

bool WorkbookWriter::write(const QList<ExportTable> &tables)
{
    for (const ExportTable &table : tables) {
        const int columns = table.rows.isEmpty() ? 0 : table.rows.first().size();
        if (table.rows.size() > maxRows || columns > maxColumns) {
            m_error = QStringLiteral("The table %1 has %2 rows and %3 columns; a worksheet holds at most %4 x %5")
                          .arg(table.title)
                          .arg(table.rows.size())
                          .arg(columns)
                          .arg(maxRows)
                          .arg(maxColumns);
            return false;
        }
    }

    // Built in a temporary file, then copied over the target through a save file.
    QTemporaryFile built(QDir::tempPath() + QStringLiteral("/mirelo-export-XXXXXX.xlsx"));
    if (!built.open()) {
        m_error = QStringLiteral("Could not create a temporary workbook: %1").arg(built.errorString());
        return false;
    }
    // Only the reserved path is needed, since the library opens the file itself. The file is
    // deleted when `built` goes out of scope, so `built` must outlive the copy below.
    built.close();
    const QByteArray builtPath = QFile::encodeName(built.fileName());
    lxw_workbook *workbook = workbook_new(builtPath.constData());
    if (!workbook) {
        m_error = QStringLiteral("Could not create the workbook");
        return false;
    }
    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);

    lxw_error error = LXW_NO_ERROR;
    QStringList taken;
    for (const ExportTable &table : tables) {
        const QString name = sheetName(table.title, taken);
        taken << name;
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, name.toUtf8().constData());
        if (!sheet) {
            error = LXW_ERROR_MEMORY_MALLOC_FAILED;
            break;
        }
        for (int i = 0; error == LXW_NO_ERROR && i < table.rows.size(); ++i) {
            const QVector<QVariant> &row = table.rows.at(i);
            for (int j = 0; error == LXW_NO_ERROR && j < row.size(); ++j)
                error = writeCell(sheet, lxw_row_t(i), lxw_col_t(j), row.at(j), bold);
        }
        // The split below row 1 keeps the first row in view while the rest scrolls.
        if (error == LXW_NO_ERROR && !table.rows.isEmpty())
            worksheet_freeze_panes(sheet, 1, 0);
    }
    // Closing writes the file and frees the workbook with its sheets and formats, so it must also
    // run after a failed cell. The earlier error is the one reported.
    const lxw_error closeError = workbook_close(workbook);
    if (error != LXW_NO_ERROR || closeError != LXW_NO_ERROR) {
        m_error = QStringLiteral("Could not build the workbook: %1")
                      .arg(QString::fromUtf8(lxw_strerror(error != LXW_NO_ERROR ? error : closeError)));
        return false;
    }

    QFile source(built.fileName());
    QSaveFile target(m_fileName);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("Could not open %1: %2").arg(m_fileName, target.errorString());
        return false;
    }
    const QByteArray bytes = source.readAll();
    // QSaveFile replaces the target only in commit(); returning before that discards the new
    // bytes.
    if (target.write(bytes) != bytes.size() || !target.commit()) {
        m_error = QStringLiteral("Could not save %1: %2").arg(m_fileName, target.errorString());
        return false;
    }
    return true;
}
