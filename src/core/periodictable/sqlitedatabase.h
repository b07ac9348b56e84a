#pragma once

#include <QString>

struct sqlite3;

// A read-only SQLite database file. Each object has its own connection, used by one thread at a
// time, so loads on different threads do not meet.
class SqliteDatabase
{
public:
    // The file at path; never creates one where none is.
    explicit SqliteDatabase(const QString &path);
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;
    ~SqliteDatabase();

    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }

private:
    void close();

    sqlite3 *m_db = nullptr;
};
