/*
 * Draws one image as a graphics item that a graphics layout can place: the turned and mirrored
 * pixmap, with an overlay cross, scale bar, selection frame and name on top. Its pixel size
 * follows from the manager's physical size and aspect ratio and from the configured long side, and
 * the transforms and bounds are derived from that size. Image and pixmaps are exchanged under
 * m_mutex, and paint copies them before drawing. The drawing steps save and restore the painter,
 * so the transform of one does not leak into the next.
 */
#include "imagegraphicsitem.h"

#include "imagemanager.h"
#include "imagingsettings.h"
#include "mireloimage.h"

#include <QApplication>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

#include <climits>
#include <cmath>

ImageGraphicsItem::ImageGraphicsItem(ImageManager *manager, QSharedPointer<MireloImage> image, QGraphicsItem *parent)
    : QGraphicsItem(parent), QGraphicsLayoutItem(), m_manager(manager), m_image(std::move(image)),
      m_longLength(Settings::ImageLongLength(Settings::instance()))
{
    // The layout side has to know which graphics item it stands for; here both are the same
    // object.
    setGraphicsItem(this);
}

ImageGraphicsItem::~ImageGraphicsItem() = default;

void ImageGraphicsItem::setImage(QSharedPointer<MireloImage> image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = std::move(image);
}

QSharedPointer<MireloImage> ImageGraphicsItem::image() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

QPixmap ImageGraphicsItem::scalePixmap() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scalePixmap;
}

QPixmap ImageGraphicsItem::mapPixmap() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mapPixmap;
}

void ImageGraphicsItem::resetDisplayHash()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastDisplayHash = 0;
}

uint ImageGraphicsItem::lastDisplayHash() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastDisplayHash;
}

// A null pointer keeps the pixmap already held. The hash is stored under the same hold of the
// mutex, so it changes together with the pixmaps it describes.
void ImageGraphicsItem::setPixmaps(const QPixmap *map, const QPixmap *scale, uint displayHash)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (map)
        m_mapPixmap = *map;
    if (scale)
        m_scalePixmap = *scale;
    m_lastDisplayHash = displayHash;
}

// The longer side gets m_longLength, or the manager's fraction of it for a thumbnail. With a long
// side of 500, a physical size of 200 x 100 gives width 500; 100 x 200 with aspect ratio 0.5 gives
// width 250, and imageHeight then returns 500.
int ImageGraphicsItem::imageWidth() const
{
    const QSizeF physical = m_manager ? m_manager->physicalSize() : QSizeF(500, 500);
    const float f = m_manager ? m_manager->thumbnailFraction() : 0.3f;
    if (physical.width() >= physical.height())
        return int(m_thumbnail ? double(f) * m_longLength : m_longLength);
    const float a = m_manager ? m_manager->aspectRatio() : 1.0f;
    return int(m_thumbnail ? double(f * a) * m_longLength : double(a) * m_longLength);
}

int ImageGraphicsItem::imageHeight() const
{
    const float a = m_manager ? m_manager->aspectRatio() : 1.0f;
    // Derived from the truncated width, so both sides round together: width 333 at ratio 2 gives
    // 166. The ratio must not be 0.
    return int(float(imageWidth()) / a);
}

// Turns the four corners and takes the box around them. Both end pixels count, so 500 x 250 gives
// 501 x 251 unturned and 251 x 501 at 90 degrees.
QSize ImageGraphicsItem::rotatedSize() const
{
    const QTransform rotation = QTransform().rotate(m_manager ? m_manager->rotation() : 0.0);
    const int w = imageWidth(), h = imageHeight();
    const QPoint corners[] = {QPoint(0, 0), QPoint(w, 0), QPoint(w, h), QPoint(0, h)};
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (const QPoint &corner : corners) {
        const QPoint p = rotation.map(QPointF(corner)).toPoint();
        minX = qMin(minX, p.x());
        maxX = qMax(maxX, p.x());
        minY = qMin(minY, p.y());
        maxY = qMax(maxY, p.y());
    }
    return QSize(maxX - minX + 1, maxY - minY + 1);
}

// Calls image, which locks m_mutex, so the mutex must not be held by the caller. Without an image
// the item covers the area the layout gave it.
QRectF ImageGraphicsItem::boundingRect() const
{
    if (image())
        return QRectF(QPointF(0, 0), QSizeF(rotatedSize()));
    return QRectF(QPointF(0, 0), geometry().size());
}

QSizeF ImageGraphicsItem::sizeHint(Qt::SizeHint which, const QSizeF &constraint) const
{
    switch (which) {
    case Qt::MinimumSize:
    // Minimum and preferred size are equal, so the layout is asked not to shrink the item below
    // its turned picture.
    case Qt::PreferredSize:
        return image() ? QSizeF(rotatedSize()) : QSizeF(500, 500);
    case Qt::MaximumSize:
        return QSizeF(10000, 10000);
    default:
        return constraint;
    }
}

void ImageGraphicsItem::setGeometry(const QRectF &rect)
{
    // The scene must be told before the geometry changes, because boundingRect can depend on it.
    prepareGeometryChange();
    QGraphicsLayoutItem::setGeometry(rect);
    // The layout base class just stores the rectangle; the item itself has to be moved here.
    setPos(rect.topLeft());
}

// Turning about the origin moves parts of the picture to negative coordinates, and tx and ty are
// the distances that bring them back. For 500 x 250 at 90 degrees the corner (0, 250) lands on
// (-250, 0), and tx = cos(0) * 250 = 250 moves it to x = 0. At 180 degrees tx is 500 and ty is
// 250.
QTransform ImageGraphicsItem::rotationTransform() const
{
    const double theta = m_manager ? m_manager->rotation() : 0.0;
    const double w = imageWidth(), h = imageHeight();
    auto cosd = [](double degrees) { return std::cos(qDegreesToRadians(degrees)); };
    auto sind = [](double degrees) { return std::sin(qDegreesToRadians(degrees)); };
    double tx = 0, ty = 0;
    if (theta >= 0 && theta <= 90) {
        tx = cosd(90 - theta) * h;
    } else if (theta > 90 && theta <= 180) {
        tx = cosd(theta - 180) * w + cosd(theta - 90) * h;
        ty = sind(theta - 90) * h;
    } else if (theta > 180 && theta <= 270) {
        tx = cosd(theta - 180) * w;
        ty = sind(theta - 180) * w + cosd(theta - 180) * h;
    } else {
        // Serves angles from 270 to 360 and also small negative ones: at -30 degrees cos(-300) =
        // 0.5 gives half the width, just as at 330.
        ty = cosd(theta - 270) * w;
    }
    // Rotate first, then move the turned picture back to the origin.
    return QTransform().translate(tx, ty).rotate(theta);
}

QTransform ImageGraphicsItem::mirrorTransform() const
{
    const bool horizontal = m_manager && m_manager->mirrorHorizontal();
    const bool vertical = m_manager && m_manager->mirrorVertical();
    // A factor of -1 alone would flip the picture out of its area, so the shift makes it x ->
    // width - x.
    return QTransform(horizontal ? -1 : 1, 0, 0, vertical ? -1 : 1, horizontal ? imageWidth() : 0,
                      vertical ? imageHeight() : 0);
}

// Leads from physical units to item pixels: 500 pixels for a width of 100 give a factor of 5.
// Neither side of the physical size may be 0.
QTransform ImageGraphicsItem::scaleTransform() const
{
    const QSizeF physical = m_manager ? m_manager->physicalSize() : QSizeF(500, 500);
    return QTransform::fromScale(imageWidth() / physical.width(), imageHeight() / physical.height());
}

QTransform ImageGraphicsItem::originTransform() const
{
    const QPointF origin = m_manager ? m_manager->physicalMin() : QPointF(0, 0);
    return QTransform::fromTranslate(-origin.x(), -origin.y());
}

// Ten view pixels expressed in physical units, so marks sized by it look the same at any zoom: a
// view scale of 2 and 5 pixels per unit give 10 / (2 * 5) = 1. The first view of the scene
// decides; without a view its scale counts as 1.
float ImageGraphicsItem::screenUnit() const
{
    float v = 1.0f;
    if (scene() && !scene()->views().isEmpty())
        v = float(scene()->views().first()->transform().m11());
    return 10.0f / (v * float(scaleTransform().m11()));
}

// A configured size of 10 equals one screenUnit, so text also keeps its size on screen.
float ImageGraphicsItem::fontSize() const
{
    return screenUnit() * Settings::ImagingFontSize(Settings::instance()) / 10.0f;
}

// The weights add up to 1, so the result stays within 0 to 255; pure green gives 150 and pure blue
// 28.
int ImageGraphicsItem::grayOf(const QColor &color)
{
    return int(0.3 * color.red() + 0.59 * color.green() + 0.11 * color.blue());
}

void ImageGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    Q_UNUSED(widget)
    QSharedPointer<MireloImage> image;
    // Copied under the lock but drawn without it: boundingRect below calls image, which takes the
    // same mutex and would block this thread forever.
    QPixmap map;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        image = m_image;
        map = m_mapPixmap;
    }
    if (!image) {
        qDebug() << Q_FUNC_INFO << "image is null.";
        // Without an image a diagonal cross marks the area.
        const QRectF r = option->exposedRect.isEmpty() ? boundingRect() : option->exposedRect;
        painter->drawLine(r.topLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomLeft());
        return;
    }
    // The picture has to come first, as the later steps draw over it.
    paintImage(painter, map, option->exposedRect.isEmpty() ? boundingRect() : option->exposedRect);
    if (m_manager && m_manager->overlayEnabled())
        paintOverlay(painter);
    if (image->scalebarPosition() != MireloImaging::ScaleBarPosition::None)
        paintScaleBar(painter, *image);
    if (isSelected())
        paintSelection(painter, option);
    paintInfo(painter, *image);
}

void ImageGraphicsItem::paintImage(QPainter *painter, const QPixmap &map, const QRectF &exposed) const
{
    if (map.isNull())
        return;
    painter->save();
    painter->setTransform(rotationTransform(), true);
    painter->setTransform(mirrorTransform(), true);
    const QRect target(0, 0, imageWidth(), imageHeight());
    // The target already has the right proportions, so the aspect ratio can be ignored; the fast
    // transformation does not blend neighbouring map pixels.
    painter->drawPixmap(target, map.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    // The picture's coordinates go through the mirror first, then the rotation.
    const QTransform toItem = mirrorTransform() * rotationTransform();
    // The exposed area is in item coordinates and must be brought back into those of the picture.
    // After a rotation mapRect returns the box around the turned area, which can be larger than
    // what is exposed.
    paintDetail(painter, toItem.inverted().mapRect(exposed));
    painter->restore();
}

// Draws nothing. It is called while the painter still has the rotation and mirror set, with the
// exposed area in the same coordinates.
void ImageGraphicsItem::paintDetail(QPainter *, const QRectF &) const {}

// Uses m_manager without a test, so the caller must have checked it, as paint does.
void ImageGraphicsItem::paintOverlay(QPainter *painter) const
{
    if (!m_thumbnail)
        return;
    painter->save();
    // The transform set last acts on a point first: physical origin, scale, mirror, rotation. With
    // a minimum of 10 and 5 pixels per unit, x = 30 becomes 100 before mirroring. Another order
    // would put the cross in the wrong place.
    painter->setTransform(rotationTransform(), true);
    painter->setTransform(mirrorTransform(), true);
    painter->setTransform(scaleTransform(), true);
    painter->setTransform(originTransform(), true);
    QPen pen(Qt::white, 2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen stays 2 pixels wide, while a normal one would be widened by the scale.
    pen.setCosmetic(true);
    painter->setPen(pen);
    const double s = screenUnit();
    const QPointF p = m_manager->overlayPosition();
    painter->drawLine(QPointF(p.x() - s, p.y()), QPointF(p.x() + s, p.y()));
    painter->drawLine(QPointF(p.x(), p.y() + s), QPointF(p.x(), p.y() - s));
    painter->restore();
}

void ImageGraphicsItem::paintSelection(QPainter *painter, const QStyleOptionGraphicsItem *option) const
{
    if (!m_thumbnail)
        return;
    painter->save();
    painter->setPen(QApplication::palette().color(QPalette::Highlight));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option->rect.adjusted(-1, -1, 1, 1));
    painter->restore();
}

namespace {

// The translucent grey behind light or dark labels, outlined in the same grey.
void paintBackdrop(QPainter *painter, const QRectF &rect, int gray)
{
    painter->save();
    // The inverse of the label's grey gives the contrast: light text of grey 230 gets a dark 25
    // behind it.
    const int level = 255 - gray;
    QPen outline(QColor(level, level, level, 255));
    outline.setCosmetic(true);
    painter->setPen(outline);
    painter->setBrush(QColor(level, level, level, 150));
    painter->drawRect(rect);
    painter->restore();
}

// Middle greys go without a backdrop, since their inverse is too similar to help: 128 would get
// 127.
bool needsBackdrop(int gray)
{
    return gray < 50 || gray > 200;
}

} // namespace

void ImageGraphicsItem::paintInfo(QPainter *painter, const MireloImage &image) const
{
    if (!m_thumbnail)
        return;
    painter->save();
    // Just the scale is applied, without rotation or mirror, so the name stays upright and
    // readable in the top left corner.
    painter->setTransform(scaleTransform(), true);
    // The size is cut to a whole number and kept at 1 or more, since a font size of 0 is not
    // valid.
    QFont font(QStringLiteral("Helvetica"), qMax(1, int(fontSize())), 50, false);
    painter->setFont(font);
    const QFontMetrics metrics = painter->fontMetrics();
    const QString name = image.name();
    const QColor color = image.infoColor();
    const double u = screenUnit();
    // The extra unit in width leaves half a unit on each side of the centred name.
    const QRectF box(0, 0, u + metrics.horizontalAdvance(name), metrics.height() + u * 0.5);
    const int gray = grayOf(color);
    if (needsBackdrop(gray))
        paintBackdrop(painter, box, gray);
    painter->setPen(color);
    painter->drawText(box, Qt::AlignCenter, name);
    painter->restore();
}

// Places the bar in physical units, with u as screen unit, s as font size and wp x hp as the area.
// For the bottom right with u = 1, length 20 and an area of 100 x 50 the bar starts at (79.5, 48),
// and its label lies two units higher, from y = 45 to 47.
ImageGraphicsItem::ScaleBarGeometry ImageGraphicsItem::scaleBarGeometry(MireloImaging::ScaleBarPosition position,
                                                                        double u, double s, double length, double wp,
                                                                        double hp, double textWidth)
{
    using P = MireloImaging::ScaleBarPosition;
    ScaleBarGeometry g;
    const bool right = position == P::TopRight || position == P::BottomRight;
    g.below = position == P::BottomLeft || position == P::BottomRight;
    const double x = right ? (wp - length) - u / 2 : u / 2;
    const double y = g.below ? hp - 2 * u : 2 * s + 2 * u;
    g.start = QPointF(x, y);
    g.end = QPointF(x + length, y);
    g.label = QRectF(QPointF(x, y - u), QPointF(x + length, y + u)).translated(0, g.below ? -2 * u : 2 * u);
    // Makes the label exactly textWidth + 10 wide about the middle of the bar; grow is negative
    // when the label has to shrink.
    const double grow = (textWidth + 10 - g.label.width()) / 2;
    g.label.adjust(-grow, 0, grow, 0);
    // A label wider than the bar would stick out of the area, so bar and label move inwards
    // together. In the example above a text width of 30 gives a label of 40 and a shift of 15: the
    // bar then starts at 64.5 and the label ends at 94.5.
    if (g.label.width() > length) {
        const double shift = (g.label.width() - length) * 0.5 + 5;
        const QPointF move(right ? -shift : shift, 0);
        g.start += move;
        g.end += move;
        g.label.translate(move);
    }
    return g;
}

void ImageGraphicsItem::paintScaleBar(QPainter *painter, const MireloImage &image) const
{
    using S = MireloImaging::ScaleBarStyle;
    painter->save();
    const QTransform scale = scaleTransform();
    painter->setTransform(scale, true);
    const QColor color = image.infoColor();
    QPen pen = painter->pen();
    pen.setCosmetic(true);
    pen.setColor(color);
    painter->setPen(pen);
    const double u = screenUnit(), s = fontSize();
    QFont font = painter->font();
    // A point size must be above 0, which a very small fontSize would miss.
    font.setPointSizeF(qMax(0.01, s));
    painter->setFont(font);
    const double length = image.scalebarLength();
    const QRectF bounds = boundingRect();
    // The bounds are those of the turned picture, so the bar keeps to its corner of the item at
    // any rotation.
    const double hp = bounds.height() / scale.m11(), wp = bounds.width() / scale.m11();
    const QString text = QString::number(length, 'g', 6) + QStringLiteral(" µm");
    // The text width is measured after the font is set on the painter, or it would belong to
    // another size.
    const ScaleBarGeometry g = scaleBarGeometry(image.scalebarPosition(), u, s, length, wp, hp,
                                                painter->fontMetrics().horizontalAdvance(text));
    const double x = g.start.x(), y = g.start.y();

    const int gray = grayOf(color);
    if (needsBackdrop(gray)) {
        QRectF box = g.label;
        for (const QPointF &p : {QPointF(x, y - 1.2 * u), QPointF(x, y + 1.2 * u), QPointF(x + length, y - 1.2 * u),
                                 QPointF(x + length, y + 1.2 * u)})
            box = box.united(QRectF(p, QSizeF(0, 0)));
        paintBackdrop(painter, box.adjusted(-u / 4, 0, u / 4, 0), gray);
    }

    // The end ticks of the half bar point to the side of the label: up when the bar is at the
    // bottom, down when it is at the top.
    const double tick = g.below ? -u : u;
    switch (image.scalebarStyle()) {
    case S::Bar: {
        // This pen is not cosmetic, so its width u scales with the picture. The square cap adds u
        // / 2 at both ends, and the line is shortened by as much: with u = 2 and length 20 it runs
        // from x + 1 to x + 19 but covers the full 20.
        QPen bar(color, u, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter->setPen(bar);
        painter->drawLine(QPointF(x + u / 2, y), QPointF(x + length - u / 2, y));
        painter->setPen(pen);
        break;
    }
    case S::HalfBar:
        painter->drawLine(g.start, g.end);
        painter->drawLine(QPointF(x, y), QPointF(x, y + tick));
        painter->drawLine(QPointF(x + length, y), QPointF(x + length, y + tick));
        break;
    case S::Arrow: {
        painter->setBrush(color);
        painter->drawLine(g.start, g.end);
        // The bar is level, so alpha is 0 and each head is an equilateral triangle of side u with
        // its tip on the end of the bar; the corners lie 0.87 u inwards and 0.5 u above and below.
        const double alpha = std::atan2(-(g.end.y() - g.start.y()), g.end.x() - g.start.x());
        const double a60 = alpha + M_PI / 3, a120 = alpha + 2 * M_PI / 3;
        const QPointF P = g.start, E = g.end;
        const QPolygonF headP(QVector<QPointF>{P, P + QPointF(std::sin(a60) * u, std::cos(a60) * u),
                                               P + QPointF(std::sin(a120) * u, std::cos(a120) * u)});
        const QPolygonF headE(QVector<QPointF>{E, E + QPointF(-std::sin(a60) * u, std::cos(a60) * u),
                                               E + QPointF(-std::sin(a120) * u, std::cos(a120) * u)});
        painter->drawPolygon(headP, Qt::OddEvenFill);
        painter->drawPolygon(headE, Qt::OddEvenFill);
        break;
    }
    case S::Plain:
        painter->drawLine(g.start, g.end);
        painter->drawLine(QPointF(x, y - u), QPointF(x, y + u));
        painter->drawLine(QPointF(x + length, y - u), QPointF(x + length, y + u));
        break;
    // A style without a case gets neither bar nor text, but the painter saved at the top must
    // still be restored.
    default:
        painter->restore();
        return;
    }
    painter->drawText(g.label, Qt::AlignCenter, text);
    painter->restore();
}
