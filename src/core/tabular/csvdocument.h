#pragma once

#include "mirelocore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

// A delimited text table read whole into memory. By default: comma-separated, the first row holds the
// column labels, double quotes around a cell are removed ("" inside stands for one quote), cells are
// not trimmed, lines end in LF or CR LF, and a UTF-8 byte-order mark is skipped.
class MIRELO_CORE_EXPORT CsvDocument
{
public:
    struct Options
    {
        QChar separator = QLatin1Char(',');
        bool trim = false;
        bool skipEmptyLines = false;
        // Lines that begin with this character are skipped; a null character skips none.
        QChar commentPrefix;
        // Whether the first row holds the column labels.
        bool hasLabelRow = true;
    };

    // Reads the file; throws std::runtime_error when it cannot be read.
    explicit CsvDocument(const QString &path);
    CsvDocument(const QString &path, const Options &options);
    static CsvDocument fromData(const QByteArray &data);
    static CsvDocument fromData(const QByteArray &data, const Options &options);

    int rowCount() const { return m_rows.size(); }
    QStringList columnNames() const { return m_labels; }
    // The cells of one data row.
    QStringList row(int index) const;
    // Whether the data row has a cell in that column (counted from 0).
    bool hasCell(int row, int column) const;
    // The cell's text; throws std::out_of_range when the row has no such cell.
    QString cell(int row, int column) const;
    // A whole column; throws std::out_of_range when a data row has no cell in it.
    std::vector<QString> columnText(int column) const;
    // A whole column converted by toDouble; its errors propagate.
    std::vector<double> columnDouble(int column) const;

    // A number as strtod reads it: leading white space skipped, then the longest numeric prefix.
    // Throws std::invalid_argument when there is no number, std::out_of_range when it does not fit.
    static double toDouble(const QString &text);

private:
    CsvDocument() = default;
    void parse(const QByteArray &data, const Options &options);

    QStringList m_labels;
    QVector<QStringList> m_rows;
};
