/*
 * Prepares one statement, steps it and converts the cells of the current row by the type SQLite
 * reports for each. The object owns the statement, which stays null when the database is not open
 * or the SQL does not prepare; such a query has no rows and no columns. Destroy a query before its
 * database, since sqlite3_close refuses a connection that still has statements.
 */
#include "periodictable/sqlitequery.h"

#include "periodictable/sqlitedatabase.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

SqliteQuery::SqliteQuery(const SqliteDatabase &db, const char *sql)
{
    if (!db.isOpen() || sqlite3_prepare_v2(db.handle(), sql, -1, &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

SqliteQuery::~SqliteQuery()
{
    sqlite3_finalize(m_statement);
}

bool SqliteQuery::next()
{
    // Stop at the first false: a further step after the end starts the statement again from its
    // first row.
    return m_statement && sqlite3_step(m_statement) == SQLITE_ROW;
}

int SqliteQuery::column(const char *name) const
{
    const int count = m_statement ? sqlite3_column_count(m_statement) : 0;
    for (int i = 0; i < count; ++i) {
        // Names compare as the Qt record's do: without regard to case.
        if (QString::fromUtf8(sqlite3_column_name(m_statement, i)).compare(QLatin1String(name), Qt::CaseInsensitive) ==
            0)
            return i;
    }
    return -1;
}

QVariant SqliteQuery::value(int column) const
{
    if (!m_statement || column < 0 || column >= sqlite3_column_count(m_statement))
        return QVariant();
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_NULL:
        return QVariant(QVariant::String);
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
    }
    default: {
        // The text is fetched before its size, as this call may convert it to UTF-16. The size is
        // in bytes: 6 bytes make 3 QChars.
        const auto *text = static_cast<const QChar *>(sqlite3_column_text16(m_statement, column));
        return QString(text, sqlite3_column_bytes16(m_statement, column) / int(sizeof(QChar)));
    }
    }
}

bool SqliteQuery::isNull(int column) const
{
    return !m_statement || column < 0 || column >= sqlite3_column_count(m_statement) ||
           sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}
