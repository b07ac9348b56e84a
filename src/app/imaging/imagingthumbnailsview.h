#pragma once

#include "imagegraphicsitem2d.h"
#include "mireloarray.h"
#include "mireloimaging.h"

#include <QDateTime>
#include <QFuture>
#include <QFutureWatcher>
#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>

#include <functional>
#include <memory>

class GraphicsFlowLayout;
class ImageManager;
class MireloImage;
class OverlayMessage;
class QGraphicsWidget;
class QProgressBar;
class QToolButton;

// Every map of a manager as a thumbnail in rows that fit the view's width. Changed maps are
// computed on the global pool and rendered on this thread, one per pass of the event loop, while a
// banner shows the progress and offers to abort; the picture of a large map is made on the pool too.
class ImagingThumbnailsView : public QGraphicsView
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit ImagingThumbnailsView(QWidget *parent = nullptr);
    // Cancels the batch and waits for its workers; then the scene goes with every thumbnail.
    ~ImagingThumbnailsView() override;

    void setImageManager(ImageManager *manager);
    // The time the layout throttle reads; the system clock by default.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // For the tests and the export: the thumbnail of an image, the queue, the banner.
    ImageGraphicsItem2D *itemOf(const QSharedPointer<MireloImage> &image) const { return m_imageItems.value(image); }
    QList<QSharedPointer<MireloImage>> pendingImages() const { return m_pending; }
    QList<QSharedPointer<MireloImage>> processingImages() const { return m_processing; }
    bool isProcessing() const;
    QProgressBar *progressBar() const { return m_progressBar; }
    OverlayMessage *overlay() const { return m_overlay; }
    QToolButton *abortButton() const { return m_abortButton; }
    GraphicsFlowLayout *flowLayout() const { return m_layout; }
    QDateTime lastRefresh() const { return m_lastRefresh; }

public Q_SLOTS:
    void refreshLayout();
    void setUpdateMode(MireloImaging::OverviewUpdateMode mode);
    void updateNow();
    void updateImageGeometry(QSharedPointer<MireloImage> image);
    // Cancels the batch and drops its queued renderings; skipped maps keep their pictures.
    void abortUpdate();

Q_SIGNALS:
    void imageDoubleClicked(QSharedPointer<MireloImage> image);
    // A batch has ended, finished or aborted, with nothing left to render.
    void batchEnded();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Job
    {
        int batch;
        QSharedPointer<MireloImage> image;
        QSharedPointer<arma::fmat> matrix;
        // A large map's picture, made by the worker too.
        std::shared_ptr<const ImageGraphicsItem2D::Prepared> prepared;
    };

    void addImageItem(QSharedPointer<MireloImage> image);
    void removeImageItem(QSharedPointer<MireloImage> image);
    void clearImageItems();
    void queueChangedImages(QList<QSharedPointer<MireloImage>> images);
    // Worker side: the matrix of one image, handed to this thread.
    void computeThumbnail(int batch, const QSharedPointer<MireloImage> &image, const QSize &pictureSize);
    void enqueue(Job job);
    void renderNextJob();
    void renderJob(const Job &job);
    // Stops the running batch and waits for its workers; queued renderings are dropped.
    void stopBatch();
    void endBatchIfDone();

    ImageManager *m_imageManager = nullptr;
    QGraphicsWidget *m_container;
    GraphicsFlowLayout *m_layout;
    QHash<QSharedPointer<MireloImage>, ImageGraphicsItem2D *> m_imageItems;
    QFuture<void> m_future;
    QFutureWatcher<void> m_watcher;
    QProgressBar *m_progressBar;
    OverlayMessage *m_overlay;
    QToolButton *m_abortButton;
    QList<QSharedPointer<MireloImage>> m_processing;
    QList<QSharedPointer<MireloImage>> m_pending;
    QDateTime m_lastRefresh;
    Clock m_clock;
    QMetaObject::Connection m_changedConnection;
    // The batch number: renderings of an earlier batch are dropped when they arrive.
    int m_batch = 0;
    bool m_batchOpen = false;
    QList<Job> m_jobs;
    bool m_renderScheduled = false;
    QSet<QSharedPointer<MireloImage>> m_rendered;
};
