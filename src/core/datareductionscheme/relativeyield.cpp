/*
 * Computes a yield factor for each time point, starting from 1 and overwriting the points of
 * selections that have an internal standard. calculate() must fetch the total beam first, because
 * the other steps take segments and times from it, and then hands each selection to applyTo().
 * That method sums the counts of the named elements and compares them with a curve fitted through
 * the master's selections. Point indices, sums and curves are cached and not cleared, so one
 * object suits one pass over unchanged data.
 */
#include "datareductionscheme/relativeyield.h"

#include "channels/timeseriesdata.h"
#include "channels/timeseriessegment.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QDebug>
#include <QMetaEnum>

#include <stdexcept>

// Both managers are borrowed pointers that are not deleted here, so they must outlive this object.
RelativeYield::RelativeYield(DataManager *data, ReferenceMaterialManager *rms, QString master)
    : m_data(data), m_rms(rms), m_master(std::move(master))
{
}

// Flattens the selection's ranges into one index vector. Both ends are inclusive, so ranges 3-5
// and 9-10 give 3, 4, 5, 9, 10.
const arma::uvec &RelativeYield::indices(const QSharedPointer<Selection> &selection)
{
    const auto it = m_indices.find(selection.data());
    if (it != m_indices.end())
        return it->second;
    const TimeSeriesSegment segment = m_totalBeam->segment(selection);
    arma::uword count = 0;
    for (const auto &range : segment.ranges)
        if (!TimeSeriesSegment::isEmptyRange(range))
            count += arma::uword(range.second - range.first + 1);
    arma::uvec points(count);
    arma::uword at = 0;
    for (const auto &range : segment.ranges) {
        // Both loops must skip the same ranges, or the vector's size would not match what is
        // written.
        if (TimeSeriesSegment::isEmptyRange(range))
            continue;
        const arma::uword n = arma::uword(range.second - range.first + 1);
        points.subvec(at, at + n - 1) = arma::regspace<arma::uvec>(arma::uword(range.first), arma::uword(range.second));
        at += n;
    }
    return m_indices.emplace(selection.data(), std::move(points)).first->second;
}

RelativeYield::Column RelativeYield::calculate()
{
    m_totalBeam = m_data->timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::AllTimeSeriesTypes);
    const auto time = m_totalBeam->time();
    // Points that no selection writes keep the neutral factor 1.
    Column yield(time ? time->n_elem : 0, arma::fill::ones);
    for (const auto &group : m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample)) {
        for (const auto &selection : group->selections()) {
            // A selection that throws is logged and the rest still run. Its points keep their
            // earlier values, since applyTo() writes only in its last statement.
            try {
                applyTo(selection, yield);
            } catch (const std::exception &e) {
                qDebug().noquote() << "DataReductionScheme::calculateYield" << selection->name() << e.what();
            }
        }
    }
    return yield;
}

void RelativeYield::applyTo(const QSharedPointer<Selection> &selection, Column &yield)
{
    const arma::uvec &points = indices(selection);
    const QString text = selection->property(QStringLiteral("Internal element")).toString();
    if (text.isEmpty())
        return;
    const QStringList elements = text.split(QLatin1Char(','));

    // Selections with the same element text share one sum and one curve. Both are stored only
    // after masterCurve() succeeds, so after a failure the next selection tries again.
    if (!m_sums.contains(text)) {
        const auto time = m_totalBeam->time();
        Column sum(time ? time->n_elem : 0, arma::fill::zeros);
        for (const QString &element : elements) {
            const auto channel =
                m_data->timeSeries(element + QStringLiteral("_CPS"), TimeSeriesData::AllTimeSeriesTypes);
            const auto data = channel->data();
            sum += data ? *data : Column();
        }
        Column curve = masterCurve(sum);
        m_sums[text] = std::move(sum);
        m_curves[text] = std::move(curve);
    }
    const Column &t = m_sums[text];
    const auto curve = m_curves.constFind(text);
    if (curve == m_curves.constEnd())
        throw std::logic_error("Mat::operator(): index out of bounds");
    const Column &c = curve.value();

    bool known = false;
    const QByteArray unitsKey = selection->property(QStringLiteral("Internal units")).toString().toLatin1();
    const int units = QMetaEnum::fromType<Result::Units>().keyToValue(unitsKey.constData(), &known);
    if (!known)
        throw std::runtime_error(
            QStringLiteral("%1 is not a unit of concentration.").arg(QString::fromLatin1(unitsKey)).toStdString());
    Result internal;
    internal.setValue(selection->property(QStringLiteral("Internal value")).toDouble());
    internal.setUnits(Result::Units(units));
    internal.setName(text);
    const double x = internal.valueInUnits(Result::ppm);
    const double f = masterConcentration(elements);

    // An empty vector has no maximum, hence the first test.
    if (!points.is_empty() && (points.max() >= t.n_elem || points.max() >= c.n_elem || points.max() >= yield.n_elem))
        throw std::logic_error("Mat::elem(): index out of bounds");
    // Here % multiplies element by element. With 2000 counts at 50 ppm, and a curve of 5000 counts
    // at 100 ppm, this gives 40 * 0.02 = 0.8.
    yield.elem(points) = (t.elem(points) / x) % (f / c.elem(points));
}

// Reduces each master selection to one point, its middle time and median counts, and fits the
// curve through those. A median resists spikes: 98, 100, 500 gives 100.
RelativeYield::Column RelativeYield::masterCurve(const Column &sum)
{
    const auto group = m_data->selectionGroup(m_master);
    const auto selections = group->selections();
    Column x(selections.size()), y(selections.size());
    const Column w(selections.size(), arma::fill::ones);
    for (int j = 0; j < selections.size(); ++j) {
        const arma::uvec &points = indices(selections.at(j));
        if (!points.is_empty() && points.max() >= sum.n_elem)
            throw std::logic_error("Mat::elem(): index out of bounds");
        const Column part = sum.elem(points);
        if (part.has_nan())
            throw std::logic_error("median(): detected NaN");
        x[j] = selections.at(j)->midTimestamp();
        y[j] = arma::median(part);
    }
    const Interpolator::InterpolatorType type =
        SplineManager::interpolatorAdjustedForAvailableData(selections.size(), group->splineType());
    // Evaluating on the total beam's time lets applyTo() index the curve and the sum with the same
    // points.
    const auto curve = Session().splines()->calculateSpline(x, y, w, type, m_totalBeam->time());
    if (!curve)
        throw std::runtime_error("No master curve.");
    return std::move(*curve);
}

// Adds up the master's ppm values for the elements. One that throws is logged and adds nothing, so
// the total is 0 if all do.
double RelativeYield::masterConcentration(const QStringList &elements) const
{
    double total = 0.0;
    for (const QString &element : elements) {
        try {
            const auto channel = m_data->timeSeries(element, TimeSeriesData::AllTimeSeriesTypes);
            ReferenceMaterial *rm = m_rms->referenceMaterial(m_master);
            Result *result = rm->result(channel->property("Element").toString());
            total += result->valueInUnits(Result::ppm);
        } catch (const std::exception &e) {
            qDebug().noquote() << "DataReductionScheme::calculateYield" << element << e.what();
        }
    }
    return total;
}
