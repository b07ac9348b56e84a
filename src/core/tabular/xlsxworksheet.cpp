/*
 * Stores cells by position and widens the used range around them: after cells (2, 3) and (5, 1) it
 * spans rows 2 to 5 and columns 1 to 3.
 */
#include "tabular/xlsxworksheet.h"

void XlsxWorksheet::setCell(int row, int column, const QVariant &value)
{
    if (row < 1 || column < 1) {
        return;
    }
    m_cells.insert(qMakePair(row, column), value);
    if (!m_range.isValid()) {
        m_range = Range{row, row, column, column};
        return;
    }
    m_range.firstRow = qMin(m_range.firstRow, row);
    m_range.lastRow = qMax(m_range.lastRow, row);
    m_range.firstColumn = qMin(m_range.firstColumn, column);
    m_range.lastColumn = qMax(m_range.lastColumn, column);
}
