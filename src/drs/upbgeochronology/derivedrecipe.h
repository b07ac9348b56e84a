#pragma once

#include "commonlead.h"
#include "results/derivedresults.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace upb {

// A rule of the scheme's derived results (a selection's age from its mean ratio, a common-lead
// corrected value from the mean ratios and counts) written as data. A run keeps the recipe of every
// rule it registers in the session, so that a session opened elsewhere makes its results by the
// rules of the run that made its channels, not by those of the settings it holds now.
class DerivedRecipe
{
public:
    // What a common-lead rule gives.
    enum Output { F206, R68, R75, R76, Age68, Age75, Age76 };

    static QVariantMap ageOfMean(double lambda);
    static QVariantMap age76OfMean(double u238u235, double lambda235, double lambda238);
    static QVariantMap commonLead(CommonLeadCorrection::Method method, const DecayConstants &k,
                                  const LeadComposition &fixed, double hg204PerHg202, bool withHg, Output output);

    // The rule of a recipe; an empty function for one it does not know.
    static DerivedResults::Function rule(const QVariantMap &recipe);
    // The correction's input from the sources' values: the three final ratios, then (204Pb method)
    // the count rates of 204Pb, 206Pb and, with withHg, 202Hg.
    static CommonLeadInput commonLeadInput(const std::vector<double> &x, bool withHg, double hg204PerHg202);

    // Registers the rule for the channel and keeps its recipe in the session.
    static void keep(const QString &name, const QStringList &sources, const QVariantMap &recipe);
    // Registers the rule of every recipe the session keeps; the names of the channels it has rules for.
    static QStringList restore();
};

} // namespace upb
