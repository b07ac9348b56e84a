#include "periodictable/sqlitedatabase.h"

#include <sqlite3.h>

#include <utility>

SqliteDatabase::SqliteDatabase(const QString &path)
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        close();
}

SqliteDatabase::SqliteDatabase(QByteArray image) : m_image(std::move(image))
{
    if (m_image.isEmpty() ||
        sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        close();
        return;
    }
    // Read-only: SQLite neither writes to the image nor grows it, and m_image outlives the connection.
    auto *bytes = reinterpret_cast<unsigned char *>(m_image.data());
    const auto size = sqlite3_int64(m_image.size());
    if (sqlite3_deserialize(m_db, "main", bytes, size, size, SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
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
