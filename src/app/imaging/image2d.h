#pragma once

#include "imagegraphicsview.h"
#include "mireloarray.h"

#include <QSharedPointer>
#include <QTimer>

class ImageGraphicsItem2D;
class ImageManager;
class MapTiles;
class MireloImage;
class OverlayWidget;
class QLabel;
class QProgressBar;

// One map shown large, with its colour scale in a box at the bottom-left corner. Ctrl and the wheel
// or a pinch zoom. Only the newest matrix delivered is rendered, once the event loop comes round: on
// this thread through the plot, or for a large map on a worker, whose picture is then shown here;
// zoomed in, finer tiles of the visible part of a large map follow, also made on workers. A progress
// bar in the top-right corner shows that work.
class Image2D : public ImageGraphicsView
{
    Q_OBJECT

public:
    Image2D(QWidget *parent, ImageManager *manager);
    ~Image2D() override;

    void setImageManager(ImageManager *manager);
    void setImage(QSharedPointer<MireloImage> image);
    QSharedPointer<MireloImage> image() const { return m_image; }
    void resetDisplayHash();
    void setColorScaleVisible(bool visible);
    bool isColorScaleVisible() const;
    void setFitOnUpdate(bool fit) { m_fitOnUpdate = fit; }
    QPixmap scalePixmap() override;

    ImageGraphicsItem2D *item() const { return m_item; }
    QLabel *scaleLabel() const { return m_label; }
    double zoom() const { return m_zoom; }
    MapTiles *tiles() const { return m_tiles; }
    QProgressBar *progressBar() const { return m_progress; }
    // Whether the picture of a large map is being made.
    bool isPreparing() const { return m_preparing; }

Q_SIGNALS:
    // A redraw has been shown (its pictures, geometry and colour scale in place).
    void redrawn();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void onImageDataReady(QSharedPointer<MireloImage> image, QSharedPointer<arma::fmat> matrix);
    void renderNewest();
    void onRedrawFinished();
    void clearImage();
    void prepareLarge(QSharedPointer<arma::fmat> matrix);
    // Asks for the tiles the zoom and the visible part need (none at a zoom the picture covers).
    void updateDetail();
    void showProgress();

    QSharedPointer<MireloImage> m_image;
    ImageGraphicsItem2D *m_item = nullptr;
    OverlayWidget *m_overlay = nullptr;
    QLabel *m_label;
    ImageManager *m_manager = nullptr;
    double m_zoom = 1.0;
    bool m_fitOnUpdate = false;
    // The newest delivery waiting for its rendering.
    QSharedPointer<arma::fmat> m_newest;
    bool m_renderScheduled = false;
    MapTiles *m_tiles = nullptr;
    QProgressBar *m_progress = nullptr;
    QTimer m_detailTimer;
    int m_prepareGeneration = 0;
    bool m_preparing = false;
};
