/*
 * Turns a matrix into a coloured picture by looking up the cell under each pixel. render() works
 * out the matrix row of each pixel column once, then takes one matrix column per scan line,
 * colours the line in a single call and blanks its NaN cells. Positions are reckoned in the whole
 * picture, so tiles made separately fit together.
 */
#include "mapraster.h"

#include <algorithm>
#include <cmath>

MapRaster::MapRaster(QSharedPointer<const arma::fmat> cells, const QCPColorGradient &gradient, const QCPRange &range,
                     bool logarithmic)
    : m_cells(std::move(cells)), m_gradient(gradient), m_range(range), m_logarithmic(logarithmic)
{
    // Builds the gradient's colour table once, so that copies made by render() share it.
    const double probe = range.lower;
    QRgb sink;
    m_gradient.colorize(&probe, m_range, &sink, 1);
}

arma::uword MapRaster::cellOf(int p, int n, arma::uword cells)
{
    // For 4 pixels over 2 cells, pixel 1 gives 1.5 * 2 / 4 = 0.75, cell 0, and pixel 2 gives 1.25,
    // cell 1. There must be at least one cell, or the unsigned cells - 1 wraps around.
    const double at = (double(p) + 0.5) * double(cells) / double(n);
    return std::min<arma::uword>(arma::uword(std::max(0.0, at)), cells - 1);
}

QImage MapRaster::render(const QSize &whole, const QRect &part) const
{
    const QRect area = part.intersected(QRect(QPoint(0, 0), whole));
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (area.isEmpty() || !m_cells || m_cells->is_empty()) {
        image.fill(Qt::transparent);
        return image;
    }
    const arma::fmat &m = *m_cells;
    // colorize() fills its table on first use; a copy per call keeps concurrent calls apart.
    QCPColorGradient gradient = m_gradient;
    std::vector<arma::uword> keys(std::size_t(area.width()));
    for (int x = 0; x < area.width(); ++x)
        keys[std::size_t(x)] = cellOf(area.left() + x, whole.width(), m.n_rows);
    std::vector<double> line(keys.size());
    for (int y = 0; y < area.height(); ++y) {
        // Value index 0 is the bottom row of the picture.
        const arma::uword value = m.n_cols - 1 - cellOf(area.top() + y, whole.height(), m.n_cols);
        const float *column = m.colptr(value);
        bool anyNan = false;
        for (std::size_t x = 0; x < keys.size(); ++x) {
            line[x] = double(column[keys[x]]);
            anyNan |= std::isnan(line[x]);
        }
        auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(y));
        gradient.colorize(line.data(), m_range, pixels, int(line.size()), 1, m_logarithmic);
        // Done after colorize(), which writes every pixel of the line; 0 is full transparency in
        // this format.
        if (anyNan)
            for (std::size_t x = 0; x < keys.size(); ++x)
                if (std::isnan(line[x]))
                    pixels[x] = 0;
    }
    return image;
}
