#pragma once

#include "imagegraphicsview.h"
#include "mireloarray.h"

#include <QSharedPointer>

class ImageGraphicsItem2D;
class ImageManager;
class MireloImage;
class OverlayWidget;
class QLabel;

// One map shown large, with its colour scale in a box at the bottom-left corner. Ctrl and the wheel
// or a pinch zoom. Only the newest matrix delivered is rendered, on this thread, once the event
// loop comes round.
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

Q_SIGNALS:
    // A redraw has been shown (its pictures, geometry and colour scale in place).
    void redrawn();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void onImageDataReady(QSharedPointer<MireloImage> image, QSharedPointer<arma::fmat> matrix);
    void renderNewest();
    void onRedrawFinished();
    void clearImage();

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
};
