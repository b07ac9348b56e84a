#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

// Rows inserted into a column that keeps spare room behind its elements, so that a column grown block
// by block (a channel that takes one file after another) is moved to new memory only when the room runs
// out, at twice the size needed: the cost of each insertion is the rows it moves, not
// the column's length. The spare room is Armadillo's own (`n_alloc`): a copy of the column is exact,
// and the room's pages are not touched before rows are written there.
class MIRELO_CORE_EXPORT ColumnGrowth
{
public:
    // Inserts `count` values before `row` (at most the column's length; std::out_of_range otherwise).
    // The values may lie in the column itself.
    static void insertRows(arma::vec &column, arma::uword row, const double *values, arma::uword count);

    // Elements the column holds without moving to new memory.
    static arma::uword capacity(const arma::vec &column);
};
