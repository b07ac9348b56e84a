/*
 * Shows maps as graphics items in a flow layout and refreshes changed ones in batches. Change
 * signals fill a pending list, which updateNow() turns into a batch; its workers fetch the
 * matrices, prepare pictures of large maps and post jobs back to the view's thread. There a chain
 * of zero timers renders the jobs one by one, and the batch closes once the workers are done and
 * the queue is empty. A batch number, raised whenever a batch is started, superseded or aborted,
 * lets late jobs be recognised and dropped.
 */
#include "imagingthumbnailsview.h"

#include "async/mapeach.h"
#include "graphicsflowlayout.h"
#include "imagegraphicsitem2d.h"
#include "imagemanager.h"
#include "imagingsettings.h"
#include "imagingthumbnailsscene.h"
#include "mireloimage.h"
#include "widgets/overlaymessage.h"

#include <QDebug>
#include <QGraphicsWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

using MireloImaging::OverviewUpdateMode;

ImagingThumbnailsView::ImagingThumbnailsView(QWidget *parent)
    : QGraphicsView(parent), m_layout(new GraphicsFlowLayout), m_lastRefresh(QDateTime::currentDateTime()),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    MireloImaging::registerMetaTypes();
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    viewport()->setAttribute(Qt::WA_MouseTracking);
    setScene(new ImagingThumbnailsScene);

    m_container = new QGraphicsWidget(nullptr, Qt::WindowFlags());
    m_container->setLayout(m_layout);
    scene()->addItem(m_container);
    m_container->setVisible(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_overlay = new OverlayMessage(this, OverlayMessage::Info, tr("Processing images..."), 0, 0.5f, 40, 10);
    m_progressBar = new QProgressBar(m_overlay);
    m_overlay->addButton(m_progressBar);
    m_overlay->setCloseButtonVisible(false);
    m_overlay->hide();
    m_abortButton = new QToolButton(m_overlay);
    m_abortButton->setText(tr("Abort update"));
    m_overlay->addButton(m_abortButton);

    connect(m_abortButton, &QToolButton::clicked, this, &ImagingThumbnailsView::abortUpdate);
    // Workers post their jobs before the future finishes, so those jobs are already queued here
    // when this notice arrives; endBatchIfDone() then leaves the closing to renderNextJob().
    connect(
        &m_watcher, &QFutureWatcherBase::finished, this, [this] { endBatchIfDone(); }, Qt::QueuedConnection);
    connect(
        &m_watcher, &QFutureWatcherBase::canceled, this,
        [this] {
            // A notice of a superseded batch may arrive after the next has started.
            if (!m_future.isCanceled())
                return;
            m_overlay->hide();
            refreshLayout();
        },
        Qt::QueuedConnection);
}

ImagingThumbnailsView::~ImagingThumbnailsView()
{
    // Workers hold a plain pointer to this view, so they must have ended before its members go.
    // The scene has no parent and a view does not own its scene, hence the explicit delete, which
    // takes the container and its thumbnails along.
    stopBatch();
    async::takeBack(m_processing);
    QGraphicsScene *own = scene();
    setScene(nullptr);
    delete own;
}

bool ImagingThumbnailsView::isProcessing() const
{
    return m_batchOpen;
}

void ImagingThumbnailsView::setImageManager(ImageManager *manager)
{
    m_imageManager = manager;
    connect(manager, &ImageManager::imageCreated, this, &ImagingThumbnailsView::addImageItem, Qt::QueuedConnection);
    connect(manager, &ImageManager::imagesCleared, this, &ImagingThumbnailsView::clearImageItems, Qt::QueuedConnection);
    connect(manager, &ImageManager::imageDiscarded, this,
            [this](QSharedPointer<MireloImage> image, int) { removeImageItem(image); });
    const bool automatic = QSettings().value(QStringLiteral("Imaging/AutomaticUpdate"), true).toBool();
    // Comes after the manager is stored, because setUpdateMode() returns at once without one.
    setUpdateMode(automatic ? OverviewUpdateMode::Automatic : OverviewUpdateMode::OnDemand);
}

void ImagingThumbnailsView::setUpdateMode(OverviewUpdateMode mode)
{
    if (!m_imageManager)
        return;
    // One connection serves both modes. Dropping it first keeps a change of mode, or a repeated
    // call, from handling the same signal twice.
    disconnect(m_changedConnection);
    if (mode == OverviewUpdateMode::Automatic) {
        m_changedConnection = connect(
            m_imageManager, &ImageManager::imagesChanged, this,
            [this](QList<QSharedPointer<MireloImage>> images) {
                // Replaces the list instead of adding to it; updateNow() puts back what a running
                // batch has not rendered yet.
                m_pending = images;
                updateNow();
            },
            Qt::QueuedConnection);
    } else {
        m_changedConnection = connect(m_imageManager, &ImageManager::imagesChanged, this,
                                      &ImagingThumbnailsView::queueChangedImages, Qt::QueuedConnection);
    }
}

namespace {

// Each image once, first comers first.
QList<QSharedPointer<MireloImage>> distinct(const QList<QSharedPointer<MireloImage>> &images)
{
    QList<QSharedPointer<MireloImage>> result;
    QSet<QSharedPointer<MireloImage>> seen;
    for (const auto &image : images)
        if (!seen.contains(image)) {
            seen.insert(image);
            result << image;
        }
    return result;
}

} // namespace

void ImagingThumbnailsView::queueChangedImages(QList<QSharedPointer<MireloImage>> images)
{
    // With A and B pending, a change of B and C leaves A, B, C: a map changed several times is
    // computed once.
    m_pending = distinct(m_pending + images);
}

void ImagingThumbnailsView::addImageItem(QSharedPointer<MireloImage> image)
{
    // The container owns the item as its child, while the layout and the hash keep plain pointers
    // to it, so removeImageItem() has to clear both before it deletes the item.
    auto *item = new ImageGraphicsItem2D(m_imageManager, image, m_container);
    item->setAcceptHoverEvents(true);
    item->setThumbnail(true);
    item->setFlags(QGraphicsItem::ItemIsSelectable);
    m_layout->insertItem(-1, item);
    m_imageItems[image] = item;
}

void ImagingThumbnailsView::removeImageItem(QSharedPointer<MireloImage> image)
{
    if (ImageGraphicsItem2D *item = m_imageItems.value(image)) {
        for (int i = 0; i < m_layout->count(); ++i)
            if (m_layout->itemAt(i) == item)
                m_layout->removeAt(i);
        scene()->removeItem(item);
        m_imageItems.remove(image);
        delete item;
    }
    refreshLayout();
}

void ImagingThumbnailsView::clearImageItems()
{
    // childItems() returns a copy of the list, so children leaving the container as they are
    // deleted do not disturb the loop.
    const QList<QGraphicsItem *> children = m_container->childItems();
    for (QGraphicsItem *child : children)
        delete child;
    m_imageItems.clear();
    m_pending.clear();
}

// Blocks until the maps already being computed are done. Their enqueue() calls may still wait in
// the event loop afterwards; the raised batch number makes enqueue() drop them.
void ImagingThumbnailsView::stopBatch()
{
    m_watcher.cancel();
    m_future.cancel();
    m_future.waitForFinished();
    ++m_batch;
    m_jobs.clear();
}

void ImagingThumbnailsView::updateNow()
{
    if (m_batchOpen) {
        qDebug() << "NOTE: Images were already being processed from some earlier request...";
        stopBatch();
        // What the superseded batch did not render still shows older settings: it goes again.
        QList<QSharedPointer<MireloImage>> unrendered;
        for (const auto &image : qAsConst(m_processing))
            if (!m_rendered.contains(image))
                unrendered << image;
        m_pending = distinct(m_pending + unrendered);
    }
    async::takeBack(m_processing);
    m_processing = m_pending;
    m_pending.clear();
    m_rendered.clear();
    // Superseding batch 4 raises the number to 5 in stopBatch() and to 6 here. Jobs are only
    // compared for equality, so gaps do no harm.
    ++m_batch;
    m_batchOpen = true;
    m_progressBar->setMaximum(m_processing.size());
    m_progressBar->setValue(0);
    m_overlay->show();
    // Copied for the workers, which must report the batch they were started for and not the one
    // current when they finish.
    const int batch = m_batch;
    // The items' picture sizes, read here for the workers.
    QHash<MireloImage *, QSize> sizes;
    for (const auto &image : qAsConst(m_processing))
        if (ImageGraphicsItem2D *item = m_imageItems.value(image))
            sizes.insert(image.data(), item->pictureSize());
    // A map without an item gets a default QSize, which counts as empty, so computeThumbnail()
    // prepares no picture for it.
    m_future = async::mapEach(m_processing, [this, batch, sizes](const QSharedPointer<MireloImage> &image) {
        computeThumbnail(batch, image, sizes.value(image.data()));
    });
    // The watcher also reports a future that finished before this call, so even a very quick batch
    // gets closed.
    m_watcher.setFuture(m_future);
}

// Unlike stopBatch() this does not wait for the workers. The batch stays open until the finished
// notice, or a renderNextJob() call that finds the queue empty, lets endBatchIfDone() close it.
void ImagingThumbnailsView::abortUpdate()
{
    m_watcher.cancel();
    // Renderings still on their way are dropped; skipped maps keep their pictures.
    ++m_batch;
    m_jobs.clear();
}

void ImagingThumbnailsView::computeThumbnail(int batch, const QSharedPointer<MireloImage> &image,
                                             const QSize &pictureSize)
{
    QSharedPointer<arma::fmat> matrix;
    std::shared_ptr<const ImageGraphicsItem2D::Prepared> prepared;
    if (image) {
        try {
            // Should prepare() throw, the matrix is already set and renderJob() hands it to the
            // item unprepared.
            matrix = image->data();
            if (ImageGraphicsItem2D::isLarge(matrix.data()) && !pictureSize.isEmpty())
                prepared = std::make_shared<ImageGraphicsItem2D::Prepared>(
                    ImageGraphicsItem2D::prepare(*image, matrix, pictureSize, image->displayHash(0)));
        } catch (const std::exception &e) {
            qDebug() << "Could not compute the thumbnail of" << image->name() << ":" << e.what();
        }
    }
    // Posted after a failure or for a null image too, so that the map still counts in the
    // progress. The item itself is touched only on the view's thread.
    Job job{batch, image, matrix, prepared};
    QMetaObject::invokeMethod(
        this, [this, job] { enqueue(job); }, Qt::QueuedConnection);
}

void ImagingThumbnailsView::enqueue(Job job)
{
    if (job.batch != m_batch)
        return;
    m_jobs.append(std::move(job));
    // A single timer chain serves the queue. Jobs arriving while it runs just join; a second chain
    // would render two jobs per pass.
    if (!m_renderScheduled) {
        m_renderScheduled = true;
        QTimer::singleShot(0, this, &ImagingThumbnailsView::renderNextJob);
    }
}

void ImagingThumbnailsView::renderNextJob()
{
    // The chain makes one pass more than there are jobs: after three jobs, the fourth pass clears
    // the flag and tries to end the batch.
    if (m_jobs.isEmpty()) {
        m_renderScheduled = false;
        endBatchIfDone();
        return;
    }
    const Job job = m_jobs.takeFirst();
    // An exception leaving this slot would skip the next timer while m_renderScheduled stayed
    // true, and later jobs would never be rendered.
    try {
        renderJob(job);
    } catch (const std::exception &e) {
        qDebug() << "Could not render a thumbnail:" << e.what();
    }
    // One plot per pass of the event loop.
    QTimer::singleShot(0, this, &ImagingThumbnailsView::renderNextJob);
}

void ImagingThumbnailsView::renderJob(const Job &job)
{
    // Marked before the checks, so a map whose item is gone still moves the progress bar and is
    // not taken up again by a superseding batch.
    m_rendered.insert(job.image);
    m_progressBar->setValue(m_rendered.size());
    if (!job.image) {
        qDebug() << "Trying to update null image!";
        return;
    }
    if (!m_imageItems.contains(job.image)) {
        qDebug() << "Trying to update an image without an item!";
        return;
    }
    ImageGraphicsItem2D *item = m_imageItems.value(job.image);
    if (!item) {
        qDebug() << "Trying to update an image with a null item!";
        return;
    }
    // A prepared picture whose hash equals the item's current one is dropped and the item keeps
    // what it has; without a prepared picture the item gets the matrix.
    if (job.prepared && job.prepared->displayHash != item->currentDisplayHash())
        item->setPrepared(*job.prepared);
    else if (!job.prepared)
        item->setImageData(job.matrix);
    updateImageGeometry(job.image);
    refreshLayout();
}

// Called from the finished notice and from the end of the render queue, since either may come
// last. The open flag lets only one of them emit batchEnded().
void ImagingThumbnailsView::endBatchIfDone()
{
    if (!m_batchOpen || !m_future.isFinished() || !m_jobs.isEmpty())
        return;
    // Must be cleared before refreshLayout(), whose throttle applies only to an open batch;
    // otherwise the final layout could be skipped.
    m_batchOpen = false;
    m_overlay->hide();
    refreshLayout();
    Q_EMIT batchEnded();
}

void ImagingThumbnailsView::updateImageGeometry(QSharedPointer<MireloImage> image)
{
    ImageGraphicsItem2D *item = m_imageItems.value(image);
    if (!item)
        return;
    item->updateGeometry();
    item->update(item->boundingRect());
}

void ImagingThumbnailsView::refreshLayout()
{
    const QDateTime now = m_clock();
    // With the last layout at 0 ms, a call at 99 ms returns and one at 100 ms goes through.
    if (m_batchOpen && m_lastRefresh.msecsTo(now) < 100)
        return;
    const QRectF r = QRectF(viewport()->rect());
    m_container->setGeometry(r);
    m_layout->invalidate();
    m_layout->updateGeometry();
    m_layout->activate();
    // The width is fixed to the viewport's and the height follows from the rows, so the scene
    // grows downwards.
    const QSizeF size = m_layout->minimumSizeFor(QSizeF(r.width(), 0));
    scene()->setSceneRect(0, 0, size.width(), size.height());
    viewport()->repaint();
    m_lastRefresh = now;
}

void ImagingThumbnailsView::resizeEvent(QResizeEvent *event)
{
    refreshLayout();
    QGraphicsView::resizeEvent(event);
}

void ImagingThumbnailsView::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
}

void ImagingThumbnailsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    auto *item = dynamic_cast<ImageGraphicsItem2D *>(itemAt(event->pos()));
    // A null item means that nothing, or an item of another type, lies under the cursor; the base
    // class does not get the event then.
    if (!item)
        return;
    Q_EMIT imageDoubleClicked(item->image());
    QGraphicsView::mouseDoubleClickEvent(event);
}
