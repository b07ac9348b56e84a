#pragma once

#include "imagegraphicsitem.h"
#include "mireloarray.h"

// A single-channel map, rendered through the image's plot with its gradient and limits.
class ImageGraphicsItem2D : public ImageGraphicsItem
{
public:
    ImageGraphicsItem2D(ImageManager *manager, QSharedPointer<MireloImage> image, QGraphicsItem *parent = nullptr);
    ~ImageGraphicsItem2D() override;

    // Takes the matrix (may be null) and renders. GUI thread: the plot is a widget.
    void setImageData(QSharedPointer<arma::fmat> data);
    void generatePixmaps() override;
    void clearData() override;
    // How often the plot factory was asked, for the tests of the display-hash rule.
    int plotCount() const { return m_plotCount; }

private:
    QSharedPointer<arma::fmat> m_data;
    int m_plotCount = 0;
};
