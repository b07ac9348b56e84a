#include "upbtables.h"
#include "helpers/notanumber.h"

#include "selectiondescription.h"

#include "channels/timeseriesdata.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <cmath>
#include <limits>

namespace {

// 238U/235U, for a 207Pb/206Pb worked out from the two ratios when the session has no such channel.
constexpr double s_u238u235 = 137.818;

QSharedPointer<TimeSeriesData> channel(const QString &name)
{
    return Session().data()->findTimeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
}

struct Figure
{
    double value = kNaN;
    double twoSigma = kNaN;
    bool propagated = false;
};

Figure figure(ResultsManager *results, const QSharedPointer<Selection> &selection,
              const QSharedPointer<TimeSeriesData> &channel)
{
    Figure f;
    if (!channel)
        return f;
    const Result r = results->result(selection, channel);
    f.value = r.value();
    const double propagated = r.uncertainty(Result::Propagated, Result::AbsTwoSE);
    f.propagated = r.hasPropagatedUncertainty() && std::isfinite(propagated);
    f.twoSigma = f.propagated ? propagated : r.uncertainty(Result::Basic, Result::AbsTwoSE);
    return f;
}

QVector<QVariant> header(const QStringList &ratios)
{
    QVector<QVariant> row{QStringLiteral("Group"), QStringLiteral("Selection")};
    for (const QString &ratio : ratios)
        row << ratio << QStringLiteral("%1 2s abs").arg(ratio);
    row << QStringLiteral("rho");
    for (const char *age : {"206Pb/238U age (Ma)", "207Pb/235U age (Ma)", "207Pb/206Pb age (Ma)"})
        row << QString::fromLatin1(age) << QStringLiteral("%1 2s abs").arg(QString::fromLatin1(age));
    row << QStringLiteral("Uncertainty");
    return row;
}

} // namespace

bool UPbTables::available()
{
    return channel(QStringLiteral("Final Pb206/U238")) && channel(QStringLiteral("Final Pb207/U235"));
}

UPbTables::Converted UPbTables::toTeraWasserburg(double a, double b, double rho)
{
    // ln X = -ln y and ln Y = ln x - ln y - ln(238U/235U), with x = 207/235 and y = 206/238.
    const double relY = std::sqrt(a * a + b * b - 2.0 * rho * a * b);
    return {b, relY, relY > 0.0 ? (b - rho * a) / relY : kNaN};
}

UPbTables::UPbTables(const QList<QSharedPointer<Selection>> &selections, ResultsManager *results,
                     const SelectionDescription &description)
    : m_wetherill{QStringLiteral("upb_wetherill"),
                  QStringLiteral("U-Pb Wetherill"),
                  {header({QStringLiteral("207Pb/235U"), QStringLiteral("206Pb/238U")})}},
      m_teraWasserburg{QStringLiteral("upb_terawasserburg"),
                       QStringLiteral("U-Pb Tera-Wasserburg"),
                       {header({QStringLiteral("238U/206Pb"), QStringLiteral("207Pb/206Pb")})}}
{
    const auto x = channel(QStringLiteral("Final Pb207/U235"));
    const auto y = channel(QStringLiteral("Final Pb206/U238"));
    const auto u238pb206 = channel(QStringLiteral("Final U238/Pb206"));
    const auto pb207pb206 = channel(QStringLiteral("Final Pb207/Pb206"));
    const QList<QSharedPointer<TimeSeriesData>> ages{channel(QStringLiteral("Final Pb206/U238 age")),
                                                     channel(QStringLiteral("Final Pb207/U235 age")),
                                                     channel(QStringLiteral("Final Pb207/Pb206 age"))};
    for (const QSharedPointer<Selection> &selection : selections) {
        const QSharedPointer<SelectionGroup> group = selection ? selection->group() : nullptr;
        if (!group || group->type() == SelectionGroup::sgBaseline)
            continue;
        const Figure fx = figure(results, selection, x);
        const Figure fy = figure(results, selection, y);
        const double rho = results->associatedResult(selection, QStringLiteral("rho 206Pb/238U v 207Pb/235U")).value();
        const double a = fx.twoSigma / 2.0 / fx.value;
        const double b = fy.twoSigma / 2.0 / fy.value;
        const Converted tw = toTeraWasserburg(std::fabs(a), std::fabs(b), rho);
        const double X = u238pb206 ? results->result(selection, u238pb206).value() : 1.0 / fy.value;
        const double Y =
            pb207pb206 ? results->result(selection, pb207pb206).value() : fx.value / (s_u238u235 * fy.value);

        QVector<QVariant> ageCells;
        bool propagated = fx.propagated && fy.propagated;
        for (const QSharedPointer<TimeSeriesData> &age : ages) {
            const Figure f = figure(results, selection, age);
            ageCells << f.value << f.twoSigma;
            propagated = propagated && (!age || f.propagated);
        }
        const QString source = propagated ? QStringLiteral("propagated 2SE") : QStringLiteral("basic 2SE");
        const QVector<QVariant> names{group->name(), description.label(selection)};
        m_wetherill.rows << names + QVector<QVariant>{fx.value, fx.twoSigma, fy.value, fy.twoSigma, rho} + ageCells +
                                QVector<QVariant>{source};
        m_teraWasserburg.rows << names +
                                     QVector<QVariant>{X, 2.0 * tw.relX * std::fabs(X), Y, 2.0 * tw.relY * std::fabs(Y),
                                                       tw.rho} +
                                     ageCells + QVector<QVariant>{source};
    }
}
