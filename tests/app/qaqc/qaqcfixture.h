/*
 * Builds small, predictable session data for tests. Output channels from addOutput() and
 * selections from addGroup() share one layout of ten-point blocks, so value j given to a channel
 * is what selection j of a group sees. The functions work on the global Session(), so
 * clearSession() belongs before a new set-up. It leaves reference materials alone, and these are
 * replaced or removed by name.
 */
#pragma once

#include "channels/timeseriesdata.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>
#include <vector>

// A session on one axis of 100 one-second points. Selection j of a group covers points 10(j+1) to
// 10(j+1)+9, where every output channel holds the value given for that selection, so each selection's
// result is that value.
namespace qaqctest {

// Block j ends at point 10(j+1)+9, which must not pass 99, so nine values or selections are the
// most that fit.
constexpr int kPoints = 100;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

inline void clearSession()
{
    Session().data()->reset();
    Session().splines()->clear();
    Session().results()->clear();
}

inline QSharedPointer<arma::vec> timeAxis()
{
    // The static axis, 0 to 99, is shared by the channels made here. Changing its contents would
    // change the time of them all.
    static const auto time = QSharedPointer<arma::vec>::create(arma::regspace(0.0, double(kPoints) - 1.0));
    return time;
}

inline QSharedPointer<TimeSeriesData> channel(const QString &name)
{
    return Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
}

// An output channel with "Element", "Mass" and "Reference Material" properties.
inline QSharedPointer<TimeSeriesData> addOutput(const QString &name, const QString &element,
                                                const std::vector<double> &perSelection,
                                                const QString &calibrant = QStringLiteral("G_NIST610"))
{
    arma::vec values(kPoints, arma::fill::zeros);
    for (size_t j = 0; j < perSelection.size(); ++j)
        values.subvec(10 * (j + 1), 10 * (j + 1) + 9).fill(perSelection[j]);
    auto series = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput, timeAxis(),
                                                         QSharedPointer<arma::vec>::create(values));
    series->setProperty("Element", element);
    // Takes the first run of digits in the name: "Pb206" gives 206. A name without digits gives an
    // empty capture and a mass of 0.
    const QRegularExpressionMatch mass = QRegularExpression(QStringLiteral("(\\d+)")).match(name);
    series->setProperty("Mass", mass.captured(1).toDouble());
    series->setProperty("Reference Material", calibrant);
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, series, true);
    return series;
}

inline QSharedPointer<SelectionGroup> addGroup(const QString &name, int selections,
                                               SelectionGroup::SelectionGroupType type = SelectionGroup::sgSample)
{
    auto group = Session().data()->createSelectionGroup(name, type);
    for (int j = 0; j < selections; ++j) {
        const double start = 10.0 * (j + 1);
        // The limits fall between points to avoid ties at the edges. For j = 0 they are 9.75 and
        // 19.25, which takes in points 10 to 19 and leaves out 9 and 20.
        auto s = QSharedPointer<Selection>::create(group, start - 0.25, start + 9.25, false);
        s->setName(QStringLiteral("%1 %2").arg(name).arg(j + 1));
        group->addSelection(s);
    }
    return group;
}

// Replaces a material of that name by one with these values (in the units given).
inline void setMaterial(const QString &name, const QList<QPair<QString, double>> &values,
                        Result::Units units = Result::ppm)
{
    ReferenceMaterialManager *rms = Session().RMs();
    // Loops until the name is gone, since the list may hold it more than once and a leftover could
    // be found instead of the new material.
    while (rms->referenceMaterialNames().contains(name))
        rms->removeReferenceMaterial(name);
    auto *rm = new ReferenceMaterial();
    rm->setProperty(QStringLiteral("Name"), name);
    for (const auto &v : values)
        rm->addResult(v.first, v.second, 0.0, units, true);
    rms->addReferenceMaterial(rm);
}

inline void removeMaterial(const QString &name)
{
    ReferenceMaterialManager *rms = Session().RMs();
    while (rms->referenceMaterialNames().contains(name))
        rms->removeReferenceMaterial(name);
}

} // namespace qaqctest
