#pragma once

#include "mireloimaging.h"

#include <QGraphicsItem>
#include <QGraphicsLayoutItem>
#include <QPixmap>
#include <QSharedPointer>
#include <QTransform>

#include <mutex>

class ImageManager;
class MireloImage;

// One element map in a graphics scene: a cached picture of the map, turned and mirrored as the
// manager says, with its scale bar and, for thumbnails, its name, selection frame and overlay
// marker. Also a layout item, so a graphics layout can place it.
class ImageGraphicsItem : public QGraphicsItem, public QGraphicsLayoutItem
{
public:
    // Where a scale bar and its label go, in micrometres.
    struct ScaleBarGeometry
    {
        QPointF start;
        QPointF end;
        QRectF label;
        bool below = false;
    };

    ImageGraphicsItem(ImageManager *manager, QSharedPointer<MireloImage> image, QGraphicsItem *parent = nullptr);
    ~ImageGraphicsItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr) override;
    int type() const override { return Type; }
    enum { Type = UserType + 1 };

    virtual void generatePixmaps() = 0;
    virtual void clearData() = 0;

    void setGeometry(const QRectF &rect) override;

    void setImage(QSharedPointer<MireloImage> image);
    QSharedPointer<MireloImage> image() const;
    void setThumbnail(bool thumbnail) { m_thumbnail = thumbnail; }
    bool isThumbnail() const { return m_thumbnail; }
    QPixmap scalePixmap() const;
    QPixmap mapPixmap() const;
    void resetDisplayHash();
    int imageWidth() const;
    int imageHeight() const;

    QTransform rotationTransform() const;
    QTransform mirrorTransform() const;
    QTransform scaleTransform() const;
    QTransform originTransform() const;
    // Micrometres that 10 screen pixels cover.
    float screenUnit() const;
    float fontSize() const;

    // The bar from its start point, its label box (text width given) after the moves that keep both
    // inside the map; u the screen unit, s the font size, length in micrometres, (wp, hp) the map.
    static ScaleBarGeometry scaleBarGeometry(MireloImaging::ScaleBarPosition position, double u, double s,
                                             double length, double wp, double hp, double textWidth);
    // trunc(0.3 r + 0.59 g + 0.11 b).
    static int grayOf(const QColor &color);

protected:
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF &constraint = QSizeF()) const override;

    // Swaps rendered pictures in under the item's lock; a null argument keeps that picture.
    void setPixmaps(const QPixmap *map, const QPixmap *scale, uint displayHash);
    uint lastDisplayHash() const;
    // Drawn over the map picture in its own coordinates (0, 0, imageWidth, imageHeight); exposed is
    // the part to draw in those coordinates. Nothing by default.
    virtual void paintDetail(QPainter *painter, const QRectF &exposed) const;

    ImageManager *m_manager;
    QPixmap m_scalePixmap;
    QPixmap m_mapPixmap;
    QSharedPointer<MireloImage> m_image;
    uint m_lastDisplayHash = 0;
    bool m_thumbnail = false;
    double m_longLength;
    mutable std::mutex m_mutex;

private:
    QSize rotatedSize() const;
    void paintImage(QPainter *painter, const QPixmap &map, const QRectF &exposed) const;
    void paintOverlay(QPainter *painter) const;
    void paintSelection(QPainter *painter, const QStyleOptionGraphicsItem *option) const;
    void paintInfo(QPainter *painter, const MireloImage &image) const;
    void paintScaleBar(QPainter *painter, const MireloImage &image) const;
};
