#pragma once

#include <QMetaEnum>
#include <QObject>
#include <QString>

// The fixed value sets of the imaging model, each with its key names in the meta-object system.
namespace MireloImaging {
Q_NAMESPACE

enum class ImageType : int { NotSet, FromSelections, CellSpace };
Q_ENUM_NS(ImageType)

enum class ScaleType : int { Linear, Logarithmic, ECDF };
Q_ENUM_NS(ScaleType)

enum class LimitType : int {
    Auto,
    Value,
    TwoSDOfMean,
    TwoSDOfMedian,
    Percentile90,
    Percentile95,
    Percentile99,
    Percentile99p9
};
Q_ENUM_NS(LimitType)

enum class CacheType : int { None, Memory, Session, Smart };
Q_ENUM_NS(CacheType)

enum class SelectionAlignmentType : int { Start, End, Center, Justify };
Q_ENUM_NS(SelectionAlignmentType)

enum class SelectionMapType : int { Raster, Boustrophedon };
Q_ENUM_NS(SelectionMapType)

enum class ScaleBarPosition : int { None, TopLeft, TopRight, BottomLeft, BottomRight };
Q_ENUM_NS(ScaleBarPosition)

enum class ScaleBarStyle : int { Bar, HalfBar, Arrow, Plain };
Q_ENUM_NS(ScaleBarStyle)

enum class InteractionMode : int { None, Loupe, ROI, Profile };
Q_ENUM_NS(InteractionMode)

enum class InteractionState : int { None, AddFirstVertex, AddVertex, MoveVertex, SetSeedPoint };
Q_ENUM_NS(InteractionState)

enum class ColorChannel : int { Red, Green, Blue, None, Alpha };
Q_ENUM_NS(ColorChannel)

enum class ImageExportFormat : int { PDF, TIFF, JPG, PNG };
Q_ENUM_NS(ImageExportFormat)

enum class DataExportFormat : int { Excel, csv, tsv };
Q_ENUM_NS(DataExportFormat)

enum class ImageFilterType : int {
    BoxSmoothRows,
    BoxSmoothCols,
    Box2D,
    Gauss2D,
    Median,
    ExpandByInterpolating,
    Mask,
    Python,
    Convolution,
    Clip,
    ReplaceNull,
    Deconvolution
};
Q_ENUM_NS(ImageFilterType)

enum class OverviewUpdateMode : int { Automatic, OnDemand };
Q_ENUM_NS(OverviewUpdateMode)

enum class ROIType : int { Polygon, ProfileComponent, Disjoint };
Q_ENUM_NS(ROIType)

enum class SubdivideMethod : int { Random, Grid, EqualPoints, EqualProbability };
Q_ENUM_NS(SubdivideMethod)

// The key of a value; empty when the number is no key.
template <typename E> QString keyOf(E value)
{
    const char *key = QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
    return key ? QString::fromLatin1(key) : QString();
}

// The value of a key (case-sensitive); -1 when the text names no key of E.
template <typename E> E fromKey(const QString &key)
{
    if (key.isEmpty())
        return static_cast<E>(-1);
    return static_cast<E>(QMetaEnum::fromType<E>().keyToValue(key.toLocal8Bit().constData()));
}

// The number of an enumeration value, for hashes and casts.
template <typename E> constexpr int number(E value)
{
    return static_cast<int>(value);
}

// Registers the imaging meta-types (matrix, image and filter pointers and the enumerations); idempotent.
void registerMetaTypes();

} // namespace MireloImaging

namespace MireloImaging {
// Enumeration values as hash keys and hash terms: the number XOR the seed.
inline uint qHash(LimitType value, uint seed = 0)
{
    return uint(value) ^ seed;
}
} // namespace MireloImaging
