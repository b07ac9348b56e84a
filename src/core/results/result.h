#pragma once

#include "mirelocore.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

// A value with its uncertainties for one selection and channel, or an accepted value of a reference material.
// The plain and the total uncertainty are two standard deviations, the propagated one two standard errors.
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
    Result(double value, double uncertainty);
    Result(double value, double uncertainty, int noOfPoints, int noOfOutliers, int numFinitePoints, double sum);
    Result(const Result &other) = default;
    // Copies the numbers and units; the target keeps its own name and element.
    Result &operator=(const Result &other);

    Q_INVOKABLE double value() const { return m_value; }
    Q_INVOKABLE double uncertainty() const { return m_uncertainty; }
    Q_INVOKABLE double uncertainty(Result::UncertaintyCombination source, Result::UncertaintyType type) const;
    Q_INVOKABLE double uncertaintyAs2SE() const;
    Q_INVOKABLE double propagatedUncertainty() const { return m_propagatedUncertainty; }
    Q_INVOKABLE double totalUncertainty() const { return m_totalUncertainty; }
    Q_INVOKABLE double rsd() const;
    Q_INVOKABLE int numFinitePoints() const { return m_numFinitePoints; }
    Q_INVOKABLE int noOfPoints() const { return m_noOfPoints; }
    Q_INVOKABLE int noOfOutliers() const { return m_noOfOutliers; }
    Q_INVOKABLE double sum() const { return m_sum; }
    Q_INVOKABLE double LOD_Longerich() const { return m_LOD_Longerich; }
    Q_INVOKABLE QString LOD_LongerichAsString() const;
    Q_INVOKABLE double LOD_Howell() const { return m_LOD_Howell; }
    Q_INVOKABLE QString LOD_HowellAsString() const;
    Q_INVOKABLE double LOD_Pettke() const { return m_LOD_Pettke; }
    Q_INVOKABLE QString LOD_PettkeAsString() const;
    Q_INVOKABLE QString name() const { return m_name; }
    Q_INVOKABLE QString valueAsString(int sigFigs = -1) const;
    // The two-standard-error figure of the source.
    Q_INVOKABLE QString uncertaintyAsString(Result::UncertaintyCombination source = Basic, int sigFigs = -1) const;
    // As uncertaintyAsString, "-" when the figure is not set.
    Q_INVOKABLE QString uncertaintyAsString_2SE(Result::UncertaintyCombination source = Basic, int sigFigs = -1) const;
    Q_INVOKABLE QString unitsAsString() const;
    Q_INVOKABLE double valueInUnits(Result::Units desiredUnits) const;
    Q_INVOKABLE void setValue(double value) { m_value = value; }
    Q_INVOKABLE void setUncertainty(double uncert) { m_uncertainty = uncert; }
    Q_INVOKABLE void setPropagatedUncertainty(double uncert) { m_propagatedUncertainty = uncert; }
    Q_INVOKABLE void setTotalUncertainty(double uncert) { m_totalUncertainty = uncert; }
    Q_INVOKABLE void set(double value, double uncert)
    {
        m_value = value;
        m_uncertainty = uncert;
    }
    Q_INVOKABLE void setLOD_Longerich(double value) { m_LOD_Longerich = value; }
    Q_INVOKABLE void setLOD_Howell(double value) { m_LOD_Howell = value; }
    Q_INVOKABLE void setLOD_Pettke(double value) { m_LOD_Pettke = value; }
    Q_INVOKABLE void setMeasurementCounts(int total, int outliers, int finite)
    {
        m_noOfPoints = total;
        m_noOfOutliers = outliers;
        m_numFinitePoints = finite;
    }
    Q_INVOKABLE void setSum(double sum) { m_sum = sum; }
    // Stores the name and takes the element symbol from it (kept when the name has no letter).
    Q_INVOKABLE void setName(const QString &name);
    Q_INVOKABLE void setUnits(Result::Units units) { m_units = units; }
    Q_INVOKABLE bool hasPropagatedUncertainty() const;
    Q_INVOKABLE bool hasTotalUncertainty() const;
    // Value and uncertainty (as two standard errors) rounded to each other.
    Q_INVOKABLE QString tidyResultString(Result::UncertaintyCombination source = Basic) const;

    Units units() const { return m_units; }
    QString element() const { return m_element; }

    // The factor that converts a value of that name from one unit to another.
    static double unitConversionFactor(Result::Units from, Result::Units to, const QString &name);
    // The first run of one to three letters of the name; throws std::runtime_error without one.
    static QString elementFromName(const QString &name);

    void write(QJsonObject &json) const;
    void read(const QJsonObject &json);

private:
    double twoStandardErrors(UncertaintyCombination source) const;

    double m_value = 0.0;
    double m_uncertainty = 0.0;
    double m_propagatedUncertainty;
    double m_totalUncertainty;
    int m_noOfPoints = 0;
    int m_noOfOutliers = 0;
    int m_numFinitePoints = 0;
    double m_sum;
    Units m_units = unknown;
    QString m_name;
    double m_LOD_Longerich;
    double m_LOD_Howell;
    double m_LOD_Pettke;
    QString m_element;
};

Q_DECLARE_METATYPE(Result)
Q_DECLARE_METATYPE(Result *)
