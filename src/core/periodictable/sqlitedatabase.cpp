/*
 * Opens a file read-only, without SQLite's own locking of the connection; a failed open leaves
 * m_db null, which isOpen() reports.
 */
#include "periodictable/sqlitedatabase.h"

#include <sqlite3.h>

SqliteDatabase::SqliteDatabase(const QString &path)
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        close();
}

SqliteDatabase::~SqliteDatabase()
{
    close();
}

void SqliteDatabase::close()
{
    // A failed open still allocates a handle.
    sqlite3_close(m_db);
    m_db = nullptr;
}
