/*
 * Smooths the matrix in place down its columns, scaling each window sum by 1/n, so that n = 4
 * gives every pixel in the window the weight 0.25.
 */
#include "imagefilterboxsmoothcols.h"

#include "filtermath.h"

ImageFilterBoxSmoothCols::ImageFilterBoxSmoothCols(ImageManager *im) : ImageFilterLineSmooth(im)
{
    m_name = QStringLiteral("Box smooth cols");
    m_type = MireloImaging::ImageFilterType::BoxSmoothCols;
}

void ImageFilterBoxSmoothCols::apply(MireloImage *, QSharedPointer<arma::Mat<float>> data)
{
    int n = 0;
    if (data && takeSize(*data, n))
        FilterMath::windowSumsDownColumns(*data, n, 1.0f / float(n));
}
