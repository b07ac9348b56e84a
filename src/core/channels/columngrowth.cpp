#include "channels/columngrowth.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

static_assert(ARMA_VERSION_MAJOR >= 10, "spare room needs Armadillo's n_alloc (version 10 or later)");

namespace {

constexpr arma::uword kLocal = arma::arma_config::mat_prealloc;

// Whether the values lie in the column's memory.
bool within(const arma::vec &column, const double *values)
{
    const std::less_equal<const double *> notAfter;
    const double *begin = column.memptr();
    return begin && notAfter(begin, values) && !notAfter(begin + ColumnGrowth::capacity(column), values);
}

} // namespace

arma::uword ColumnGrowth::capacity(const arma::vec &column)
{
    return std::max(column.n_alloc, column.n_elem);
}

void ColumnGrowth::insertRows(arma::vec &column, arma::uword row, const double *values, arma::uword count)
{
    const arma::uword n = column.n_elem;
    if (row > n)
        throw std::out_of_range("Col::insert_rows(): index out of bounds");
    if (count == 0)
        return;
    const arma::uword needed = n + count;
    // Columns on outside memory, and small ones that live inside the object, grow as Armadillo grows them.
    if (column.mem_state != 0 || needed <= kLocal) {
        column.insert_rows(row, arma::vec(values, count));
        return;
    }
    if (within(column, values)) {
        const std::vector<double> copy(values, values + count);
        insertRows(column, row, copy.data(), count);
        return;
    }
    const arma::uword bytes = sizeof(double);
    // Armadillo keeps the elements when the new size fits the memory the column owns.
    if (needed <= column.n_alloc) {
        column.set_size(needed);
        double *p = column.memptr();
        std::memmove(p + row + count, p + row, (n - row) * bytes);
        std::memcpy(p + row, values, count * bytes);
        return;
    }
    arma::vec grown;
    grown.set_size(2 * needed);
    double *p = grown.memptr();
    if (row > 0)
        std::memcpy(p, column.memptr(), row * bytes);
    std::memcpy(p + row, values, count * bytes);
    if (n > row)
        std::memcpy(p + row + count, column.memptr() + row, (n - row) * bytes);
    grown.set_size(needed);
    column = std::move(grown);
}
