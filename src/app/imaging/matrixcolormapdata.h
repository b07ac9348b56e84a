#pragma once

#include "mireloarray.h"

#include <qcustomplot.h>

// Colour-map cells filled from a map in one pass: element (i, j) is the cell at key index i and
// value index j (both column-major, so the values are copied in storage order). NaN cells get
// alpha 0; the alpha map exists only when there is one, and every other cell reads 255. The data
// bounds are the library's own (recalculateDataBounds).
class MatrixColorMapData : public QCPColorMapData
{
public:
    MatrixColorMapData(const arma::fmat &matrix, const QCPRange &keyRange, const QCPRange &valueRange);
};
