/*
 * Shows one map and keeps its picture, tiles and colour scale in step with the manager. Setting an
 * image only requests its data; the delivery comes back queued, waits in m_newest and is drawn by
 * renderNewest, directly or through a worker. Both ways end in onRedrawFinished, which sizes the
 * item and announces the redraw. A generation counter tells late worker results from current ones.
 * Zooming, scrolling and resizing restart one timer, after which updateDetail chooses the tiles.
 */
#include "image2d.h"

#include "async/guardedrun.h"
#include "async/handover.h"
#include "base/logger.h"
#include "imagegraphicsitem2d.h"
#include "imagemanager.h"
#include "mapraster.h"
#include "maptiles.h"
#include "mireloimage.h"
#include "widgets/overlaywidget.h"

#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

Image2D::Image2D(QWidget *parent, ImageManager *manager) : ImageGraphicsView(parent), m_label(new QLabel)
{
    // Comes before setImageManager makes its queued connections, as Qt can queue only argument
    // types it knows.
    MireloImaging::registerMetaTypes();
    viewport()->setMouseTracking(true);
    // The scene must exist before setImageManager, which clears it and adds the item.
    setScene(new QGraphicsScene);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    if (manager)
        setImageManager(manager);
    m_overlay = new OverlayWidget(this, 2, 20, 20);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    m_overlay->setFixedSize(100, 600);
    m_label->setFixedSize(100, 600);
    m_overlay->setLayout(layout);
    // Without this attribute the viewport gets no touch events, and the pinch in viewportEvent
    // would not work.
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);

    m_tiles = new MapTiles(this);
    m_progress = new QProgressBar(this);
    m_progress->setFixedWidth(160);
    m_progress->setTextVisible(false);
    m_progress->hide();
    connect(m_tiles, &MapTiles::tileReady, this, [this](QSize whole, QRect part, QImage tile) {
        // A tile can arrive after the picture it belongs to has gone.
        if (!m_item || !m_item->raster())
            return;
        m_item->addTile(whole, part, tile);
        m_item->update();
    });
    connect(m_tiles, &MapTiles::progress, this, [this](int done, int total) {
        // While a picture is being prepared the bar is in its busy state, which tile counts must
        // not overwrite.
        if (!m_preparing && total > 0) {
            m_progress->setRange(0, total);
            m_progress->setValue(done);
        }
        showProgress();
    });
    // Zoom and scroll come in bursts: the tiles are asked for once they pause.
    m_detailTimer.setSingleShot(true);
    // Each start begins the 30 ms anew: ten wheel steps 10 ms apart lead to one request, 30 ms
    // after the last.
    m_detailTimer.setInterval(30);
    connect(&m_detailTimer, &QTimer::timeout, this, &Image2D::updateDetail);
}

Image2D::~Image2D()
{
    // A view does not own its scene, so it is deleted here, once detached; the item goes with it.
    QGraphicsScene *own = scene();
    setScene(nullptr);
    delete own;
}

void Image2D::setImageManager(ImageManager *manager)
{
    m_manager = manager;
    // Deletes the item of an earlier manager along with the rest of the scene.
    scene()->clear();
    m_item = new ImageGraphicsItem2D(manager, m_image, nullptr);
    scene()->addItem(m_item);
    m_item->setAcceptHoverEvents(true);
    m_item->setFlag(QGraphicsItem::ItemIsSelectable);

    connect(
        manager, &ImageManager::imageChanged, this,
        [this](QSharedPointer<MireloImage> image) {
            // The call is queued, so another image may be shown by the time it runs.
            if (image && image == m_image)
                m_image->requestData();
        },
        Qt::QueuedConnection);
    connect(manager, &ImageManager::imageDataReady, this, &Image2D::onImageDataReady, Qt::QueuedConnection);
    connect(
        manager, &ImageManager::stateChanged, this, [this] { m_item->update(); }, Qt::QueuedConnection);
    connect(manager, &ImageManager::imagesCleared, this, &Image2D::clearImage);
}

// Drops the image and everything on its way. The raised generation makes a running worker's result
// count as stale, and a rendering already scheduled finds no image and returns.
void Image2D::clearImage()
{
    m_image.reset();
    m_newest.reset();
    ++m_prepareGeneration;
    m_preparing = false;
    m_tiles->setRaster(nullptr);
    showProgress();
    m_item->setImage({});
    m_item->setImageData({});
    m_label->setPixmap(QPixmap());
}

// The old picture stays until the new data is delivered; a null image requests nothing.
void Image2D::setImage(QSharedPointer<MireloImage> image)
{
    m_image = std::move(image);
    if (m_image)
        m_image->requestData();
}

void Image2D::resetDisplayHash()
{
    if (m_item)
        m_item->resetDisplayHash();
}

void Image2D::setColorScaleVisible(bool visible)
{
    m_overlay->setVisible(visible);
}

bool Image2D::isColorScaleVisible() const
{
    return !m_overlay->isHidden();
}

QPixmap Image2D::scalePixmap()
{
    return m_item ? m_item->scalePixmap() : QPixmap();
}

void Image2D::onImageDataReady(QSharedPointer<MireloImage> image, QSharedPointer<arma::fmat> matrix)
{
    // Deliveries to a hidden view are dropped; showEvent asks again if the item does not yet hold
    // the current image.
    if (!isVisible() || !image || image != m_image)
        return;
    m_item->setImage(image);
    // A later delivery replaces one still waiting: only the newest is drawn.
    m_newest = matrix;
    // Three deliveries before the event loop comes round cause one rendering, with the third
    // matrix.
    if (!m_renderScheduled) {
        m_renderScheduled = true;
        QTimer::singleShot(0, this, &Image2D::renderNewest);
    }
}

void Image2D::renderNewest()
{
    // Cleared first, so that a delivery from here on schedules a rendering of its own.
    m_renderScheduled = false;
    if (!m_image)
        return;
    const QSharedPointer<arma::fmat> matrix = std::move(m_newest);
    m_newest.reset();
    if (ImageGraphicsItem2D::isLarge(matrix.data())) {
        prepareLarge(matrix);
        return;
    }
    // A large map's picture still on its way is superseded.
    ++m_prepareGeneration;
    m_preparing = false;
    m_tiles->setRaster(nullptr);
    showProgress();
    // A failed rendering is logged, and the redraw is still finished so that geometry, scale and
    // signal follow.
    try {
        m_item->setImageData(matrix);
    } catch (const std::exception &e) {
        qDebug() << "Could not render" << m_image->name() << ":" << e.what();
    }
    onRedrawFinished();
}

// Has the picture of a large map made on a worker and shows it back on this thread. The worker
// gets the picture size and display hash as values taken here, so it need not touch the item; the
// result travels in a slot shared by both steps.
void Image2D::prepareLarge(QSharedPointer<arma::fmat> matrix)
{
    // Raised before anything else, so a job still running is outdated from now on.
    const int generation = ++m_prepareGeneration;
    const QSharedPointer<MireloImage> image = m_image;
    const uint hash = image->displayHash(0);
    // Same matrix and same display settings: the picture in place still holds, and only the redraw
    // is finished.
    if (hash == m_item->currentDisplayHash() && m_item->raster() && &m_item->raster()->cells() == matrix.data()) {
        onRedrawFinished();
        return;
    }
    m_preparing = true;
    m_tiles->setRaster(nullptr);
    showProgress();
    const QSize size = m_item->pictureSize();
    auto slot = std::make_shared<ImageGraphicsItem2D::Prepared>();
    async::runThen(
        [image, matrix, size, hash, slot] {
            *slot = ImageGraphicsItem2D::prepare(*image, matrix, size, hash);
            async::handOver(slot.get());
        },
        this,
        [this, generation, image, slot](std::exception_ptr error) {
            // Runs before the checks, so a result that is then dropped is taken over too.
            async::takeOver(slot.get());
            // If job 4 ends after job 5 began, the counter says 5 and job 4 leaves the state and
            // the bar to job 5.
            if (generation != m_prepareGeneration)
                return;
            m_preparing = false;
            showProgress();
            if (error) {
                Logger()->error("Could not draw the map {}: {}", image->name().toStdString(),
                                async::describe(error).toStdString());
                return;
            }
            // Needed besides the generation, because setImage changes the image without raising
            // the counter.
            if (image != m_image)
                return;
            try {
                m_item->setPrepared(*slot);
            } catch (const std::exception &e) {
                qDebug() << "Could not render" << image->name() << ":" << e.what();
            }
            m_tiles->setRaster(slot->raster);
            // Must precede updateDetail: fitting the view changes the transform from which the
            // tile zoom is taken.
            onRedrawFinished();
            updateDetail();
        });
}

void Image2D::updateDetail()
{
    const std::shared_ptr<const MapRaster> raster = m_item ? m_item->raster() : nullptr;
    m_tiles->setRaster(raster);
    if (!raster)
        return;
    const QSize picture = m_item->pictureSize();
    // Screen pixels per picture pixel; at most 1 the picture itself is fine enough.
    const double s = transform().m11() * devicePixelRatioF();
    if (s <= 1.0 + 1e-9 || picture.isEmpty()) {
        m_tiles->clear();
        m_item->clearTiles();
        m_item->update();
        return;
    }
    // Finer than four screen pixels per cell shows nothing new: the tiles are then drawn enlarged.
    const double perCell = double(picture.width()) / double(raster->cells().n_rows);
    // For a picture 1000 wide with 500 matrix rows across it, a cell has 2 pixels and the zoom
    // stops at 2. At s = 3 the tiles are still made for a whole of 2000 pixels.
    const double zoom = std::min(s, std::max(1.0, 4.0 / perCell));
    const QSize whole(qRound(picture.width() * zoom), qRound(picture.height() * zoom));
    // The visible area goes from viewport to scene to item, then back through rotation and
    // mirroring into picture pixels. Qt applies the left factor of a product first, so toItem
    // mirrors before it rotates.
    const QPolygonF onItem = m_item->mapFromScene(mapToScene(viewport()->rect()));
    const QTransform toItem = m_item->mirrorTransform() * m_item->rotationTransform();
    const QRectF seen = toItem.inverted().map(onItem).boundingRect();
    const QRectF inWhole(seen.x() * zoom, seen.y() * zoom, seen.width() * zoom, seen.height() * zoom);
    // The aligned rectangle rounds outwards, so pixels seen only in part are included.
    m_tiles->request(whole, inWhole.toAlignedRect());
}

void Image2D::showProgress()
{
    // A busy bar while the picture is made, then the tiles done of those asked.
    if (m_preparing)
        m_progress->setRange(0, 0);
    const bool busy = m_preparing || m_tiles->pending() > 0;
    if (busy) {
        // Ten pixels from the right edge: at a width of 800 the 160 wide bar starts at 630.
        m_progress->move(width() - m_progress->width() - 10, 10);
        m_progress->raise();
    }
    m_progress->setVisible(busy);
}

// Needs both item and manager. The item gets its physical size before the scene rectangle is
// measured, and the fit comes last because it relies on that size.
void Image2D::onRedrawFinished()
{
    m_item->updateGeometry();
    m_item->setGeometry(QRectF(QPointF(0, 0), m_manager->physicalSize()));
    m_item->update();
    scene()->setSceneRect(scene()->itemsBoundingRect());
    const QPixmap scale = m_item->scalePixmap();
    m_label->setFixedSize(scale.size());
    m_overlay->setFixedSize(scale.size());
    m_label->setPixmap(scale);
    m_overlay->setStyleSheet(QStringLiteral("border: 1px solid black;  background: rgba(155,155,155,150);"));
    if (m_fitOnUpdate) {
        fitInView(m_item, Qt::KeepAspectRatio);
        centerOn(m_item);
        scene()->setSceneRect(scene()->itemsBoundingRect());
    }
    qDebug() << "DONE Updating Image2D!!";
    Q_EMIT redrawn();
}

void Image2D::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    // A view that was given no image starts with the manager's first.
    if (!m_image && m_manager && m_manager->imageCount() > 0)
        m_image = m_manager->imageAt(0);
    if (m_image && m_item && m_item->image() != m_image)
        m_image->requestData();
}

void Image2D::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
}

void Image2D::mouseReleaseEvent(QMouseEvent *event)
{
    QGraphicsView::mouseReleaseEvent(event);
}

void Image2D::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
}

void Image2D::wheelEvent(QWheelEvent *event)
{
    // Control must be the only modifier; with others held as well the wheel goes to the base
    // class.
    if (event->modifiers() == Qt::ControlModifier) {
        const QPoint cursor = event->position().toPoint();
        const QPointF before = mapToScene(cursor);
        const double factor = event->angleDelta().y() > 0 ? 1.15 : 1.0 / 1.15;
        scale(factor, factor);
        // Scrolled back so that the scene point under the cursor stays under it.
        const QPoint shift = mapFromScene(before) - cursor;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + shift.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() + shift.y());
        m_detailTimer.start();
        // Scrolling as well would move the point away again.
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void Image2D::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event)
    m_overlay->updatePosition(QRect());
    // The bar is placed from the right edge, so it has to move with the width.
    showProgress();
    m_detailTimer.start();
}

void Image2D::scrollContentsBy(int dx, int dy)
{
    ImageGraphicsView::scrollContentsBy(dx, dy);
    // Reached by scroll bars, dragging and scrolling from code alike, so each of them refreshes
    // the tiles.
    m_detailTimer.start();
}

bool Image2D::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        const auto *touch = static_cast<QTouchEvent *>(event);
        const QList<QTouchEvent::TouchPoint> points = touch->touchPoints();
        if (points.count() == 2) {
            const QTouchEvent::TouchPoint &first = points.first(), &last = points.last();
            const double start = QLineF(first.startPos(), last.startPos()).length();
            // Fingers first 100 and now 150 apart give 1.5; a start distance of zero gives no
            // change.
            double f = start > 0 ? QLineF(first.pos(), last.pos()).length() / start : 1.0;
            if (touch->touchPointStates() & Qt::TouchPointReleased) {
                // On release the factor goes into m_zoom and f returns to 1, so the scale stays
                // put and the next pinch builds on it.
                m_zoom *= f;
                f = 1;
            }
            setTransform(QTransform::fromScale(m_zoom * f, m_zoom * f));
            m_detailTimer.start();
        }
        // Qt sends the updates and the end of a touch only if its beginning was accepted.
        return true;
    }
    default:
        return QGraphicsView::viewportEvent(event);
    }
}
