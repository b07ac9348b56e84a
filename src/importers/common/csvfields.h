#pragma once

#include <string_view>
#include <vector>

// Comma fields of one line and their numbers, over bytes.
namespace CsvFields {

// Splits at every comma; empty fields are kept, so n commas give n + 1 fields.
void split(std::string_view line, std::vector<std::string_view> &fields);

// The field as a finite number after trimming blanks, tabs and carriage returns; 0 when it is not one.
double number(std::string_view field);

} // namespace CsvFields
