#pragma once

#include "mireloarray.h"

class QCPColorMapData;

// Fills a colour map's cells from a matrix: element (i, j) becomes the cell at key index i and value
// index j, and a NaN element a transparent cell (alpha 0), every other cell opaque. The cells take
// the matrix's size; a matrix without a NaN leaves them without an alpha map of their own.
class ColorMapCells
{
public:
    static void fill(QCPColorMapData &cells, const arma::fmat &matrix);
};
