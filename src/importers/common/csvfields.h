#pragma once

#include <string_view>
#include <vector>

// Comma fields of one line and their numbers, over bytes.
namespace CsvFields {

// Splits at every comma; empty fields are kept, so n commas give n + 1 fields.
void split(std::string_view line, std::vector<std::string_view> &fields);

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

} // namespace CsvFields
