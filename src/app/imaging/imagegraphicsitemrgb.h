#pragma once

#include "imagegraphicsitem.h"
#include "mireloarray.h"

#include <QByteArray>
#include <QHash>
#include <QSize>

namespace MireloImaging {
inline uint qHash(ColorChannel value, uint seed = 0)
{
    return uint(value) ^ seed;
}
} // namespace MireloImaging

// Up to three maps as the red, green and blue parts of one picture, each scaled by its image's
// limits, with a colour-triangle legend. A pixel where a colour channel has no number is clear.
class ImageGraphicsItemRGB : public ImageGraphicsItem
{
public:
    using Channel = MireloImaging::ColorChannel;

    ImageGraphicsItemRGB(ImageManager *manager, QSharedPointer<MireloImage> image, QGraphicsItem *parent = nullptr);
    ~ImageGraphicsItemRGB() override;

    // The image whose limits scale a channel; set it before that channel's data.
    void setChannelImage(Channel channel, QSharedPointer<MireloImage> image);
    void setImageData(Channel channel, QSharedPointer<arma::fmat> data);
    bool hasChannel(Channel channel) const;
    QByteArray channelData(Channel channel) const { return m_channelData.value(channel); }
    QByteArray channelNaN(Channel channel) const { return m_channelNaN.value(channel); }
    QSize size() const { return m_size; }

    void generatePixmaps() override;
    void clearData() override;

    // The colour triangle with the present channels' names at its corners.
    QImage legendImage() const;

private:
    void paintChannelLabel(QPainter &painter, Channel channel, const QPointF &anchor, Qt::Alignment alignment) const;

    QHash<Channel, QSharedPointer<MireloImage>> m_channelImages;
    QHash<Channel, QByteArray> m_channelData;
    QHash<Channel, QByteArray> m_channelNaN;
    QSize m_size;
};
