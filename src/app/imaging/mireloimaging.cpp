/*
 * Makes the imaging model's pointer, list and enumeration types known to Qt's meta-type system, so
 * their values can pass through queued signal connections.
 */
#include "mireloimaging.h"

#include "imagefilter.h"
#include "mireloimage.h"

#include <QMetaType>

namespace MireloImaging {

void registerMetaTypes()
{
    // Initialising a local static runs the block once, even with several threads calling; later
    // calls skip it.
    static const bool registered = [] {
        // The text matches the type as spelled in the signal dataReady, since queued connections
        // look types up by name.
        qRegisterMetaType<QSharedPointer<arma::fmat>>("QSharedPointer<arma::fmat>");
        qRegisterMetaType<QSharedPointer<MireloImage>>("QSharedPointer<MireloImage>");
        qRegisterMetaType<QSharedPointer<ImageFilter>>("QSharedPointer<ImageFilter>");
        qRegisterMetaType<QList<QSharedPointer<MireloImage>>>("QList<QSharedPointer<MireloImage>>");
        qRegisterMetaType<ImageFilterType>();
        qRegisterMetaType<LimitType>();
        qRegisterMetaType<ScaleBarPosition>();
        qRegisterMetaType<ScaleBarStyle>();
        qRegisterMetaType<ScaleType>();
        qRegisterMetaType<CacheType>();
        qRegisterMetaType<ImageType>();
        qRegisterMetaType<SelectionAlignmentType>();
        qRegisterMetaType<SelectionMapType>();
        qRegisterMetaType<OverviewUpdateMode>();
        qRegisterMetaType<QCPRange>("QCPRange");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace MireloImaging
