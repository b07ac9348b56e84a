#pragma once

#include <string_view>
#include <vector>

// Comma fields of one line and their numbers, over bytes.
namespace CsvFields {

// Splits at every comma; empty fields are kept, so n commas give n + 1 fields.
void split(std::string_view line, std::vector<std::string_view> &fields);

// The number of fields without the empty (or blank) ones at the end of the line.
size_t usedFields(const std::vector<std::string_view> &fields);

// True, with the value, when the field is a finite number after trimming blanks, tabs and carriage returns.
bool parse(std::string_view field, double *value);

// The field as a finite number after trimming blanks, tabs and carriage returns; 0 when it is not one.
double number(std::string_view field);

// True when the field is a finite number after trimming.
bool isNumber(std::string_view field);

// The number of consecutive lines from index `from` whose first `fields` fields are numbers.
int countNumberLines(const std::vector<std::string_view> &lines, int from, int fields);

// The number of lines after the first whose first `fields` fields are numbers, wherever they stand.
int countNumberLinesAnywhere(const std::vector<std::string_view> &lines, int fields);

// The index of the first line among the first `within` that holds `marker`, or -1.
int headerLine(const std::vector<std::string_view> &lines, std::string_view marker, int within = 100);

// The data lines under the header line; without a usable header (none, or on the first line) the
// numeric lines anywhere, which then only decide which error ends an import.
int countDataLines(const std::vector<std::string_view> &lines, int header, int fields);

// The data lines under a header, from line `from` on: up to the first line whose first field is
// empty after trimming (a blank line too, unless blank lines are skipped) and without the lines
// after the last one that looks like a data line (its first or, of several, its last field a
// number), which are footers. A line inside the block that does not look like data is still one
// of its rows.
struct DataBlock
{
    int from = 0;
    int end = 0;    // one past the last line of the block
    int stop = -1;  // the line that ended the reading, or -1
    int unread = 0; // lines after the stop whose first field is a number
    int rows = 0;   // lines of the block that are not blank
    int whole = 0;  // lines of the block whose first two fields are numbers
};
DataBlock dataBlock(const std::vector<std::string_view> &lines, int from, bool skipBlankLines);

} // namespace CsvFields
