/*
 * Combines channel matrices into one ARGB picture and draws a triangular legend for it.
 * setChannelImage supplies the limits, then setImageData scales a matrix to bytes, flags its NaN
 * cells, recomputes alpha and calls generatePixmaps, which assembles the picture. The byte arrays
 * share one length and one layout, index = row * columns + column, which both methods must use
 * alike. A matrix row becomes a picture column, so m_size holds rows as width and columns as
 * height.
 */
#include "imagegraphicsitemrgb.h"

#include "mireloimage.h"

#include <QDebug>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

using MireloImaging::ColorChannel;

namespace {

constexpr ColorChannel allChannels[] = {ColorChannel::Red, ColorChannel::Green, ColorChannel::Blue, ColorChannel::None,
                                        ColorChannel::Alpha};
constexpr ColorChannel colorChannels[] = {ColorChannel::Red, ColorChannel::Green, ColorChannel::Blue};

} // namespace

ImageGraphicsItemRGB::ImageGraphicsItemRGB(ImageManager *manager, QSharedPointer<MireloImage> image,
                                           QGraphicsItem *parent)
    : ImageGraphicsItem(manager, std::move(image), parent)
{
}

ImageGraphicsItemRGB::~ImageGraphicsItemRGB() = default;

// The limits are read when setImageData runs, so a new image here does not rescale bytes already
// stored.
void ImageGraphicsItemRGB::setChannelImage(Channel channel, QSharedPointer<MireloImage> image)
{
    m_channelImages.insert(channel, std::move(image));
}

// Both parts are needed: setImageData also creates zero arrays for channels that were never given
// an image, and those do not count as present.
bool ImageGraphicsItemRGB::hasChannel(Channel channel) const
{
    return m_channelImages.value(channel) && !m_channelData.value(channel).isEmpty();
}

// The channel images stay. The default QSize is invalid, which makes generatePixmaps stop after
// blanking the map.
void ImageGraphicsItemRGB::clearData()
{
    m_channelData.clear();
    m_channelNaN.clear();
    m_size = QSize();
}

void ImageGraphicsItemRGB::setImageData(Channel channel, QSharedPointer<arma::fmat> data)
{
    if (!data) {
        qDebug() << "NULL DATA SENT TO setImageData!!";
        QByteArray &bytes = m_channelData[channel];
        bytes.fill(0);
        return;
    }
    const int n = int(data->n_elem);
    m_channelData[channel] = QByteArray(n, 0);
    m_channelNaN[channel] = QByteArray(n, 0);
    if (m_channelData.value(ColorChannel::Alpha).size() != n)
        m_channelData[ColorChannel::Alpha] = QByteArray(n, 0);
    // Every other channel of another length starts again from zeros of the new size.
    for (ColorChannel c : allChannels) {
        // The contains test matters for an empty matrix: a missing entry also reports size 0 and
        // would otherwise not be created.
        if (m_channelData.value(c).size() != n || !m_channelData.contains(c))
            m_channelData[c] = QByteArray(n, 0);
        if (m_channelNaN.value(c).size() != n || !m_channelNaN.contains(c))
            m_channelNaN[c] = QByteArray(n, 0);
    }

    const QSharedPointer<MireloImage> image = m_channelImages.value(channel);
    // Without an image both limits are 0, so the equal-limits case below applies: negative values
    // give 0, the others 255.
    const QCPRange limits = image ? image->limits() : QCPRange(0, 0);
    const double lo = limits.lower, hi = limits.upper;
    m_size = QSize(int(data->n_rows), int(data->n_cols));
    const int cols = int(data->n_cols);
    // These pointers are taken once the loop above has settled the arrays; replacing an array
    // afterwards would leave them dangling.
    char *bytes = m_channelData[channel].data();
    char *nan = m_channelNaN[channel].data();
    char *alpha = m_channelData[ColorChannel::Alpha].data();
    const char *nans[] = {m_channelNaN[ColorChannel::Red].constData(), m_channelNaN[ColorChannel::Green].constData(),
                          m_channelNaN[ColorChannel::Blue].constData()};
    for (int i = 0; i < int(data->n_rows); ++i) {
        for (int j = 0; j < cols; ++j) {
            const int index = i * cols + j;
            const double v = (*data)(arma::uword(i), arma::uword(j));
            double r;
            // For limits 10 to 30, a value of 15 gives 5 * 255 / 20 = 63.75, stored as 63, and 40
            // is clamped to 255. NaN passes through so that it can be flagged below.
            if (std::isnan(v))
                r = v;
            else if (hi == lo) // no range: below it is nothing, at or above it is full
                r = v < lo ? 0.0 : 255.0;
            else
                r = qBound(0.0, (v - lo) * 255.0 / (hi - lo), 255.0);
            const bool missing = std::isnan(r);
            bytes[index] = char(missing ? 0 : int(r));
            nan[index] = char(missing ? 1 : 0);
            bool anyMissing = false;
            // The flag just written is among those read here, together with flags kept from
            // channels set earlier. One NaN in red, green or blue is enough to clear the pixel.
            for (const char *flags : nans)
                anyMissing = anyMissing || flags[index];
            alpha[index] = char(anyMissing ? 0 : 255);
        }
    }
    generatePixmaps();
    update();
}

void ImageGraphicsItemRGB::generatePixmaps()
{
    qDebug() << Q_FUNC_INFO << m_size;
    const QPixmap none;
    // Blanks the map first and keeps the legend, so an early return leaves no outdated map on
    // show. The hash is passed back unchanged, as this class does not use it to skip work.
    setPixmaps(&none, nullptr, lastDisplayHash());
    if (!image() || !m_size.isValid())
        return;
    const char *names[] = {"Found red channel:", "Found blue channel:", "Found green channel:"};
    const ColorChannel order[] = {ColorChannel::Red, ColorChannel::Blue, ColorChannel::Green};
    for (int k = 0; k < 3; ++k)
        if (hasChannel(order[k]))
            qDebug() << names[k] << m_channelImages.value(order[k])->name() << m_channelData.value(order[k]).size();

    const int width = m_size.width(), height = m_size.height();
    QImage composite(m_size, QImage::Format_ARGB32);
    const QByteArray alpha = m_channelData.value(ColorChannel::Alpha);
    const QByteArray red = hasChannel(ColorChannel::Red) ? m_channelData.value(ColorChannel::Red) : QByteArray();
    const QByteArray green = hasChannel(ColorChannel::Green) ? m_channelData.value(ColorChannel::Green) : QByteArray();
    const QByteArray blue = hasChannel(ColorChannel::Blue) ? m_channelData.value(ColorChannel::Blue) : QByteArray();
    // An absent channel has an empty array and reads as 0. The uchar cast is needed where char is
    // signed: a stored 200 would otherwise read as -56.
    auto byteAt = [](const QByteArray &bytes, int index) {
        return index < bytes.size() ? int(uchar(bytes.at(index))) : 0;
    };
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j) {
            // Same layout as in setImageData, with height equal to the matrix's column count. The
            // vertical axis is flipped: for height 4, j = 0 lands on y = 3, the bottom line.
            const int index = i * height + j;
            composite.setPixel(
                i, height - 1 - j,
                qRgba(byteAt(red, index), byteAt(green, index), byteAt(blue, index), byteAt(alpha, index)));
        }
    const QPixmap map = QPixmap::fromImage(composite);
    const QPixmap legend = QPixmap::fromImage(legendImage());
    setPixmaps(&map, &legend, lastDisplayHash());
}

QImage ImageGraphicsItemRGB::legendImage() const
{
    qDebug() << Q_FUNC_INFO << "making scale pixmap!";
    // An equilateral triangle 300 high has sides of 600 / sqrt(3) = 346.4, cut to 346.
    const int w = int(600 / std::sqrt(3.0)), h = 300;
    QImage legend(w, h, QImage::Format_ARGB32);
    legend.fill(Qt::transparent);
    {
        // This painter's scope ends before scanLine edits the pixels directly.
        QPainter painter(&legend);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.moveTo(1, 1);
        path.lineTo(w / 2, 300);
        path.lineTo(w, 1);
        path.lineTo(1, 1);
        painter.setPen(QPen(Qt::black, 3));
        painter.drawPath(path);
        const QPainter::CompositionMode mode = painter.compositionMode();
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        const double c30 = std::cos(qDegreesToRadians(30.0)), c60 = std::cos(qDegreesToRadians(60.0));
        auto fill = [&](const QColor &color, const QPointF &from, const QPointF &to) {
            QLinearGradient gradient(from, to);
            gradient.setColorAt(0, color);
            gradient.setColorAt(1, Qt::black);
            painter.fillPath(path, gradient);
        };
        // Each gradient fades from its own corner to black at the opposite side, and the Plus mode
        // adds the three up.
        fill(Qt::red, QPointF(w / 2, 300), QPointF(w / 2, 0));
        fill(Qt::green, QPointF(0, 0), QPointF(c30 * 300, c60 * 300));
        fill(Qt::blue, QPointF(w, 0), QPointF(w - c30 * 300, c60 * 300));
        painter.setCompositionMode(mode);
    }
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(legend.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) == 0)
                continue;
            // Brightens the pixel until its largest part is 255: (51, 17, 0) has factor 5 and
            // becomes (255, 85, 0). Black is handled apart, as it would divide by zero.
            const int top = qMax(qRed(p), qMax(qGreen(p), qBlue(p)));
            if (top == 0) {
                line[x] = qRgba(0, 0, 0, 255);
                continue;
            }
            const float factor = 255.0f / float(top);
            line[x] =
                qRgba(int(float(qRed(p)) * factor), int(float(qGreen(p)) * factor), int(float(qBlue(p)) * factor), 255);
        }
    }
    // Labels come after the brightening pass, which would otherwise alter their colours.
    QPainter painter(&legend);
    paintChannelLabel(painter, ColorChannel::Green, QPointF(1, 1), Qt::AlignLeft | Qt::AlignTop);
    paintChannelLabel(painter, ColorChannel::Blue, QPointF(w, 0), Qt::AlignRight | Qt::AlignTop);
    paintChannelLabel(painter, ColorChannel::Red, QPointF(w / 2, 300), Qt::AlignHCenter | Qt::AlignBottom);
    return legend;
}

void ImageGraphicsItemRGB::paintChannelLabel(QPainter &painter, Channel channel, const QPointF &anchor,
                                             Qt::Alignment alignment) const
{
    if (!hasChannel(channel))
        return;
    const QSharedPointer<MireloImage> image = m_channelImages.value(channel);
    const QString name = image->name();
    const QFontMetrics metrics = painter.fontMetrics();
    // The box starts at the anchor and is then shifted by the alignment: 100 x 20 at (173, 300),
    // centred and bottom-aligned, begins at (123, 280). The 173 limit is half the legend's width.
    QRectF box(anchor, QSizeF(qMin(173, metrics.horizontalAdvance(name) + 2), metrics.height() + 2));
    if (alignment & Qt::AlignHCenter)
        box.translate(-box.width() / 2, 0);
    else if (alignment & Qt::AlignRight)
        box.translate(-box.width(), 0);
    if (alignment & Qt::AlignVCenter)
        box.translate(0, -box.height() / 2);
    else if (alignment & Qt::AlignBottom)
        box.translate(0, -box.height());
    const QColor color = image->infoColor();
    const int gray = grayOf(color);
    // Very dark or very bright text gets a plate of the opposite grey: white text (255) gets level
    // 0, a translucent black.
    if (gray < 50 || gray > 200) {
        const int level = 255 - gray;
        QPen outline(QColor(level, level, level, 255));
        outline.setCosmetic(true);
        painter.setPen(outline);
        painter.setBrush(QColor(level, level, level, 150));
        painter.drawRect(box);
    }
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, name);
}
