#pragma once

#include "mirelocore.h"

#include <QMetaType>
#include <QObject>
#include <QString>

// A value with its uncertainties for one selection and channel.
class MIRELO_CORE_EXPORT Result
{
    Q_GADGET

public:
    enum Units : int { ppt = 0, ppb = 1, ppm = 2, wtpc = 3, wtpc_oxide = 4, ratio = 5, Ma = 6, ka = 7, unknown = 8 };
    Q_ENUM(Units)

    enum UncertaintyType : int {
        AbsOneStdDev = 0,
        AbsTwoStdDev = 1,
        RelOneStdDev = 2,
        RelTwoStdDev = 3,
        AbsOneSE = 4,
        AbsTwoSE = 5,
        RelOneSE = 6,
        RelTwoSE = 7
    };
    Q_ENUM(UncertaintyType)

    enum UncertaintyCombination : int { Basic = 0, Propagated = 1, RMinclusive = 2 };
    Q_ENUM(UncertaintyCombination)

    Result();
    // One point: finite when the value is a number; the other uncertainties are not set.
    Result(double value, double uncertainty);

    double value() const { return m_value; }
    double uncertainty() const { return m_uncertainty; }

    void setMeasurementCounts(int total, int outliers, int finite);

    // Value and uncertainty (as two standard errors) rounded to each other.
    QString tidyResultString(UncertaintyCombination source = Basic) const;

private:
    double twoStandardErrors(UncertaintyCombination source) const;

    double m_value = 0;
    double m_uncertainty = 0;
    double m_propagatedUncertainty;
    double m_totalUncertainty;
    qint32 m_noOfPoints = 0;
    qint32 m_noOfOutliers = 0;
    qint32 m_numFinitePoints = 0;
};

Q_DECLARE_METATYPE(Result *)
