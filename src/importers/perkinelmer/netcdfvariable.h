#pragma once

#include <cstddef>

// The header of one variable of an open netCDF data set as the PerkinElmer reader takes it: one
// or two dimensions, and no more values than the file can back. Shared by the reader and the
// probe program, so both read the header the same way.
struct NetCDFVariable
{
    int id = -1;
    int type = 0; // nc_type
    int dimensions = 0;
    std::size_t first = 0;
    std::size_t second = 1;

    std::size_t count() const { return first * second; }

    // Throws std::runtime_error naming the variable: not found, not one or two dimensions, too
    // many values, or (without a compression filter) more bytes than the file holds.
    static NetCDFVariable inspect(int dataSet, const char *name, long long fileSize);
};
