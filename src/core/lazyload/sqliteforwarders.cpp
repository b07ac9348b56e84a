// SQLite's functions the code calls, each forwarding to the library's own. SQLite reads only
// periodic-table database files other than the compiled-in one, which the build has read already.
#include "lazyload/lazylibraries.h"
#include "lazyload/lazylibrary.h"

#include <sqlite3.h>

// Binds the forwarding macro to SQLite's library, so that an entry below gives only its signature
// and arguments. Expanding it opens nothing; the library is loaded when one of these functions is
// first called.
#define MIRELO_SQLITE(result, name, parameters, arguments)                                                             \
    MIRELO_FORWARD(LazyLibraries::sqlite(), result, name, parameters, arguments)

// Arguments and results pass through unchanged, so SQLite's own rules still bind the caller. A
// database handle goes back through sqlite3_close and a statement through sqlite3_finalize. The
// pointers that the blob and text16 columns return belong to the statement and end with its next
// step or its finalizing, so copy the data first. sqlite3_column_bytes16 counts bytes, not
// characters: the text "abc" gives 6.
MIRELO_SQLITE(int, sqlite3_open_v2, (const char *filename, sqlite3 **db, int flags, const char *vfs),
              (filename, db, flags, vfs))
MIRELO_SQLITE(int, sqlite3_close, (sqlite3 * db), (db))
MIRELO_SQLITE(int, sqlite3_prepare_v2,
              (sqlite3 * db, const char *sql, int bytes, sqlite3_stmt **statement, const char **tail),
              (db, sql, bytes, statement, tail))
MIRELO_SQLITE(int, sqlite3_finalize, (sqlite3_stmt * statement), (statement))
MIRELO_SQLITE(int, sqlite3_step, (sqlite3_stmt * statement), (statement))
MIRELO_SQLITE(int, sqlite3_column_count, (sqlite3_stmt * statement), (statement))
MIRELO_SQLITE(const char *, sqlite3_column_name, (sqlite3_stmt * statement, int column), (statement, column))
MIRELO_SQLITE(int, sqlite3_column_type, (sqlite3_stmt * statement, int column), (statement, column))
MIRELO_SQLITE(sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * statement, int column), (statement, column))
MIRELO_SQLITE(double, sqlite3_column_double, (sqlite3_stmt * statement, int column), (statement, column))
MIRELO_SQLITE(const void *, sqlite3_column_blob, (sqlite3_stmt * statement, int column), (statement, column))
MIRELO_SQLITE(int, sqlite3_column_bytes, (sqlite3_stmt * statement, int column), (statement, column))
MIRELO_SQLITE(const void *, sqlite3_column_text16, (sqlite3_stmt * statement, int column), (statement, column))
MIRELO_SQLITE(int, sqlite3_column_bytes16, (sqlite3_stmt * statement, int column), (statement, column))
