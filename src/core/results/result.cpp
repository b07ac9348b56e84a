/*
 * Turns one selection's stored figures into the forms callers ask for: uncertainties as deviations
 * or errors, texts, other units and JSON. Going between deviations and errors uses the root of the
 * finite point count, so the counts must be set before such a figure means anything. NaN marks a
 * figure that is not set, and the has-tests, the texts and the JSON form build on that.
 * Conversions that need the oxide factor look up the element, which setName or read takes from the
 * name, so the name has to come first.
 */
#include "results/result.h"
#include "helpers/notanumber.h"

#include "log/log.h"
#include "periodictable/periodictabledb.h"

#include <QJsonValue>
#include <QMetaEnum>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

double p10(int k)
{
    return std::pow(10.0, k);
}

// Rounds x to the nearest multiple of ten to the given power, halves going away from zero: 1234
// with power 2 becomes 1200.
double roundToMultiple(double x, double power)
{
    return std::round(x * std::pow(10.0, -power)) * std::pow(10.0, power);
}

// JSON text has no NaN or infinity: they are written as null, so a present null reads back as NaN.
double readNumber(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (v.isNull()) {
        return kNaN;
    }
    // A missing key reads as undefined, not as null, so it gives 0 here, as does an entry that is
    // not a number.
    return v.toDouble(0.0);
}

// "NULL" in the file stands for a figure that is not set.
double readOptional(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (v.isString() && v.toString() == QLatin1String("NULL")) {
        return kNaN;
    }
    return readNumber(json, key);
}

// A negative count, the default of the text methods, selects six significant digits.
int digits(int sigFigs)
{
    return sigFigs < 0 ? 6 : sigFigs;
}

// The counterpart of readOptional: NaN is stored as the text NULL and comes back as NaN.
QJsonValue writeOptional(double x)
{
    return std::isnan(x) ? QJsonValue(QStringLiteral("NULL")) : QJsonValue(x);
}

} // namespace

// The other constructors delegate here, so the figures they do not take start as NaN. With no
// finite points, the standard error of a default result is 0 / 0, also NaN.
Result::Result()
    : m_propagatedUncertainty(kNaN), m_totalUncertainty(kNaN), m_sum(kNaN), m_LOD_Longerich(kNaN),
      m_LOD_Howell(kNaN), m_LOD_Pettke(kNaN)
{
}

// One measurement: with a point count of 1 the two-standard-error figure equals the given
// uncertainty. A NaN value still counts as a point but not as a finite one, so tidyResultString
// shows "-".
Result::Result(double value, double uncertainty) : Result()
{
    m_value = value;
    m_uncertainty = uncertainty;
    m_noOfPoints = 1;
    m_noOfOutliers = 0;
    m_numFinitePoints = std::isnan(value) ? 0 : 1;
}

Result::Result(double value, double uncertainty, int noOfPoints, int noOfOutliers, int numFinitePoints, double sum)
    : Result()
{
    m_value = value;
    m_uncertainty = uncertainty;
    m_noOfPoints = noOfPoints;
    m_noOfOutliers = noOfOutliers;
    m_numFinitePoints = numFinitePoints;
    m_sum = sum;
}

// A new numeric member has to be added here by hand. The defaulted copy constructor picks it up by
// itself, and unlike this operator it copies name and element too.
Result &Result::operator=(const Result &other)
{
    if (this == &other) {
        return *this;
    }
    m_value = other.m_value;
    m_uncertainty = other.m_uncertainty;
    m_propagatedUncertainty = other.m_propagatedUncertainty;
    m_totalUncertainty = other.m_totalUncertainty;
    m_noOfPoints = other.m_noOfPoints;
    m_noOfOutliers = other.m_noOfOutliers;
    m_numFinitePoints = other.m_numFinitePoints;
    m_units = other.m_units;
    m_sum = other.m_sum;
    m_LOD_Longerich = other.m_LOD_Longerich;
    m_LOD_Howell = other.m_LOD_Howell;
    m_LOD_Pettke = other.m_LOD_Pettke;
    return *this;
}

// Brings the source to a two-standard-deviation figure b, then derives the type asked for. With a
// value of 50, b = 4 and 16 finite points, AbsTwoSE is 4 / 4 = 1, AbsOneSE is 0.5 and RelTwoSE is
// 1 / 50 = 0.02.
double Result::uncertainty(Result::UncertaintyCombination source, Result::UncertaintyType type) const
{
    const double rootN = std::sqrt(double(m_numFinitePoints));
    double b = m_uncertainty;
    // The propagated figure is stored as two standard errors, so the root of the point count turns
    // it into deviations first; the SE cases divide it out again.
    if (source == Propagated) {
        b = m_propagatedUncertainty * rootN;
    } else if (source == RMinclusive) {
        b = m_totalUncertainty;
    }
    // Relative figures divide by the signed value: a negative value gives a negative figure, a
    // value of zero gives infinity or NaN.
    switch (type) {
    case AbsOneStdDev:
        return b * 0.5;
    case AbsTwoStdDev:
        return b;
    case RelOneStdDev:
        return b * 0.5 / m_value;
    case RelTwoStdDev:
        return b / m_value;
    case AbsOneSE:
        return b / rootN * 0.5;
    case AbsTwoSE:
        return b / rootN;
    case RelOneSE:
        return b / rootN * 0.5 / m_value;
    case RelTwoSE:
        return b / rootN / m_value;
    }
    return kNaN;
}

double Result::uncertaintyAs2SE() const
{
    return m_uncertainty / std::sqrt(double(m_numFinitePoints));
}

// The ratio of the two-standard-error figure to the value, with the value's sign; a value of
// exactly 0 gives 0 instead of a division by zero.
double Result::rsd() const
{
    return m_value == 0.0 ? 0.0 : uncertaintyAs2SE() / m_value;
}

// Only NaN becomes "-"; the infinite limit that ResultsManager sets for channels without limits
// prints as "inf".
QString Result::LOD_LongerichAsString() const
{
    return std::isnan(m_LOD_Longerich) ? QStringLiteral("-") : QString::number(m_LOD_Longerich, 'f', 2);
}

QString Result::LOD_HowellAsString() const
{
    return std::isnan(m_LOD_Howell) ? QStringLiteral("-") : QString::number(m_LOD_Howell, 'f', 2);
}

// Infinity gives "-" here as well as NaN.
QString Result::LOD_PettkeAsString() const
{
    return std::isfinite(m_LOD_Pettke) ? QString::number(m_LOD_Pettke, 'f', 2) : QStringLiteral("-");
}

QString Result::valueAsString(int sigFigs) const
{
    return QString::number(m_value, 'g', digits(sigFigs));
}

QString Result::uncertaintyAsString(Result::UncertaintyCombination source, int sigFigs) const
{
    return QString::number(twoStandardErrors(source), 'g', digits(sigFigs));
}

QString Result::uncertaintyAsString_2SE(Result::UncertaintyCombination source, int sigFigs) const
{
    const double u = twoStandardErrors(source);
    return std::isnan(u) ? QStringLiteral("-") : QString::number(u, 'g', digits(sigFigs));
}

// The enumerator's own name is the text, so renaming one changes what write stores and what read
// recognises.
QString Result::unitsAsString() const
{
    return QString::fromLatin1(QMetaEnum::fromType<Units>().valueToKey(m_units));
}

bool Result::hasPropagatedUncertainty() const
{
    return !std::isnan(m_propagatedUncertainty);
}

bool Result::hasTotalUncertainty() const
{
    return !std::isnan(m_totalUncertainty);
}

// The propagated figure already is two standard errors; the other two are deviations and are
// divided by the root of the point count.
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

// Rounds the uncertainty to two significant digits and the value to the same decimal place.
// Missing, tiny and non-finite figures are dealt with first, since the digit counts below come
// from logarithms.
QString Result::tidyResultString(UncertaintyCombination source) const
{
    if (m_numFinitePoints < 1 || m_noOfPoints == 0)
        return QStringLiteral("-");
    const QString pm = QStringLiteral(" \u00b1 ");
    double v = m_value;
    double u = twoStandardErrors(source);
    if (std::isnan(u))
        return QString::number(v, 'f', 2) + QStringLiteral(" \u00b1 -");
    // Below 1e-9 in size a figure counts as zero, which keeps zero away from log10. NaN fails
    // these comparisons and is caught by the finite test.
    if (1e-9 > std::fabs(v))
        return QStringLiteral("0") + pm + QString::number(u, 'E', 1);
    if (1e-9 > std::fabs(u))
        return QString::number(v, 'E', 2) + QStringLiteral(" \u00b1 0");
    // Digit counts of a value or uncertainty that is not finite have no meaning.
    if (!std::isfinite(v) || !std::isfinite(u))
        return QString::number(v, 'g') + pm + QString::number(u, 'g');
    // Decimal exponents of the leading digits: 123 gives 2 and 0.05 gives -2.
    const int g = int(std::floor(std::log10(std::fabs(v))));
    const int h = int(std::floor(std::log10(std::fabs(u))));
    // Plain notation serves values from 0.001 up, unless value and uncertainty both reach 100.
    if (g >= -3 && (g < 2 || h < 2)) {
        // An uncertainty of 100 or more has its second digit left of the point: 45.6 with 234 is
        // rounded to tens and prints as 50 and 230.
        if (h > 1) {
            v = roundToMultiple(v, h - 1);
            u = roundToMultiple(u, h - 1);
        }
        // Two digits of the uncertainty need 1 - h decimals: 0.034 has h = -2 and gets 3.
        const int decimals = qMax(0, 1 - h);
        return QString::number(v, 'f', decimals) + pm + QString::number(u, 'f', decimals);
    }
    // So many decimals end the value at the uncertainty's second digit: 12367 with 234 gives 4 - 2
    // + 1 = 3 and prints as 1.237E+04 and 2.3E+02.
    const int decimals = g - h + 1;
    if (decimals < 0) {
        // The value lies below the uncertainty's last digit: round it there.
        v = roundToMultiple(v, h - 1);
        // A value that rounds away prints as a bare 0: 0.0005 with an uncertainty of 0.5 gives 0
        // and 5.0E-01.
        return (v == 0.0 ? QStringLiteral("0") : QString::number(v, 'E', 0)) + pm + QString::number(u, 'E', 1);
    }
    return QString::number(v, 'E', decimals) + pm + QString::number(u, 'E', 1);
}

void Result::setName(const QString &name)
{
    m_name = name;
    try {
        m_element = elementFromName(name);
    } catch (const std::exception &) {
    }
}

// Ages and concentrations do not convert into each other; such a pair, like an unknown unit on
// either side, gives NaN. Only the unknown source unit is logged.
double Result::valueInUnits(Result::Units desiredUnits) const
{
    const double v = m_value;
    if (m_units == unknown) {
        MiLog().debug(QStringLiteral("Tried to return the result for %1, but the results units are set as "
                                     "\"unknown\", so couldn't return a valid value.")
                          .arg(m_name),
                      QDateTime::currentDateTime());
        return kNaN;
    }
    const bool toAge = desiredUnits == Ma || desiredUnits == ka;
    const bool fromAge = m_units == Ma || m_units == ka;
    if (desiredUnits == unknown || toAge != fromAge) {
        return kNaN;
    }
    if (fromAge) {
        if (m_units == desiredUnits) {
            return v;
        }
        return m_units == Ma ? 1000 * v : v / 1000;
    }

    // Looked up only when called, so conversions without the oxide do not need a known element.
    // Amounts in ppt, ppb, ppm and wtpc are multiplied by F to reach the oxide, and the oxide is
    // divided by F on the way back.
    const auto F = [this] { return PeriodicTable().oxideFactor(m_element); };
    // One wtpc is a hundredth, hence 10^4 ppm, 10^7 ppb or 10^10 ppt: 5 ppm is 5000 ppb or 0.0005
    // wtpc.
    switch (m_units) {
    case ppt:
        switch (desiredUnits) {
        case ppt:
            return v;
        case ppb:
            return v / p10(3);
        case ppm:
            return v / p10(6);
        case wtpc:
            return v / p10(10);
        case wtpc_oxide:
            return F() * v / p10(10);
        case ratio:
            return v / p10(12);
        default:
            return kNaN;
        }
    case ppb:
        switch (desiredUnits) {
        case ppt:
            return p10(3) * v;
        case ppb:
            return v;
        case ppm:
            return v / p10(3);
        case wtpc:
            return v / p10(7);
        case wtpc_oxide:
            return F() * v / p10(7);
        case ratio:
            return v / p10(9);
        default:
            return kNaN;
        }
    case ppm:
        switch (desiredUnits) {
        case ppt:
            return p10(6) * v;
        case ppb:
            return p10(3) * v;
        case ppm:
            return v;
        case wtpc:
            return v / p10(4);
        case wtpc_oxide:
            return F() * v / p10(4);
        case ratio:
            return v / p10(6);
        default:
            return kNaN;
        }
    case wtpc:
        switch (desiredUnits) {
        case ppt:
            return p10(10) * v;
        case ppb:
            return p10(7) * v;
        case ppm:
            return p10(4) * v;
        case wtpc:
            return v;
        case wtpc_oxide:
            return F() * v;
        case ratio:
            return v / 100;
        default:
            return kNaN;
        }
    case wtpc_oxide:
        switch (desiredUnits) {
        case ppt:
            return p10(10) * v / F();
        case ppb:
            return p10(7) * v / F();
        case ppm:
            return p10(4) * v / F();
        case wtpc:
            return v / F();
        case wtpc_oxide:
            return v;
        case ratio:
            return v / F() / 100;
        default:
            return kNaN;
        }
    case ratio:
        switch (desiredUnits) {
        case ppt:
            return p10(12) * v;
        case ppb:
            return p10(9) * v;
        case ppm:
            return p10(6) * v;
        case wtpc:
            return 100 * v;
        case wtpc_oxide:
            return 100 * v;
        case ratio:
            return v;
        default:
            return kNaN;
        }
    default:
        return kNaN;
    }
}

// Converting the value 1 yields the factor, because the conversions scale without an offset: ppb
// to ppm gives 0.001. A pair that cannot be converted gives NaN.
double Result::unitConversionFactor(Result::Units from, Result::Units to, const QString &name)
{
    Result r(1.0, 0.0);
    r.setName(name);
    r.setUnits(from);
    return r.valueInUnits(to);
}

QString Result::elementFromName(const QString &name)
{
    // Compiled once. The pattern does not check for a real element and cuts a longer run at three
    // letters: Al27_ppm gives Al, Calcium gives Cal.
    static const QRegularExpression letters(QStringLiteral("([A-Za-z]{1,3})"));
    const QRegularExpressionMatch match = letters.match(name);
    if (!match.hasMatch()) {
        throw std::runtime_error(
            QStringLiteral("Could not get element associated with result %1").arg(name).toStdString());
    }
    return match.captured(0);
}

// The element is left out because read takes it from the name again. Keys and unit texts must
// match those in read.
void Result::write(QJsonObject &json) const
{
    json[QStringLiteral("Name")] = m_name;
    json[QStringLiteral("Value")] = m_value;
    json[QStringLiteral("Uncertainty")] = m_uncertainty;
    json[QStringLiteral("Prop Uncertainty")] = writeOptional(m_propagatedUncertainty);
    json[QStringLiteral("Total Uncertainty")] = writeOptional(m_totalUncertainty);
    json[QStringLiteral("Units")] = unitsAsString();
    json[QStringLiteral("Num Measurements")] = m_noOfPoints;
    json[QStringLiteral("Num Outliers")] = m_noOfOutliers;
    json[QStringLiteral("Num Finite")] = m_numFinitePoints;
    json[QStringLiteral("LOD (Longerich)")] = m_LOD_Longerich;
    json[QStringLiteral("LOD (Howell)")] = m_LOD_Howell;
    json[QStringLiteral("LOD (Pettke)")] = m_LOD_Pettke;
}

// Overwrites this result in place. A limit of detection whose key is absent keeps its present
// figure, while an absent value or uncertainty reads as 0.
void Result::read(const QJsonObject &json)
{
    m_value = readNumber(json, QStringLiteral("Value"));
    m_uncertainty = readNumber(json, QStringLiteral("Uncertainty"));
    m_propagatedUncertainty = readOptional(json, QStringLiteral("Prop Uncertainty"));
    m_totalUncertainty = readOptional(json, QStringLiteral("Total Uncertainty"));
    m_name = json.value(QStringLiteral("Name")).toString();
    try {
        m_element = elementFromName(m_name);
    } catch (const std::exception &) {
    }
    m_noOfPoints = json.value(QStringLiteral("Num Measurements")).toInt(0);
    m_noOfOutliers = json.value(QStringLiteral("Num Outliers")).toInt(0);
    m_numFinitePoints = json.value(QStringLiteral("Num Finite")).toInt(0);
    const auto readLimit = [&json](const char *key, double &field) {
        const QString k = QString::fromLatin1(key);
        if (json.contains(k)) {
            field = readNumber(json, k);
        }
    };
    readLimit("LOD (Longerich)", m_LOD_Longerich);
    readLimit("LOD (Howell)", m_LOD_Howell);
    readLimit("LOD (Pettke)", m_LOD_Pettke);
    bool ok = false;
    const int units = QMetaEnum::fromType<Units>().keyToValue(
        json.value(QStringLiteral("Units")).toString().toLatin1().constData(), &ok);
    // A missing or unrecognised unit text becomes unknown, for which valueInUnits gives NaN.
    m_units = ok ? Units(units) : unknown;
}
