#pragma once

#include "imagefilterwindow.h"

// Box average over m_rows x m_cols pixels (a same-size convolution with a normalised kernel of ones).
class ImageFilterBox2D : public ImageFilterWindow
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit ImageFilterBox2D(ImageManager *im);

    void apply(MireloImage *image, QSharedPointer<arma::Mat<float>> data) override;
};
