#pragma once

#include "exporttable.h"

#include <QList>
#include <QSharedPointer>

class ResultsManager;
class Selection;
class SelectionDescription;

// The U-Pb ratios per selection in the column order concordia programs read: the Wetherill form
// (207Pb/235U, 2s, 206Pb/238U, 2s, rho) and the Tera-Wasserburg form (238U/206Pb, 2s, 207Pb/206Pb, 2s,
// rho), each followed by the three ages and their 2s. Uncertainties are absolute 2 sigma: the propagated
// 2SE where there is one, else the basic 2SE (the last column says which). Both forms come from the same
// covariance: the Tera-Wasserburg errors and rho are worked out from the Wetherill errors and rho.
class UPbTables
{
public:
    // Whether the session holds the U-Pb channels the tables need.
    static bool available();

    UPbTables(const QList<QSharedPointer<Selection>> &selections, ResultsManager *results,
              const SelectionDescription &description);

    const ExportTable &wetherill() const { return m_wetherill; }
    const ExportTable &teraWasserburg() const { return m_teraWasserburg; }

    // The Tera-Wasserburg relative 1s errors and rho from the Wetherill relative errors a (207/235),
    // b (206/238) and their rho.
    struct Converted
    {
        double relX;
        double relY;
        double rho;
    };
    static Converted toTeraWasserburg(double a, double b, double rho);

private:
    ExportTable m_wetherill;
    ExportTable m_teraWasserburg;
};
