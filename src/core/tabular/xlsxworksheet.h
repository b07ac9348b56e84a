#pragma once

#include "mirelocore.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QVariant>

// The cells of one worksheet of a workbook, numbered from 1 as in the workbook.
class MIRELO_CORE_EXPORT XlsxWorksheet
{
public:
    struct Range
    {
        int firstRow = 0;
        int lastRow = -1;
        int firstColumn = 0;
        int lastColumn = -1;
        bool isValid() const
        {
            return firstRow > 0 && lastRow >= firstRow && firstColumn > 0 && lastColumn >= firstColumn;
        }
        int rowCount() const { return isValid() ? lastRow - firstRow + 1 : 0; }
        int columnCount() const { return isValid() ? lastColumn - firstColumn + 1 : 0; }
    };

    XlsxWorksheet() = default;
    explicit XlsxWorksheet(const QString &name) : m_name(name) {}

    QString name() const { return m_name; }
    // The used range of the cells present; invalid for a sheet without cells.
    Range dimension() const { return m_range; }
    // A text, a number or a boolean; an invalid variant for a cell that is not there.
    QVariant read(int row, int column) const { return m_cells.value(qMakePair(row, column)); }
    void setCell(int row, int column, const QVariant &value);

private:
    QString m_name;
    QHash<QPair<int, int>, QVariant> m_cells;
    Range m_range;
};
