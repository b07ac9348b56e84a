#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

#include <QString>
#include <QVariant>
#include <QVector>

// A grid of cells, placed block by block and written to one file by a subclass.
// Rows and columns count from 0; the grid only grows, and every row has the same width.
class MIRELO_CORE_EXPORT DataWriter
{
public:
    explicit DataWriter(const QString &fileName);
    DataWriter(const DataWriter &) = default;
    DataWriter(DataWriter &&) = default;
    DataWriter &operator=(const DataWriter &) = default;
    DataWriter &operator=(DataWriter &&) = default;
    virtual ~DataWriter();

    // True only when the whole grid reached the file.
    virtual bool write() = 0;

    // Numeric blocks: NaN elements become empty texts, other values stay numbers.
    void setData(const arma::Col<double> &values, int row, int column);
    void setData(const arma::Row<double> &values, int row, int column);
    void setData(const arma::Mat<double> &values, int row, int column);
    void setData(const arma::Mat<float> &values, int row, int column);
    // Variant blocks are stored unchanged.
    void setData(QVector<QVector<QVariant>> values, int row, int column);
    void setData(QVector<QVariant> values, int row, int column);
    void setData(QVariant value, int row, int column);

protected:
    // Grows the grid so that the cell (row, column) exists.
    void adjustSize(int row, int column);

    QString m_fileName;
    QVector<QVector<QVariant>> m_data;

private:
    // Checks the block's position and size, then grows the grid to its last cell.
    void reserveBlock(int row, int column, qulonglong rows, qulonglong columns);
};
