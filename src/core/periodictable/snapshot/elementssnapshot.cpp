// Writes the tables of a periodic-table database as C++ source: elementssnapshot DATABASE OUTPUT.
// The build runs it on the compiled-in database; the core reads the tables from what it writes.
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The position of a name sets the number in the written identifiers: "isotopes" at 1 becomes
// kSnapshotTable1, which snapshotTable() returns by that number. Change the order or the count
// only together with that function and the loop limit in main().
const char *const kTables[] = {"elements", "isotopes", "ionizationenergies"};

// A C++ string literal of the bytes: printable ASCII as it is, everything else in octal.
std::string literal(const unsigned char *bytes, int size)
{
    std::string out = "\"";
    char escape[8];
    for (int i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        // An octal escape ends after three digits, so a digit after it stays a character of its
        // own; a hex escape would swallow it. Byte 0x0a becomes \012. A '?' is escaped so that no
        // two of them can start a trigraph.
        if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c > 0x7e) {
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string real(double x)
{
    // "%a" would print an infinity as a bare word that is no C++ literal. The text used instead
    // needs <limits> where the output is included.
    if (std::isinf(x))
        return x > 0 ? "std::numeric_limits<double>::infinity()" : "-std::numeric_limits<double>::infinity()";
    char text[64];
    std::snprintf(text, sizeof text, "%a", x); // exact
    return text;
}

bool writeTable(sqlite3 *db, const char *table, int index, FILE *out)
{
    const std::string sql = std::string("SELECT * from ") + table;
    sqlite3_stmt *statement = nullptr;
    // A table the database lacks gives no rows, as a failed query does at run time.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        std::fprintf(out, "const SnapshotTable kSnapshotTable%d = {nullptr, 0, nullptr, 0};\n\n", index);
        return true;
    }
    // Column count and names are known before the first step, so a table without rows still gets
    // its columns.
    const int columns = sqlite3_column_count(statement);
    std::fprintf(out, "const char *const kSnapshotColumns%d[] = {", index);
    for (int c = 0; c < columns; ++c) {
        const char *name = sqlite3_column_name(statement, c);
        std::fprintf(out, "%s%s", c ? ", " : "",
                     literal(reinterpret_cast<const unsigned char *>(name), int(std::string(name).size())).c_str());
    }
    std::fprintf(out, "};\nconst SnapshotCell kSnapshotCells%d[] = {\n", index);
    int rows = 0;
    int step;
    // The last result is kept to tell the end of the table from an error, which also ends the
    // loop.
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                std::fprintf(out, "    {SnapshotCell::Integer, %lldLL, 0.0, nullptr, 0},\n",
                             static_cast<long long>(sqlite3_column_int64(statement, c)));
                break;
            case SQLITE_FLOAT:
                std::fprintf(out, "    {SnapshotCell::Real, 0, %s, nullptr, 0},\n",
                             real(sqlite3_column_double(statement, c)).c_str());
                break;
            case SQLITE_NULL:
                std::fprintf(out, "    {SnapshotCell::Null, 0, 0.0, nullptr, 0},\n");
                break;
            case SQLITE_TEXT: {
                // The text is fetched first, since that call may convert the cell to UTF-8 and the
                // byte count must be that of the result. The count is written too, so a zero byte
                // inside the text does not cut it short.
                const unsigned char *text = sqlite3_column_text(statement, c);
                const int bytes = sqlite3_column_bytes(statement, c);
                std::fprintf(out, "    {SnapshotCell::Text, 0, 0.0, %s, %d},\n", literal(text, bytes).c_str(), bytes);
                break;
            }
            default:
                std::fprintf(stderr, "elementssnapshot: %s holds a blob, which the snapshot cannot carry\n", table);
                sqlite3_finalize(statement);
                return false;
            }
        }
        ++rows;
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) {
        std::fprintf(stderr, "elementssnapshot: reading %s failed: %s\n", table, sqlite3_errmsg(db));
        return false;
    }
    // The row count written below stays 0, so this filler cell is not read as a row.
    if (rows == 0)
        std::fprintf(out, "    {SnapshotCell::Null, 0, 0.0, nullptr, 0},\n"); // no empty arrays in C++
    std::fprintf(out, "};\nconst SnapshotTable kSnapshotTable%d = {kSnapshotColumns%d, %d, kSnapshotCells%d, %d};\n\n",
                 index, index, columns, index, rows);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: elementssnapshot DATABASE OUTPUT\n");
        return 2;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "elementssnapshot: cannot open %s: %s\n", argv[1], db ? sqlite3_errmsg(db) : "");
        sqlite3_close(db);
        return 1;
    }
    // The output is built under another name and renamed when complete, so a failed run leaves an
    // existing OUTPUT untouched.
    const std::string partial = std::string(argv[2]) + ".part";
    FILE *out = std::fopen(partial.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "elementssnapshot: cannot write %s\n", partial.c_str());
        sqlite3_close(db);
        return 1;
    }
    std::fprintf(out, "// Written by elementssnapshot from %s; not to be edited.\n\n", argv[1]);
    bool ok = true;
    for (int i = 0; ok && i < 3; ++i)
        ok = writeTable(db, kTables[i], i, out);
    sqlite3_close(db);
    // fclose comes first in the expression so that the file is closed even after a failed table.
    // It also writes out what is still buffered, so a full disk may show only here.
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), argv[2]) != 0) {
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
