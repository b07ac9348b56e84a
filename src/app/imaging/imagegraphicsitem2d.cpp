/*
 * Turns one matrix into a map picture and a colour-scale picture. generatePixmaps picks the route:
 * an external picture is scaled and shown, a small matrix is drawn through a QCustomPlot, and a
 * large one goes through prepare, which touches no item state, and then setPrepared on the GUI
 * thread. Finer tiles are held apart from the map picture and painted over it by paintDetail.
 * m_mutex guards the matrix, raster and tiles; it is not recursive, so methods copy what they
 * need, release it and only then call setPixmaps, which takes the same lock.
 */
#include "imagegraphicsitem2d.h"

#include "colormapcells.h"
#include "imagemanager.h"
#include "mapraster.h"
#include "mireloimage.h"

#include <QDebug>
#include <QPainter>
#include <QThread>

ImageGraphicsItem2D::ImageGraphicsItem2D(ImageManager *manager, QSharedPointer<MireloImage> image,
                                         QGraphicsItem *parent)
    : ImageGraphicsItem(manager, std::move(image), parent)
{
}

ImageGraphicsItem2D::~ImageGraphicsItem2D() = default;

void ImageGraphicsItem2D::setImageData(QSharedPointer<arma::fmat> data)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_data = std::move(data);
    }
    // Runs after the lock's scope has closed, because generatePixmaps takes m_mutex itself and
    // would deadlock otherwise.
    generatePixmaps();
}

// Drops the matrix, raster and tiles but leaves the rendered pictures and the display hash, so the
// item goes on showing its last map.
void ImageGraphicsItem2D::clearData()
{
    const QSharedPointer<MireloImage> shown = image();
    qDebug() << Q_FUNC_INFO << (shown ? shown->name() : QString());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_data.reset();
    m_raster.reset();
    m_tiles.clear();
    m_tileWhole = QSize();
}

ImageGraphicsItem2D::Prepared ImageGraphicsItem2D::prepare(MireloImage &image, QSharedPointer<arma::fmat> data,
                                                           const QSize &size, uint displayHash)
{
    Prepared p;
    p.data = data;
    p.displayHash = displayHash;
    p.madeOn = QThread::currentThread();
    p.look = image.look(data);
    // The range the colour scale settles on, which the map then takes.
    QCPRange range = p.look.range.sanitizedForLinScale();
    const bool logarithmic = p.look.scale == MireloImaging::ScaleType::Logarithmic;
    if (logarithmic)
        range = range.sanitizedForLogScale();
    p.raster = std::make_shared<MapRaster>(data, p.look.gradient, range, logarithmic);
    // The worker produces a QImage, since pixmaps belong to the GUI thread; setPrepared does the
    // conversion.
    p.map = p.raster->render(size);
    return p;
}

void ImageGraphicsItem2D::setPrepared(const Prepared &prepared)
{
    const QSharedPointer<MireloImage> shown = image();
    if (!shown)
        return;
    {
        // Matrix, raster and thread change under one lock, so readers never see a mix. The old
        // tiles show the previous map and must go with it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_data = prepared.data;
        m_raster = prepared.raster;
        m_preparedOn = prepared.madeOn;
        m_tiles.clear();
        m_tileWhole = QSize();
    }
    // The colour scale of the look, on a plot of one cell: the map is dropped before it is drawn.
    ++m_plotCount;
    std::unique_ptr<QCustomPlot> plot(
        shown->createPlot(QSharedPointer<arma::fmat>::create(1, 1, arma::fill::zeros), prepared.look, true, false));
    const QPixmap scale = scalePicture(*plot);
    const QPixmap map = QPixmap::fromImage(prepared.map);
    // A null scale picture is passed as null, which keeps the scale already shown. Recording the
    // hash lets a later generatePixmaps with the same hash return early.
    setPixmaps(&map, scale.isNull() ? nullptr : &scale, prepared.displayHash);
}

std::shared_ptr<const MapRaster> ImageGraphicsItem2D::raster() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_raster;
}

QThread *ImageGraphicsItem2D::preparedOn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_preparedOn is not reset when a raster is dropped, so the raster decides whether it still
    // means anything.
    return m_raster ? m_preparedOn : nullptr;
}

void ImageGraphicsItem2D::addTile(const QSize &whole, const QRect &part, const QImage &tile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (whole != m_tileWhole) {
        m_tiles.clear();
        m_tileWhole = whole;
    }
    // A tile for the same part replaces the old one and moves to the end of the list. The front is
    // therefore the oldest: with 96 tiles held, a new part pushes out the first.
    for (int i = 0; i < m_tiles.size(); ++i)
        if (m_tiles.at(i).part == part) {
            m_tiles.removeAt(i);
            break;
        }
    m_tiles.append(Tile{part, tile});
    while (m_tiles.size() > kMaxTiles)
        m_tiles.removeFirst();
}

void ImageGraphicsItem2D::clearTiles()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tiles.clear();
    m_tileWhole = QSize();
}

QSize ImageGraphicsItem2D::tileWhole() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tileWhole;
}

int ImageGraphicsItem2D::tileCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tiles.size();
}

void ImageGraphicsItem2D::paintDetail(QPainter *painter, const QRectF &exposed) const
{
    QList<Tile> tiles;
    QSize whole;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tiles = m_tiles;
        whole = m_tileWhole;
    }
    // Reset before the early return, so a paint without tiles reports 0.
    m_paintedTiles = 0;
    if (tiles.isEmpty() || whole.isEmpty())
        return;
    // Maps whole-picture pixels to item coordinates. With an item 500 wide and a whole of 2000, sx
    // is 0.25, and a part at x 400, width 200 lands at x 100, width 50.
    const double sx = double(imageWidth()) / whole.width(), sy = double(imageHeight()) / whole.height();
    for (const Tile &tile : qAsConst(tiles)) {
        const QRectF target(tile.part.x() * sx, tile.part.y() * sy, tile.part.width() * sx, tile.part.height() * sy);
        if (!target.intersects(exposed))
            continue;
        painter->drawImage(target, tile.image);
        ++m_paintedTiles;
    }
}

// Expects the map's axes as layout element 0 and the colour scale as element 1, and takes the plot
// apart to leave the scale alone. Gives a null pixmap when element 1 is no colour scale.
QPixmap ImageGraphicsItem2D::scalePicture(QCustomPlot &plot) const
{
    QCPLayoutGrid *layout = plot.plotLayout();
    auto *colorScale = qobject_cast<QCPColorScale *>(layout->elementAt(1));
    if (!colorScale)
        return QPixmap();
    plot.clearItems();
    // The map's plottable goes with its axes; the scale keeps its gradient and range.
    plot.clearPlottables();
    colorScale->setVisible(true);
    layout->remove(layout->elementAt(0));
    layout->update(QCPLayoutElement::upLayout);
    plot.resize(150, 600);
    return plot.toPixmap(150, 600, 1.0);
}

void ImageGraphicsItem2D::generatePixmaps()
{
    QSharedPointer<MireloImage> image;
    QSharedPointer<arma::fmat> data;
    uint last = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        image = m_image;
        data = m_data;
        last = m_lastDisplayHash;
    }
    if (!image) {
        const QPixmap none;
        setPixmaps(&none, &none, last);
        return;
    }
    const uint hash = image->displayHash(0);
    const QPixmap external = image->externalPixmap();
    // Tested before the data and hash checks: a picture shown in its own colours needs no matrix
    // and is scaled anew on each call.
    if (!external.isNull() && !image->externalUsesGrayscale()) {
        const QPixmap map = external.scaledToWidth(imageWidth(), Qt::FastTransformation);
        setPixmaps(&map, nullptr, hash);
        return;
    }
    if (!data) {
        qDebug() << Q_FUNC_INFO << "was going to repaint but data is null for image" << image->name();
        return;
    }
    if (hash == last)
        return;
    // The limit itself still counts as small: 1024 x 1024 cells go through the plot, 1024 x 1025
    // do not.
    if (isLarge(data.data())) {
        // Here on the calling thread; the views prepare large maps on workers and call setPrepared.
        setPrepared(prepare(*image, data, pictureSize(), hash));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raster.reset();
        m_tiles.clear();
        m_tileWhole = QSize();
    }

    ++m_plotCount;
    std::unique_ptr<QCustomPlot> plot(image->createPlot(data, true, false));
    QCPLayoutGrid *layout = plot->plotLayout();
    auto *colorScale = qobject_cast<QCPColorScale *>(layout->elementAt(1));

    // The map alone.
    if (colorScale) {
        colorScale->setVisible(false);
        // takeAt releases the scale without deleting it, as it is put back further down; simplify
        // then closes the empty column so the map gets the full width.
        layout->takeAt(1);
        layout->simplify();
    }
    // toPixmap lays the plot out and draws it afresh; a replot would only fill the hidden widget's buffer.
    const double fraction = isThumbnail() && m_manager ? m_manager->thumbnailFraction() : 1.0;
    const QPixmap map = plot->toPixmap(0, 0, fraction);

    // The map's cells and picture serve the next map of this size.
    if (auto *colorMap = qobject_cast<QCPColorMap *>(plot->plottable(0)))
        ColorMapCells::keep(*colorMap);

    // The colour scale alone, at a fixed size.
    QPixmap scale;
    if (colorScale) {
        // Must follow ColorMapCells::keep, because clearPlottables deletes the colour map that
        // keep reads.
        plot->clearItems();
        // The map's plottable goes with its axes; the scale keeps its gradient and range.
        plot->clearPlottables();
        layout->addElement(0, 1, colorScale);
        colorScale->setVisible(true);
        layout->remove(layout->elementAt(0));
        layout->update(QCPLayoutElement::upLayout);
        plot->resize(150, 600);
        scale = plot->toPixmap(150, 600, 1.0);
    }
    setPixmaps(&map, colorScale ? &scale : nullptr, hash);
}
