#pragma once

#include "mireloarray.h"

#include <qcustomplot.h>

#include <QImage>
#include <QRect>
#include <QSharedPointer>
#include <QSize>

#include <vector>

// The colours of a map's cells as a picture, made on any thread. The whole map is spread over a
// picture of a chosen size as the map plot draws it: key index (matrix row) from left to right,
// value index (matrix column) from bottom to top, each pixel the colour of the cell under its centre,
// a NaN cell transparent. Any part of that picture can be made alone, so a large map is drawn in tiles.
class MapRaster
{
public:
    MapRaster(QSharedPointer<const arma::fmat> cells, const QCPColorGradient &gradient, const QCPRange &range,
              bool logarithmic);

    // The pixels of part (in the whole picture's pixels, clipped to it) of the whole picture of size whole.
    QImage render(const QSize &whole, const QRect &part) const;
    QImage render(const QSize &whole) const { return render(whole, QRect(QPoint(0, 0), whole)); }

    // The cell index under the centre of pixel p of n pixels along a side of cells cells.
    static arma::uword cellOf(int p, int n, arma::uword cells);

    const arma::fmat &cells() const { return *m_cells; }

private:
    QSharedPointer<const arma::fmat> m_cells;
    QCPColorGradient m_gradient;
    QCPRange m_range;
    bool m_logarithmic;
};
