/*
 * Builds the text and tool tip of a concentration cell in a reference-material selection. Both
 * first ask acceptedFor() for the material's accepted value and return an empty string if there is
 * none. They then either compare the measured value with it as a recovery or, if nothing was
 * measured, show the accepted value alone.
 */
#include "browser/referencevaluetext.h"

#include "browser/referencematerialchoice.h"
#include "channels/timeseriesdata.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"

#include <cmath>

namespace {

// The other fields have meaning only when known is true.
struct Accepted
{
    bool known = false;
    double value = 0.0;
    double uncertainty = 0.0;
    QString material;
};

Accepted acceptedFor(const QSharedPointer<Selection> &selection, const QSharedPointer<TimeSeriesData> &channel)
{
    Accepted accepted;
    // Each early return below leaves known false; only an output channel marked as a concentration
    // goes on.
    if (!selection || !channel || channel->type() != TimeSeriesData::tsOutput ||
        channel->property("DRSType").toString() != QLatin1String("Concentration"))
        return accepted;
    const QSharedPointer<SelectionGroup> group = selection->group();
    if (!group || group->type() != SelectionGroup::sgReferenceMaterial)
        return accepted;
    const QString material = ReferenceMaterialChoice::materialOf(group);
    const QString element = channel->property("Element").toString();
    if (material.isEmpty() || element.isEmpty())
        return accepted;
    ReferenceMaterial *rm = Session().RMs()->referenceMaterial(material);
    if (!rm || !rm->hasResult(element))
        return accepted;
    const Result *result = rm->result(element);
    const double ppm = result->valueInUnits(Result::ppm);
    // The recovery divides by this value, so zero, negative and non-finite values count as
    // unknown.
    if (!std::isfinite(ppm) || ppm <= 0.0)
        return accepted;
    // The ratio of the two values serves as the unit factor: a stored 0.05 ± 0.002 that converts
    // to 500 ppm gives 0.002 * 500 / 0.05 = 20 ppm.
    accepted.known = true;
    accepted.value = ppm;
    // The uncertainty in the value's own units, scaled as the value.
    accepted.uncertainty = result->value() != 0.0 ? result->uncertainty() * ppm / result->value() : 0.0;
    accepted.material = material;
    return accepted;
}

bool wasMeasured(const Result &measured)
{
    // A value within 1e-9 of zero counts as not measured, while a clearly negative one counts as
    // measured.
    return measured.numFinitePoints() > 0 && std::isfinite(measured.value()) && std::fabs(measured.value()) > 1e-9;
}

QString number(double value)
{
    // Four significant digits: 38.612 becomes 38.61, and 12340 becomes 1.234e+04.
    return QString::number(value, 'g', 4);
}

} // namespace

QString ReferenceValueText::cell(const QSharedPointer<Selection> &selection,
                                 const QSharedPointer<TimeSeriesData> &channel, const Result &measured)
{
    const Accepted accepted = acceptedFor(selection, channel);
    if (!accepted.known)
        return QString();
    if (!wasMeasured(measured))
        return QStringLiteral("– (accepted %1 ± %2)").arg(number(accepted.value), number(accepted.uncertainty));
    // The measured value is taken as ppm without conversion: 450 against an accepted 500 gives
    // 90.0 %.
    const double recovery = measured.value() / accepted.value * 100.0;
    return QStringLiteral("%1 (accepted %2, %3 %)")
        .arg(measured.tidyResultString(Result::Basic), number(accepted.value), QString::number(recovery, 'f', 1));
}

QString ReferenceValueText::toolTip(const QSharedPointer<Selection> &selection,
                                    const QSharedPointer<TimeSeriesData> &channel, const Result &measured)
{
    const Accepted accepted = acceptedFor(selection, channel);
    if (!accepted.known)
        return QString();
    // All places are filled in one call, so a percent sign and digit inside a material's name are
    // not taken for a place marker.
    const QString reference = QStringLiteral("%1 accepted: %2 ± %3 µg/g")
                                  .arg(accepted.material, number(accepted.value), number(accepted.uncertainty));
    if (!wasMeasured(measured))
        return reference + QStringLiteral("\nNot measured in this selection by the last run.");
    return QStringLiteral("Measured: %1 µg/g\n%2\nRecovery: %3 %")
        .arg(measured.tidyResultString(Result::Basic), reference,
             QString::number(measured.value() / accepted.value * 100.0, 'f', 1));
}
