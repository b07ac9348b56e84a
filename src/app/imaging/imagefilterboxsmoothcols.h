#pragma once

#include "imagefilterlinesmooth.h"

// Box average of m_n pixels along every column (a same-size convolution).
class ImageFilterBoxSmoothCols : public ImageFilterLineSmooth
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit ImageFilterBoxSmoothCols(ImageManager *im);

    void apply(MireloImage *image, QSharedPointer<arma::Mat<float>> data) override;
};
