#include "tabular/csvdocument.h"

#include <QFile>

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <system_error>

CsvDocument::CsvDocument(const QString &path) : CsvDocument(path, Options()) {}

CsvDocument::CsvDocument(const QString &path, const Options &options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()).toStdString());
    }
    parse(file.readAll(), options);
}

CsvDocument CsvDocument::fromData(const QByteArray &data)
{
    return fromData(data, Options());
}

CsvDocument CsvDocument::fromData(const QByteArray &data, const Options &options)
{
    CsvDocument document;
    document.parse(data, options);
    return document;
}

void CsvDocument::parse(const QByteArray &data, const Options &options)
{
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }

    QVector<QStringList> lines;
    QStringList cells;
    QString cell;
    bool quoted = false;      // inside a quoted part of the cell
    bool lineHasText = false; // the current line has any character at all
    // The quotes are already gone here, so trimming also strips white space that stood inside
    // them.
    const auto endCell = [&] {
        cells.append(options.trim ? cell.trimmed() : cell);
        cell.clear();
    };
    // The pending cell is closed first, so a blank line becomes a row of one empty cell unless
    // skipEmptyLines drops it.
    const auto endLine = [&] {
        endCell();
        const bool empty = !lineHasText;
        // The prefix is compared with the finished first cell, so with trim on an indented prefix
        // counts as well.
        const bool comment =
            !options.commentPrefix.isNull() && !cells.isEmpty() && cells.first().startsWith(options.commentPrefix);
        if (!(empty && options.skipEmptyLines) && !comment) {
            lines.append(cells);
        }
        cells.clear();
        lineHasText = false;
    };

    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // Inside quotes, separators and line ends are plain text and a doubled quote stands for
        // one: "a,""b""" gives the single cell a,"b".
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    cell.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell.append(c);
            }
            continue;
        }
        // A CR with no LF after it falls through and stays in the cell.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
            continue; // the LF ends the line
        }
        if (c == QLatin1Char('\n')) {
            endLine();
            continue;
        }
        lineHasText = true;
        if (c == options.separator) {
            endCell();
        } else if (c == QLatin1Char('"')) {
            // Quotes may open in the middle of a cell too: x"a,b"y becomes xa,by.
            quoted = true;
        } else {
            cell.append(c);
        }
    }
    // A last line without its line end.
    if (lineHasText || !cells.isEmpty() || !cell.isEmpty()) {
        // Text that ends in a line feed leaves nothing pending, so it gets no extra empty row.
        endLine();
    }

    // Labels are taken after comment lines were dropped, so comments above the label row do not
    // become labels.
    if (options.hasLabelRow && !lines.isEmpty()) {
        m_labels = lines.takeFirst();
    }
    m_rows = lines;
}

QStringList CsvDocument::row(int index) const
{
    if (index < 0 || index >= m_rows.size()) {
        throw std::out_of_range(
            QStringLiteral("Row %1 is not in the table of %2 rows.").arg(index).arg(m_rows.size()).toStdString());
    }
    return m_rows.at(index);
}

bool CsvDocument::hasCell(int row, int column) const
{
    return row >= 0 && row < m_rows.size() && column >= 0 && column < m_rows.at(row).size();
}

QString CsvDocument::cell(int row, int column) const
{
    if (!hasCell(row, column)) {
        throw std::out_of_range(
            QStringLiteral("Row %1 of the table has no column %2.").arg(row + 1).arg(column + 1).toStdString());
    }
    return m_rows.at(row).at(column);
}

std::vector<QString> CsvDocument::columnText(int column) const
{
    std::vector<QString> values;
    values.reserve(size_t(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        values.push_back(cell(r, column));
    }
    return values;
}

std::vector<double> CsvDocument::columnDouble(int column) const
{
    std::vector<double> values;
    values.reserve(size_t(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        values.push_back(toDouble(cell(r, column)));
    }
    return values;
}

// Skips white space, takes the sign by hand and lets std::from_chars read the rest, which uses a
// decimal point whatever the locale. Text after the number is ignored: " +1.5mm" gives 1.5.
double CsvDocument::toDouble(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *first = bytes.constData();
    const char *last = first + bytes.size();
    while (first != last && std::isspace(static_cast<unsigned char>(*first))) {
        ++first;
    }
    bool negative = false;
    const char *digits = first;
    // from_chars takes no plus sign; strtod does.
    if (digits != last && (*digits == '+' || *digits == '-')) {
        negative = *digits == '-';
        ++digits;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits, last, value);
    // from_chars accepts a minus of its own, so without the second test "+-2" would pass as a
    // number; one sign was already consumed, so another is refused.
    if (error == std::errc::invalid_argument ||
        (digits != first && digits != last && (*digits == '+' || *digits == '-'))) {
        throw std::invalid_argument(QStringLiteral("No number in '%1'.").arg(text).toStdString());
    }
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range(QStringLiteral("The number '%1' is out of range.").arg(text).toStdString());
    }
    (void)end;
    return negative ? -value : value;
}
