/*
 * Fills a QCustomPlot colour map with the cells of a float matrix in one copy, then makes the NaN
 * ones transparent and works out the data bounds.
 */
#include "matrixcolormapdata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

MatrixColorMapData::MatrixColorMapData(const arma::fmat &matrix, const QCPRange &keyRange, const QCPRange &valueRange)
    : QCPColorMapData(0, 0, keyRange, valueRange)
{
    if (matrix.is_empty())
        return;
    // The base class counts cells in int, so both sides and their product must fit: 50000 by 50000
    // is 2.5e9 cells and is refused.
    if (matrix.n_rows > arma::uword(std::numeric_limits<int>::max()) ||
        matrix.n_cols > arma::uword(std::numeric_limits<int>::max()) ||
        matrix.n_elem > arma::uword(std::numeric_limits<int>::max()))
        throw std::length_error("Colour map too large for its matrix");
    // The base's own sizing would fill every cell with 0 first; the cells are written once here.
    mData = new double[matrix.n_elem];
    mKeySize = int(matrix.n_rows);
    mValueSize = int(matrix.n_cols);
    mIsEmpty = false;
    std::copy(matrix.begin(), matrix.end(), mData);
    const float *values = matrix.memptr();
    for (arma::uword k = 0; k < matrix.n_elem; ++k) {
        if (!std::isnan(values[k]))
            continue;
        if (!mAlpha && !createAlpha(true))
            throw std::bad_alloc();
        // Alpha and cells share one order, so k indexes both.
        mAlpha[k] = 0;
    }
    recalculateDataBounds();
    mDataModified = true;
}
