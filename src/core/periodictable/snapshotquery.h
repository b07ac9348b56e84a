#pragma once

#include <QVariant>

struct SnapshotCell;
struct SnapshotTable;

// The rows of a SnapshotTable, stepped and read as a SqliteQuery reads a table of the database:
// the same cells, the same column lookup.
class SnapshotQuery
{
public:
    explicit SnapshotQuery(const SnapshotTable &table);

    // Steps to the next row; false at the end.
    bool next();
    // The index of the column named name, -1 when there is none.
    int column(const char *name) const;
    // The cell of the current row; an invalid QVariant for column -1.
    QVariant value(int column) const;
    // True for NULL, and for column -1.
    bool isNull(int column) const;

private:
    const SnapshotCell *cell(int column) const;

    const SnapshotTable &m_table;
    int m_row = -1;
};
