#pragma once

#include "imagefilterwindow.h"

// Median of the finite values of a window of 2 (m_rows / 2) + 1 x 2 (m_cols / 2) + 1 pixels, cut at
// the borders; a window without finite values gives NaN.
class ImageFilterMedian : public ImageFilterWindow
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit ImageFilterMedian(ImageManager *im);

    void apply(MireloImage *image, QSharedPointer<arma::Mat<float>> data) override;
};
