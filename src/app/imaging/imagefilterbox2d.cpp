/*
 * Averages a rectangular window in place by two one-dimensional passes, first along the rows and
 * then down the columns, instead of one two-dimensional convolution.
 */
#include "imagefilterbox2d.h"

#include "filtermath.h"

ImageFilterBox2D::ImageFilterBox2D(ImageManager *im) : ImageFilterWindow(im)
{
    m_name = QStringLiteral("Box 2D");
    m_type = MireloImaging::ImageFilterType::Box2D;
}

void ImageFilterBox2D::apply(MireloImage *, QSharedPointer<arma::Mat<float>> data)
{
    int rows = 0, cols = 0;
    if (!data || !takeSizes(*data, rows, cols))
        return;
    // Handled before the weight is formed, which would otherwise divide by zero.
    if (rows == 0 || cols == 0) {
        data->zeros();
        return;
    }
    // The kernel's single-precision weight, applied once after both passes.
    const float weight = 1.0f / float(rows * cols);
    // This pass keeps plain sums with factor 1; for a 3 x 5 window the second pass then scales by
    // 1/15.
    FilterMath::windowSumsAlongRows(*data, cols, 1.0f);
    FilterMath::windowSumsDownColumns(*data, rows, weight);
}
