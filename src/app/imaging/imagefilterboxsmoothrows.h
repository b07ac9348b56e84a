#pragma once

#include "imagefilterlinesmooth.h"

// Box average of m_n pixels along every row (a same-size convolution).
class ImageFilterBoxSmoothRows : public ImageFilterLineSmooth
{
    Q_OBJECT

public:
    explicit ImageFilterBoxSmoothRows(ImageManager *im);

    void apply(MireloImage *image, QSharedPointer<arma::Mat<float>> data) override;
};
