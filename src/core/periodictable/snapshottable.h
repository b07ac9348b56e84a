#pragma once

// A table of the periodic-table database as the build read it: its column names and its cells row
// by row, each as SQLite stored it. The build writes the compiled-in database's tables in this form,
// so a process reads them without opening the database.
struct SnapshotCell
{
    enum Type { Integer, Real, Text, Null };

    Type type;
    long long integer;
    double real;
    const char *text; // UTF-8, textBytes long
    int textBytes;
};

struct SnapshotTable
{
    const char *const *columns;
    int columnCount;
    const SnapshotCell *cells; // rowCount rows of columnCount cells
    int rowCount;
};

// The compiled-in database's tables "elements", "isotopes" and "ionizationenergies"; a table the
// database lacks has no columns and no rows.
const SnapshotTable &snapshotTable(const char *name);
