/*
 * Steps over a SnapshotTable held by reference, so the table must outlive the query. The row
 * starts at -1, before the first one, so next() must return true before value() finds a cell.
 * value() and isNull() both go through cell(), which answers a row or column out of range with
 * nullptr.
 */
#include "periodictable/snapshotquery.h"

#include "periodictable/snapshottable.h"

#include <QString>

SnapshotQuery::SnapshotQuery(const SnapshotTable &table) : m_table(table) {}

bool SnapshotQuery::next()
{
    if (m_row >= m_table.rowCount)
        return false;
    return ++m_row < m_table.rowCount;
}

int SnapshotQuery::column(const char *name) const
{
    for (int i = 0; i < m_table.columnCount; ++i) {
        // Without regard to case, as SqliteQuery looks them up.
        if (QString::fromUtf8(m_table.columns[i]).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const SnapshotCell *SnapshotQuery::cell(int column) const
{
    if (m_row < 0 || m_row >= m_table.rowCount || column < 0 || column >= m_table.columnCount)
        return nullptr;
    // Row 2, column 1 of a table with 4 columns is cells[9].
    return &m_table.cells[m_row * m_table.columnCount + column];
}

QVariant SnapshotQuery::value(int column) const
{
    const SnapshotCell *c = cell(column);
    if (!c)
        return QVariant();
    switch (c->type) {
    case SnapshotCell::Integer:
        return qlonglong(c->integer);
    case SnapshotCell::Real:
        return c->real;
    case SnapshotCell::Null:
        return QVariant(QVariant::String);
    case SnapshotCell::Text:
        break;
    }
    return QString::fromUtf8(c->text, c->textBytes);
}

bool SnapshotQuery::isNull(int column) const
{
    const SnapshotCell *c = cell(column);
    return !c || c->type == SnapshotCell::Null;
}
