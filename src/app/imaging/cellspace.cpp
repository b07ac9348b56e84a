/*
 * Compares cell spaces by value and supplies two helpers for choosing a map resolution: the
 * default setting and a small-fraction search.
 */
#include "cellspace.h"

#include <QSettings>

#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {

// Two NaNs at the same place count as equal; with plain == a column holding NaN would differ from
// its own copy.
template <typename T> bool sameColumn(const arma::Col<T> &a, const arma::Col<T> &b)
{
    if (a.n_elem != b.n_elem)
        return false;
    for (arma::uword i = 0; i < a.n_elem; ++i)
        if (!(a[i] == b[i]) && !(a[i] != a[i] && b[i] != b[i]))
            return false;
    return true;
}

} // namespace

bool CellSpace::sameSpace(const CellSpace &other) const
{
    return pixelsPerMicron == other.pixelsPerMicron && physicalSize == other.physicalSize &&
           physicalMin == other.physicalMin && sameColumn(selectionIndices, other.selectionIndices) &&
           sameColumn(xPositions, other.xPositions) && sameColumn(yPositions, other.yPositions) &&
           sameColumn(spotShapes, other.spotShapes) && sameColumn(spotWidths, other.spotWidths) &&
           sameColumn(spotHeights, other.spotHeights) && sameColumn(slitAngles, other.slitAngles);
}

unsigned int defaultPixelsPerSpot(QSettings &settings)
{
    settings.beginGroup(QStringLiteral("Imaging"));
    const QVariant value = settings.value(QStringLiteral("DefaultPixelsPerSpot"), 7u);
    settings.endGroup();
    bool ok = false;
    const unsigned int pixels = value.toUInt(&ok);
    return ok ? pixels : 0u;
}

// Walks up from 1/1, raising n while the fraction is too small, else raising d and rounding n to
// fit. For 1.5 it tries 1/1, 2/1, then 3/2. x must be finite, since the loop cannot close in on
// infinity; 0 gives 0/1.
void approximateFraction(double x, int *numerator, int *denominator)
{
    const double a = std::fabs(x);
    long n = 1, d = 1;
    while (std::fabs(double(n) / double(d) - a) > 0.01) {
        if (double(n) / double(d) < a) {
            ++n;
        } else {
            ++d;
            n = long(double(d) * a + 0.5);
        }
    }
    if (x < 0)
        n = -n;
    const long g = std::gcd(std::labs(n), d);
    if (g > 1) {
        n /= g;
        d /= g;
    }
    *numerator = int(n);
    *denominator = int(d);
}
