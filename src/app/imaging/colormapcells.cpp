#include "colormapcells.h"

#include <qcustomplot.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

// The library sets cells and alphas one call and one bounds check at a time. A derived type may
// name its protected members, and the member pointers it gives reach them on any cell map. Both
// arrays are key-major: the cell (i, j) is element i + j * key size, the order of an Armadillo
// matrix.
struct CellArrays : QCPColorMapData
{
    static double *QCPColorMapData::*values() { return &CellArrays::mData; }
    static unsigned char *QCPColorMapData::*alphas() { return &CellArrays::mAlpha; }
    static bool QCPColorMapData::*modified() { return &CellArrays::mDataModified; }
    using AlphaMaker = bool (QCPColorMapData::*)(bool initializeOpaque);
    static AlphaMaker makeAlpha() { return &CellArrays::createAlpha; }
};

// The same for the map's cells and its colour picture.
struct MapParts : QCPColorMap
{
    static QCPColorMapData *QCPColorMap::*cells() { return &MapParts::mMapData; }
    static QImage QCPColorMap::*picture() { return &MapParts::mMapImage; }
};

struct Kept
{
    std::mutex mutex;
    std::unique_ptr<QCPColorMapData> cells;
    QImage picture;
};

Kept &kept()
{
    static Kept k;
    return k;
}

} // namespace

void ColorMapCells::fill(QCPColorMapData &cells, const arma::fmat &matrix)
{
    // The size is kept when it is the same; either way the cells are marked modified, so the map
    // colours them afresh.
    cells.setSize(int(matrix.n_rows), int(matrix.n_cols));
    if (cells.isEmpty())
        return;
    cells.*CellArrays::modified() = true;
    const float *in = matrix.memptr();
    const arma::uword n = matrix.n_elem;
    double *out = cells.*CellArrays::values();
    for (arma::uword k = 0; k < n; ++k)
        out[k] = double(in[k]);
    if (!matrix.has_nan()) {
        cells.clearAlpha();
        return;
    }
    // Every alpha is written below, so the new alpha map needs no opaque fill first.
    if (!(cells.*CellArrays::alphas()) && !(cells.*CellArrays::makeAlpha())(false))
        return;
    unsigned char *alpha = cells.*CellArrays::alphas();
    for (arma::uword k = 0; k < n; ++k)
        alpha[k] = std::isnan(in[k]) ? 0 : 255;
}

void ColorMapCells::lend(QCPColorMap &map, int keys, int values)
{
    Kept &k = kept();
    std::unique_ptr<QCPColorMapData> cells;
    QImage picture;
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        if (!k.cells || k.cells->keySize() != keys || k.cells->valueSize() != values)
            return;
        cells = std::move(k.cells);
        picture = std::move(k.picture);
        k.picture = QImage();
    }
    map.setData(cells.release(), false);
    // Its only reference: the map colours into it without a copy.
    map.*MapParts::picture() = std::move(picture);
}

void ColorMapCells::keep(QCPColorMap &map)
{
    QCPColorMapData *&cells = map.*MapParts::cells();
    if (!cells || long(cells->keySize()) * long(cells->valueSize()) > kKeptCells || cells->isEmpty())
        return;
    std::unique_ptr<QCPColorMapData> taken(cells);
    cells = new QCPColorMapData(1, 1, QCPRange(0, 1), QCPRange(0, 1));
    QImage picture;
    std::swap(picture, map.*MapParts::picture());
    Kept &k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.cells = std::move(taken);
    k.picture = std::move(picture);
}

void ColorMapCells::release()
{
    Kept &k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.cells.reset();
    k.picture = QImage();
}
