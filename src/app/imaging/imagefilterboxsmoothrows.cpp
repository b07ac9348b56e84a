/*
 * Smooths the matrix in place along its rows, scaling each window sum by 1/n, so that n = 5 gives
 * every pixel in the window the weight 0.2.
 */
#include "imagefilterboxsmoothrows.h"

#include "filtermath.h"

ImageFilterBoxSmoothRows::ImageFilterBoxSmoothRows(ImageManager *im) : ImageFilterLineSmooth(im)
{
    m_name = QStringLiteral("Box smooth rows");
    m_type = MireloImaging::ImageFilterType::BoxSmoothRows;
}

void ImageFilterBoxSmoothRows::apply(MireloImage *, QSharedPointer<arma::Mat<float>> data)
{
    int n = 0;
    if (data && takeSize(*data, n))
        FilterMath::windowSumsAlongRows(*data, n, 1.0f / float(n));
}
