/*
 * Smooths by convolution with distance-based weights that are divided by their sum, so flat areas
 * away from the border keep their level.
 */
#include "imagefiltergauss2d.h"

#include "filtermath.h"

ImageFilterGauss2D::ImageFilterGauss2D(ImageManager *im) : ImageFilterWindow(im)
{
    m_name = QStringLiteral("Gaussian 2D");
    m_type = MireloImaging::ImageFilterType::Gauss2D;
}

arma::fmat ImageFilterGauss2D::kernel(int rows, int cols)
{
    // Integer halves choose the centre cell: 5 rows give row 2, and 4 rows also give row 2.
    arma::fmat k = FilterMath::distanceWeights(rows, cols, rows / 2, cols / 2);
    const float sum = arma::accu(k);
    return k / sum;
}

void ImageFilterGauss2D::apply(MireloImage *, QSharedPointer<arma::Mat<float>> data)
{
    int rows = 0, cols = 0;
    if (!data || !takeSizes(*data, rows, cols))
        return;
    *data = FilterMath::convolveSame(*data, kernel(rows, cols));
}
