#pragma once

#include "mireloarray.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>

#include <unordered_map>

class DataManager;
class ReferenceMaterialManager;
class Selection;
class TimeSeriesData;

// One pass of the relative yield: for each reference-material and sample selection with an internal
// standard, its counts per ppm over those of the master standard's curve at the same moments.
class RelativeYield
{
public:
    using Column = arma::Col<double>;

    RelativeYield(DataManager *data, ReferenceMaterialManager *rms, QString master);

    // The yield on the time of "TotalBeam"; a missing "TotalBeam" throws.
    Column calculate();
    QSharedPointer<TimeSeriesData> totalBeam() const { return m_totalBeam; }

private:
    const arma::uvec &indices(const QSharedPointer<Selection> &selection);
    void applyTo(const QSharedPointer<Selection> &selection, Column &yield);
    Column masterCurve(const Column &sum);
    double masterConcentration(const QStringList &elements) const;

    DataManager *m_data;
    ReferenceMaterialManager *m_rms;
    QString m_master;
    QSharedPointer<TimeSeriesData> m_totalBeam;
    // Node-based, so a reference to one entry outlives later insertions.
    std::unordered_map<const Selection *, arma::uvec> m_indices;
    QHash<QString, Column> m_sums;
    QHash<QString, Column> m_curves;
};
