/*
 * Turns a filter type into a newly allocated filter, handing the image manager to its constructor
 * and returning it through the base class pointer. Each successful call makes a separate object,
 * so changing one filter's settings does not touch another's.
 */
#include "createimagefilter.h"

#include "imagefilterbox2d.h"
#include "imagefilterboxsmoothcols.h"
#include "imagefilterboxsmoothrows.h"
#include "imagefilterconvolution.h"
#include "imagefilterdeconvolution.h"
#include "imagefilterexpandbyinterpolating.h"
#include "imagefiltergauss2d.h"
#include "imagefiltermedian.h"
#include "imagefilterreplacenull.h"

#include <QDebug>

#include <stdexcept>

QSharedPointer<ImageFilter> createImageFilter(MireloImaging::ImageFilterType type, ImageManager *im)
{
    using T = MireloImaging::ImageFilterType;
    // Logged before the switch, so a type that is then rejected still leaves its number in the
    // log.
    qDebug() << Q_FUNC_INFO << "type" << MireloImaging::number(type) << MireloImaging::keyOf(type);
    switch (type) {
    case T::BoxSmoothRows:
        return QSharedPointer<ImageFilterBoxSmoothRows>::create(im);
    case T::BoxSmoothCols:
        return QSharedPointer<ImageFilterBoxSmoothCols>::create(im);
    case T::Box2D:
        return QSharedPointer<ImageFilterBox2D>::create(im);
    case T::Gauss2D:
        return QSharedPointer<ImageFilterGauss2D>::create(im);
    case T::Median:
        return QSharedPointer<ImageFilterMedian>::create(im);
    case T::ExpandByInterpolating:
        return QSharedPointer<ImageFilterExpandByInterpolating>::create(im);
    case T::Convolution:
        return QSharedPointer<ImageFilterConvolution>::create(im);
    case T::ReplaceNull:
        return QSharedPointer<ImageFilterReplaceNull>::create(im);
    case T::Deconvolution:
        return QSharedPointer<ImageFilterDeconvolution>::create(im);
    // An enumerator added later without a case of its own also ends up here and throws at run
    // time. Callers therefore never receive a null pointer for an unsupported type.
    default:
        break;
    }
    throw std::runtime_error("Unknown image filter type requested.");
}
