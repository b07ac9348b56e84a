#include "imagegraphicsitem2d.h"

#include "imagemanager.h"
#include "mireloimage.h"

#include <QDebug>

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
    generatePixmaps();
}

void ImageGraphicsItem2D::clearData()
{
    const QSharedPointer<MireloImage> shown = image();
    qDebug() << Q_FUNC_INFO << (shown ? shown->name() : QString());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_data.reset();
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

    ++m_plotCount;
    std::unique_ptr<QCustomPlot> plot(image->createPlot(data, true, false));
    QCPLayoutGrid *layout = plot->plotLayout();
    auto *colorScale = qobject_cast<QCPColorScale *>(layout->elementAt(1));

    // The map alone.
    if (colorScale) {
        colorScale->setVisible(false);
        layout->takeAt(1);
        layout->simplify();
    }
    // toPixmap lays the plot out and draws it afresh; a replot would only fill the hidden widget's buffer.
    const double fraction = isThumbnail() && m_manager ? m_manager->thumbnailFraction() : 1.0;
    const QPixmap map = plot->toPixmap(0, 0, fraction);

    // The colour scale alone, at a fixed size.
    QPixmap scale;
    if (colorScale) {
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
