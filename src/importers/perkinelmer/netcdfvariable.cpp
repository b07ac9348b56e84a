/*
 * Takes a variable's shape and type from the netCDF C library and refuses it before a caller can
 * size a buffer from damaged numbers. The number of dimensions is checked first, then the lengths,
 * then their product, and last the bytes that product claims against the size of the file. Library
 * errors surface as exceptions through check.
 */
#include "netcdfvariable.h"

#include <netcdf.h>
#include <netcdf_filter.h>

#include <stdexcept>
#include <string>

namespace {

// 268,435,456 values, which fill 2 GiB as doubles.
constexpr std::size_t s_maxValues = std::size_t(1) << 28;

void check(int status)
{
    if (status != NC_NOERR)
        throw std::runtime_error(nc_strerror(status));
}

// Filters of a netCDF-4 variable (deflate among them); classic formats have none.
bool isFiltered(int dataSet, int variable, int format)
{
    if (format != NC_FORMAT_NETCDF4 && format != NC_FORMAT_NETCDF4_CLASSIC)
        return false;
    std::size_t filters = 0;
    check(nc_inq_var_filter_ids(dataSet, variable, &filters, nullptr));
    return filters > 0;
}

} // namespace

NetCDFVariable NetCDFVariable::inspect(int dataSet, const char *name, long long fileSize)
{
    NetCDFVariable variable;
    check(nc_inq_varid(dataSet, name, &variable.id));
    nc_type type = NC_NAT;
    int ids[NC_MAX_VAR_DIMS] = {};
    check(nc_inq_var(dataSet, variable.id, nullptr, &type, &variable.dimensions, ids, nullptr));
    variable.type = type;
    if (variable.dimensions < 1 || variable.dimensions > 2)
        throw std::runtime_error(std::string("variable ") + name + " has " + std::to_string(variable.dimensions) +
                                 " dimensions");
    check(nc_inq_dim(dataSet, ids[0], nullptr, &variable.first));
    // With one dimension, second keeps its default of 1, so count() is just first.
    if (variable.dimensions == 2)
        check(nc_inq_dim(dataSet, ids[1], nullptr, &variable.second));
    const std::size_t first = variable.first;
    const std::size_t second = variable.second;
    // Dividing avoids forming the product, which could wrap around: with second at 1024, the bound
    // for first is 262144.
    if (first > s_maxValues || second > s_maxValues || (second != 0 && first > s_maxValues / second))
        throw std::runtime_error(std::string("variable ") + name + " is too large");
    int format = 0;
    std::size_t typeSize = 0;
    check(nc_inq_format(dataSet, &format));
    check(nc_inq_type(dataSet, type, nullptr, &typeSize));
    // Stored values take at least their own bytes unless a filter compresses them.
    if (fileSize >= 0 && double(variable.count()) * double(typeSize) > double(fileSize) &&
        !isFiltered(dataSet, variable.id, format))
        throw std::runtime_error(std::string("variable ") + name + " claims more bytes than the file holds");
    return variable;
}
