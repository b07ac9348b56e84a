#include "result.h"

#include <cmath>
#include <limits>

namespace {

constexpr double notSet = std::numeric_limits<double>::quiet_NaN();

double roundToMultiple(double x, double power)
{
    return std::round(x * std::pow(10.0, -power)) * std::pow(10.0, power);
}

} // namespace

Result::Result() : m_propagatedUncertainty(notSet), m_totalUncertainty(notSet) {}

Result::Result(double value, double uncertainty)
    : m_value(value), m_uncertainty(uncertainty), m_propagatedUncertainty(notSet), m_totalUncertainty(notSet),
      m_noOfPoints(1), m_noOfOutliers(0), m_numFinitePoints(std::isnan(value) ? 0 : 1)
{
}

void Result::setMeasurementCounts(int total, int outliers, int finite)
{
    m_noOfPoints = total;
    m_noOfOutliers = outliers;
    m_numFinitePoints = finite;
}

double Result::twoStandardErrors(UncertaintyCombination source) const
{
    const double n = std::sqrt(double(m_numFinitePoints));
    switch (source) {
    case Propagated:
        return m_propagatedUncertainty;
    case RMinclusive:
        return m_totalUncertainty / n;
    case Basic:
    default:
        return m_uncertainty / n;
    }
}

QString Result::tidyResultString(UncertaintyCombination source) const
{
    if (m_numFinitePoints < 1 || m_noOfPoints == 0)
        return QStringLiteral("-");
    const QString pm = QStringLiteral(" \u00b1 ");
    double v = m_value;
    double u = twoStandardErrors(source);
    if (std::isnan(u))
        return QString::number(v, 'f', 2) + QStringLiteral(" \u00b1 -");
    if (1e-9 > std::fabs(v))
        return QStringLiteral("0") + pm + QString::number(u, 'E', 1);
    if (1e-9 > std::fabs(u))
        return QString::number(v, 'E', 2) + QStringLiteral(" \u00b1 0");
    // Digit counts of a value or uncertainty that is not finite have no meaning.
    if (!std::isfinite(v) || !std::isfinite(u))
        return QString::number(v, 'g') + pm + QString::number(u, 'g');
    const int g = int(std::floor(std::log10(std::fabs(v))));
    const int h = int(std::floor(std::log10(std::fabs(u))));
    if (g >= -3 && (g < 2 || h < 2)) {
        if (h > 1) {
            v = roundToMultiple(v, h - 1);
            u = roundToMultiple(u, h - 1);
        }
        const int decimals = qMax(0, 1 - h);
        return QString::number(v, 'f', decimals) + pm + QString::number(u, 'f', decimals);
    }
    return QString::number(v, 'E', g - h + 1) + pm + QString::number(u, 'E', 1);
}
