#pragma once

#include <QVariant>

class SqliteDatabase;
struct sqlite3_stmt;

// One statement on a SqliteDatabase, stepped row by row. Cells come as the Qt SQL driver of SQLite
// gives them (integer: qlonglong, real: double, text: QString, blob: QByteArray, NULL: a null string),
// and columns are looked up by name once, not for every row.
class SqliteQuery
{
public:
    // A statement that cannot be prepared (a table that is not there) gives no rows.
    SqliteQuery(const SqliteDatabase &db, const char *sql);
    SqliteQuery(const SqliteQuery &) = delete;
    SqliteQuery &operator=(const SqliteQuery &) = delete;
    ~SqliteQuery();

    bool isValid() const { return m_statement != nullptr; }
    // Steps to the next row; false at the end or on an error.
    bool next();
    // The index of the result column named name, -1 when there is none.
    int column(const char *name) const;
    // The cell of the current row; an invalid QVariant for column -1.
    QVariant value(int column) const;
    // True for NULL, and for column -1.
    bool isNull(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
};
