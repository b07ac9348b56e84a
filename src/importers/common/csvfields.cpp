/*
 * Splits comma-separated lines into views, reads numbers from them and finds where the numeric
 * data of a file begins and ends. The views point into the caller's bytes, which must outlive
 * them. What counts as a number is decided in parse() alone, and the line counts and dataBlock()
 * build on it. Quotes have no special meaning: a comma inside them still splits.
 */
#include "csvfields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace CsvFields {

void split(std::string_view line, std::vector<std::string_view> &fields)
{
    fields.clear();
    const char *data = line.data();
    size_t at = 0;
    const size_t size = line.size();
    while (true) {
        // After a trailing comma, or for an empty line, nothing is left to search and one empty
        // field is added: "a,b," gives "a", "b" and "".
        const void *hit = size > at ? std::memchr(data + at, ',', size - at) : nullptr;
        if (!hit) {
            fields.emplace_back(data + at, size - at);
            return;
        }
        const size_t stop = size_t(static_cast<const char *>(hit) - data);
        fields.emplace_back(data + at, stop - at);
        at = stop + 1;
    }
}

namespace {
inline bool isTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}
} // namespace

size_t usedFields(const std::vector<std::string_view> &fields)
{
    size_t used = fields.size();
    // An empty field passes the test as well, so "1,2,, " has four fields of which two are used.
    while (used > 0 && std::all_of(fields[used - 1].begin(), fields[used - 1].end(), isTrimmed))
        --used;
    return used;
}

bool parse(std::string_view field, double *value)
{
    const char *begin = field.data();
    const char *end = begin + field.size();
    while (begin != end && isTrimmed(*begin))
        ++begin;
    while (end != begin && isTrimmed(end[-1]))
        --end;
    // from_chars does not accept a leading plus, so it is skipped here. In "+-5" it stays, as the
    // rest would otherwise read as -5.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    const std::from_chars_result result = std::from_chars(begin, end, *value);
    // The whole trimmed field must be used up, so "12abc" fails, and the finite test rejects "inf"
    // and "nan", which from_chars accepts. The value can have been changed even when the result is
    // false.
    return result.ec == std::errc() && result.ptr == end && begin != end && std::isfinite(*value);
}

double number(std::string_view field)
{
    double value = 0.0;
    return parse(field, &value) ? value : 0.0;
}

bool isNumber(std::string_view field)
{
    double value = 0.0;
    return parse(field, &value);
}

namespace {

bool startsWithNumbers(std::string_view line, int fields, std::vector<std::string_view> &parts)
{
    split(line, parts);
    if (parts.size() < size_t(fields))
        return false;
    for (int f = 0; f < fields; ++f)
        if (!isNumber(parts[size_t(f)]))
            return false;
    return true;
}

} // namespace

int countNumberLines(const std::vector<std::string_view> &lines, int from, int fields)
{
    std::vector<std::string_view> parts;
    int count = 0;
    // Stops at the first line that does not fit. A negative start counts as 0, and one past the
    // end gives 0.
    for (size_t i = size_t(std::max(0, from)); i < lines.size() && startsWithNumbers(lines[i], fields, parts); ++i)
        ++count;
    return count;
}

int countNumberLinesAnywhere(const std::vector<std::string_view> &lines, int fields)
{
    std::vector<std::string_view> parts;
    int count = 0;
    for (size_t i = 1; i < lines.size(); ++i)
        count += startsWithNumbers(lines[i], fields, parts) ? 1 : 0;
    return count;
}

int headerLine(const std::vector<std::string_view> &lines, std::string_view marker, int within)
{
    const int end = std::min(within, int(lines.size()));
    for (int i = 0; i < end; ++i)
        if (lines[size_t(i)].find(marker) != std::string_view::npos)
            return i;
    return -1;
}

int countDataLines(const std::vector<std::string_view> &lines, int header, int fields)
{
    return header <= 0 ? countNumberLinesAnywhere(lines, fields) : countNumberLines(lines, header + 1, fields);
}

namespace {

bool isBlankLine(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), isTrimmed);
}

std::string_view firstField(std::string_view line)
{
    return line.substr(0, line.find(','));
}

// Looser than startsWithNumbers(): one number at either end is enough, so a row with a damaged
// first or last field still extends the block.
bool looksLikeData(std::string_view line)
{
    if (isNumber(firstField(line)))
        return true;
    const size_t comma = line.rfind(',');
    return comma != std::string_view::npos && isNumber(line.substr(comma + 1));
}

} // namespace

DataBlock dataBlock(const std::vector<std::string_view> &lines, int from, bool skipBlankLines)
{
    DataBlock block;
    block.from = std::max(0, from);
    block.end = block.from;
    const int count = int(lines.size());
    int i = block.from;
    for (; i < count; ++i) {
        const std::string_view line = lines[size_t(i)];
        if (skipBlankLines && isBlankLine(line))
            continue;
        // With blank lines skipped, this still stops at a line such as ",5", whose first field is
        // empty though the line is not.
        if (isBlankLine(firstField(line))) {
            block.stop = i;
            break;
        }
        if (looksLikeData(line))
            block.end = i + 1;
    }
    std::vector<std::string_view> parts;
    for (int k = block.from; k < block.end; ++k) {
        block.rows += skipBlankLines && isBlankLine(lines[size_t(k)]) ? 0 : 1;
        block.whole += startsWithNumbers(lines[size_t(k)], 2, parts) ? 1 : 0;
    }
    // Without a single line that starts with two numbers the block is emptied, while stop and the
    // unread count are still reported.
    if (block.whole == 0) {
        block.rows = 0;
        block.end = block.from;
    }
    // Counts numeric lines beyond the stop, so a caller can tell that data followed the gap. If
    // the reading ran to the last line, stop is -1 and the count stays 0.
    for (int k = i + 1; block.stop >= 0 && k < count; ++k)
        block.unread += isNumber(firstField(lines[size_t(k)])) ? 1 : 0;
    return block;
}

} // namespace CsvFields
