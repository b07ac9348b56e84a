#include "colormapcells.h"

#include <qcustomplot.h>

#include <cmath>

namespace {

// The library sets cells one call and one bounds check at a time. A derived type may name its
// protected arrays, and the member pointers it gives reach them on any cell map. Both arrays are
// key-major: the cell (i, j) is element i + j * key size, the order of an Armadillo matrix.
struct CellArrays : QCPColorMapData
{
    static double *QCPColorMapData::*values() { return &CellArrays::mData; }
    static unsigned char *QCPColorMapData::*alphas() { return &CellArrays::mAlpha; }
};

} // namespace

void ColorMapCells::fill(QCPColorMapData &cells, const arma::fmat &matrix)
{
    // A new size allocates the cells and marks them modified, so the map colours them afresh.
    cells.setSize(int(matrix.n_rows), int(matrix.n_cols));
    if (cells.isEmpty())
        return;
    const float *in = matrix.memptr();
    double *out = cells.*CellArrays::values();
    for (arma::uword k = 0; k < matrix.n_elem; ++k)
        out[k] = double(in[k]);
    for (arma::uword k = 0; k < matrix.n_elem; ++k) {
        if (!std::isnan(in[k]))
            continue;
        // The first NaN makes the alpha map, opaque everywhere, through the library.
        if (!(cells.*CellArrays::alphas()))
            cells.setAlpha(int(k % matrix.n_rows), int(k / matrix.n_rows), 0);
        (cells.*CellArrays::alphas())[k] = 0;
    }
}
