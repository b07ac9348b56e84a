#pragma once

#include "mireloarray.h"

class QCPColorMap;
class QCPColorMapData;

// Fills a colour map's cells from a matrix: element (i, j) becomes the cell at key index i and value
// index j, and a NaN element a transparent cell (alpha 0), every other cell opaque. The cells take
// the matrix's size; a matrix without a NaN leaves them without an alpha map of their own.
//
// A map of up to kKeptCells cells can hand its cell arrays and its colour picture back when it is
// done (keep), and the next map of that size takes them (lend) instead of mapping and clearing new
// memory for them, as every thumbnail of a batch would. One set is kept; any thread.
class ColorMapCells
{
public:
    static constexpr long kKeptCells = 1L << 20;

    static void fill(QCPColorMapData &cells, const arma::fmat &matrix);
    // Gives map the kept cells and picture when they are of keys x values; else leaves it as it is.
    static void lend(QCPColorMap &map, int keys, int values);
    // Takes map's cells and picture for the next map, leaving it a single empty cell.
    static void keep(QCPColorMap &map);
    // Drops what is kept.
    static void release();
};
