#pragma once

#include "imagefilterwindow.h"

// Weighted average over m_rows x m_cols pixels, weights exp(-d / 2) of the distance d from the centre.
class ImageFilterGauss2D : public ImageFilterWindow
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit ImageFilterGauss2D(ImageManager *im);

    void apply(MireloImage *image, QSharedPointer<arma::Mat<float>> data) override;

    // The normalised kernel of that size.
    static arma::fmat kernel(int rows, int cols);
};
