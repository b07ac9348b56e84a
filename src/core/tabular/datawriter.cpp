/*
 * Collects blocks of cells into one rectangular grid that a subclass later writes out. Each
 * setData() overload follows the same path: it works out the block's extent, has reserveBlock()
 * check it and grow the grid, then stores the cells by index. Numeric blocks pass through
 * numericCell() on the way, variant blocks are copied as they are. Later blocks overwrite earlier
 * cells where they overlap.
 */
#include "datawriter.h"

#include <QStringLiteral>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Only NaN becomes an empty text; infinities stay numbers.
template <typename T> QVariant numericCell(T value)
{
    if (std::isnan(value))
        return QVariant(QStringLiteral(""));
    return QVariant(value);
}

} // namespace

DataWriter::DataWriter(const QString &fileName) : m_fileName(fileName) {}

DataWriter::~DataWriter() = default;

// The first row's size stands for the width of the whole grid, because every call resizes all rows
// alike. With 2 rows of 3 cells, adjustSize(4, 1) gives 5 rows of 3 cells.
void DataWriter::adjustSize(int row, int column)
{
    const int rows = qMax(row + 1, m_data.size());
    int width = column + 1;
    if (!m_data.isEmpty() && m_data.first().size() > width)
        width = m_data.first().size();
    m_data.resize(rows);
    for (QVector<QVariant> &line : m_data)
        line.resize(width);
}

void DataWriter::reserveBlock(int row, int column, qulonglong rows, qulonglong columns)
{
    // The limits are compared by subtraction, so the sum of position and size cannot overflow
    // before it is checked. A block of 5 rows at row 10 ends at index 14. A count of 0 would wrap
    // round in rows - 1 and be refused, which is why callers return early on empty blocks. The
    // exception comes before any growth, so the grid is then unchanged.
    const qulonglong maxIndex = static_cast<qulonglong>(std::numeric_limits<int>::max());
    if (row < 0 || column < 0 || rows - 1 > maxIndex - static_cast<qulonglong>(row) ||
        columns - 1 > maxIndex - static_cast<qulonglong>(column))
        throw std::out_of_range(
            QStringLiteral("[DataWriter::setData] a block of %1 x %2 cells cannot start at (%3, %4)")
                .arg(rows)
                .arg(columns)
                .arg(row)
                .arg(column)
                .toStdString());
    adjustSize(row + static_cast<int>(rows - 1), column + static_cast<int>(columns - 1));
}

void DataWriter::setData(const arma::Col<double> &values, int row, int column)
{
    if (values.is_empty())
        return;
    reserveBlock(row, column, values.n_elem, 1);
    for (arma::uword i = 0; i < values.n_elem; ++i)
        m_data[row + int(i)][column] = numericCell(values[i]);
}

void DataWriter::setData(const arma::Row<double> &values, int row, int column)
{
    if (values.is_empty())
        return;
    reserveBlock(row, column, 1, values.n_elem);
    // The reference is taken after reserveBlock(), since growing the grid can move its rows.
    QVector<QVariant> &line = m_data[row];
    for (arma::uword i = 0; i < values.n_elem; ++i)
        line[column + int(i)] = numericCell(values[i]);
}

namespace {

template <typename T>
void placeMatrix(QVector<QVector<QVariant>> &grid, const arma::Mat<T> &values, int row, int column)
{
    for (arma::uword i = 0; i < values.n_rows; ++i) {
        QVector<QVariant> &line = grid[row + int(i)];
        for (arma::uword j = 0; j < values.n_cols; ++j)
            line[column + int(j)] = numericCell(values(i, j));
    }
}

} // namespace

void DataWriter::setData(const arma::Mat<double> &values, int row, int column)
{
    if (values.is_empty())
        return;
    reserveBlock(row, column, values.n_rows, values.n_cols);
    placeMatrix(m_data, values, row, column);
}

void DataWriter::setData(const arma::Mat<float> &values, int row, int column)
{
    if (values.is_empty())
        return;
    reserveBlock(row, column, values.n_rows, values.n_cols);
    placeMatrix(m_data, values, row, column);
}

void DataWriter::setData(QVector<QVector<QVariant>> values, int row, int column)
{
    if (values.isEmpty() || values.first().isEmpty())
        return;
    // Source rows may differ in length, so the widest one sets the block: rows of 2 and 4 cells
    // reserve 4 columns. Grid cells beyond the end of a shorter row keep what they held.
    int width = 0;
    for (const QVector<QVariant> &line : values)
        width = qMax(width, line.size());
    reserveBlock(row, column, qulonglong(values.size()), qulonglong(width));
    for (int i = 0; i < values.size(); ++i) {
        QVector<QVariant> &line = m_data[row + i];
        const QVector<QVariant> &source = values.at(i);
        for (int j = 0; j < source.size(); ++j)
            line[column + j] = source.at(j);
    }
}

void DataWriter::setData(QVector<QVariant> values, int row, int column)
{
    if (values.isEmpty())
        return;
    reserveBlock(row, column, 1, qulonglong(values.size()));
    QVector<QVariant> &line = m_data[row];
    for (int j = 0; j < values.size(); ++j)
        line[column + j] = values.at(j);
}

// There is no early return here: even an invalid variant makes the grid grow to its cell.
void DataWriter::setData(QVariant value, int row, int column)
{
    reserveBlock(row, column, 1, 1);
    m_data[row][column] = value;
}
