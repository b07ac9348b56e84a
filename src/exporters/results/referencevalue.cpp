/*
 * Finds the accepted value for a channel by turning its name into the key the material uses. A
 * name shaped like an isotope ratio is settled by that branch alone; otherwise a name with ppm is
 * looked up by the channel's Element property.
 */
#include "referencevalue.h"

#include "channels/timeseriesdata.h"
#include "refmat/referencematerial.h"
#include "results/result.h"

#include <QRegularExpression>

#include <cmath>

ReferenceValue ReferenceValue::of(ReferenceMaterial &material, const TimeSeriesData &channel)
{
    ReferenceValue out;
    const QString name = channel.name();
    static const QRegularExpression ratio(
        QStringLiteral("^(?:Final )?([A-Z][a-z]?)(\\d+)/([A-Z][a-z]?)(\\d+)( age)?$"));
    const QRegularExpressionMatch m = ratio.match(name);
    if (m.hasMatch()) {
        // Mass goes before symbol: "Final Pb206/U238 age" becomes "206Pb/238U age".
        out.quantity = QStringLiteral("%1%2/%3%4%5")
                           .arg(m.captured(2), m.captured(1), m.captured(4), m.captured(3), m.captured(5));
        if (!material.hasResult(out.quantity))
            return out;
        const Result accepted = material.resultCopy(out.quantity);
        out.value = accepted.value();
        out.uncertainty = accepted.uncertainty();
        out.found = std::isfinite(out.value);
        return out;
    }
    if (!name.contains(QLatin1String("ppm")))
        return out;
    out.quantity = channel.property("Element").toString();
    if (out.quantity.isEmpty() || !material.hasResult(out.quantity))
        return out;
    const Result accepted = material.resultCopy(out.quantity);
    // The uncertainty is scaled by the value's own factor: 0.05 that reads 500 in ppm gives 10000.
    // A zero value gives factor 0.
    const double scale = accepted.value() != 0.0 ? accepted.valueInUnits(Result::ppm) / accepted.value() : 0.0;
    out.value = accepted.valueInUnits(Result::ppm);
    out.uncertainty = accepted.uncertainty() * scale;
    out.found = std::isfinite(out.value);
    return out;
}
