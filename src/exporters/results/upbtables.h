#pragma once

#include "exporttable.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class ResultsManager;
class Selection;
class SelectionDescription;

// The U-Pb ratios per selection in the column order concordia programs read: the Wetherill form
// (207Pb/235U, 2s, 206Pb/238U, 2s, rho) and the Tera-Wasserburg form (238U/206Pb, 2s, 207Pb/206Pb, 2s,
// rho), each followed by the three ages of the row's ratios and their 2s. With a common-lead correction
// the ratios are the corrected ones. Uncertainties are absolute 2 sigma: the propagated 2SE when asked
// for and present for both ratios, else the basic 2SE; the last column says which, and which correction.
// A Tera-Wasserburg row is the exact transform of its Wetherill row: 238U/206Pb = 1/(206Pb/238U),
// 207Pb/206Pb = (207Pb/235U)/((206Pb/238U) 238U/235U), errors and rho from the same covariance.
class UPbTables
{
public:
    // Whether the session holds the U-Pb channels the tables need.
    static bool available();

    UPbTables(const QList<QSharedPointer<Selection>> &selections, ResultsManager *results,
              const SelectionDescription &description, bool propagated);

    const ExportTable &wetherill() const { return m_wetherill; }
    const ExportTable &teraWasserburg() const { return m_teraWasserburg; }

    // The common-lead correction whose ratios the tables hold ("204Pb", "207Pb"), or none.
    static QString correction();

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
