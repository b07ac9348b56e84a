#pragma once

#include "imagegraphicsitem.h"
#include "mireloarray.h"
#include "mireloimage.h"

#include <QImage>

#include <memory>

class MapRaster;
class QThread;

// A single-channel map, rendered through the image's plot with its gradient and limits. A large map
// (more cells than kLargeCells) is drawn instead from a picture made on a worker (prepare), and the
// views that zoom into it lay finer tiles of the visible part over that picture.
class ImageGraphicsItem2D : public ImageGraphicsItem
{
public:
    static constexpr arma::uword kLargeCells = arma::uword(1) << 20;
    static bool isLarge(const arma::fmat *matrix) { return matrix && matrix->n_elem > kLargeCells; }

    // The worker's part of a large map's rendering: its look, its cells as a raster and the whole map
    // at the item's picture size.
    struct Prepared
    {
        QSharedPointer<arma::fmat> data;
        MireloImage::Look look;
        std::shared_ptr<const MapRaster> raster;
        QImage map;
        uint displayHash = 0;
        // The thread it was made on.
        QThread *madeOn = nullptr;
    };

    ImageGraphicsItem2D(ImageManager *manager, QSharedPointer<MireloImage> image, QGraphicsItem *parent = nullptr);
    ~ImageGraphicsItem2D() override;

    // Takes the matrix (may be null) and renders. GUI thread: the plot is a widget.
    void setImageData(QSharedPointer<arma::fmat> data);
    void generatePixmaps() override;
    void clearData() override;
    // How often the plot factory was asked, for the tests of the display-hash rule.
    int plotCount() const { return m_plotCount; }

    // The size of the map picture the item draws, and the display hash of what it shows now.
    QSize pictureSize() const { return QSize(imageWidth(), imageHeight()); }
    uint currentDisplayHash() const { return lastDisplayHash(); }
    // Any thread: the worker's part for data, pictured at size; displayHash is what it will show.
    static Prepared prepare(MireloImage &image, QSharedPointer<arma::fmat> data, const QSize &size, uint displayHash);
    // GUI thread: shows a prepared picture (its colour scale is drawn here, at the scale's own size).
    void setPrepared(const Prepared &prepared);
    // The raster of the large map shown, null for a map drawn through the plot.
    std::shared_ptr<const MapRaster> raster() const;
    // The thread the shown large map's picture was made on (null for a map drawn through the plot).
    QThread *preparedOn() const;

    // Finer pictures laid over the map: each tile is the part of the whole picture at size whole that
    // it covers. A tile of another whole size drops those held; the item keeps at most kMaxTiles.
    static constexpr int kMaxTiles = 96;
    void addTile(const QSize &whole, const QRect &part, const QImage &tile);
    void clearTiles();
    QSize tileWhole() const;
    int tileCount() const;
    // How many tiles the last paint drew.
    int lastPaintedTiles() const { return m_paintedTiles; }

protected:
    void paintDetail(QPainter *painter, const QRectF &exposed) const override;

private:
    struct Tile
    {
        QRect part;
        QImage image;
    };

    QPixmap scalePicture(QCustomPlot &plot) const;

    QSharedPointer<arma::fmat> m_data;
    std::shared_ptr<const MapRaster> m_raster;
    QThread *m_preparedOn = nullptr;
    QSize m_tileWhole;
    QList<Tile> m_tiles;
    mutable int m_paintedTiles = 0;
    int m_plotCount = 0;
};
