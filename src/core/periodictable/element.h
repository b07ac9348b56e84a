/*
 * Holds the data of one chemical element as plain values, with no checks of its own.
 * PeriodicTableDB fills it from three tables, and the conversions below turn it into a
 * string-keyed map or a short label. Both conversions are implicit, so an Element can be passed
 * wherever a QVariantMap or QString is expected.
 */
#pragma once

#include "mirelocore.h"
#include "periodictable/isotope.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// One row of the periodic table.
struct MIRELO_CORE_EXPORT Element
{
    QString symbol;
    QString name;
    // Links the tables: PeriodicTableDB attaches isotopes and ionization energies by this number,
    // while the element itself is keyed by symbol.
    unsigned int atomicNumber = 0;
    unsigned int group = 0;
    unsigned int period = 0;
    unsigned int series = 0;
    double atomicRadius = 0.0;
    double atomicWeight = 0.0;
    double boilingPoint = 0.0;
    double meltingPoint = 0.0;
    double density = 0.0;
    double electronAffinity = 0.0;
    QString geochemicalClass;
    QString goldschmidtClass;
    QString block;
    // Ordered by rising degree when filled by PeriodicTableDB. The degree itself is not kept, so a
    // gap in the table closes up: degrees 1 and 3 give a list of two.
    QList<double> ionizationEnergies;
    QList<Isotope> isotopes;
    // PeriodicTableDB sets this and the four values below to NaN where the table has no number, so
    // test with std::isnan before calculating; 0.0 is only the default of an unfilled Element.
    double MUQ = 0.0;
    double CI = 0.0;
    double MORB = 0.0;
    double Tcond_Lodders = 0.0;
    double Tcond_Wood = 0.0;

    operator QVariantMap() const
    {
        // The keys are the interface for readers of the map, so renaming one breaks lookups by the
        // old name. The two lists are stored as QList<double> and QList<Isotope>, not as
        // QVariantList, and have to be taken out as those types.
        return QVariantMap{{QStringLiteral("symbol"), symbol},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("atomicNumber"), atomicNumber},
                           {QStringLiteral("block"), block},
                           {QStringLiteral("group"), group},
                           {QStringLiteral("period"), period},
                           {QStringLiteral("series"), series},
                           {QStringLiteral("atomicRadius"), atomicRadius},
                           {QStringLiteral("atomicWeight"), atomicWeight},
                           {QStringLiteral("boilingPoint"), boilingPoint},
                           {QStringLiteral("meltingPoint"), meltingPoint},
                           {QStringLiteral("density"), density},
                           {QStringLiteral("electronAffinity"), electronAffinity},
                           {QStringLiteral("geochemicalClass"), geochemicalClass},
                           {QStringLiteral("goldschmidtClass"), goldschmidtClass},
                           {QStringLiteral("ionizationEnergies"), QVariant::fromValue(ionizationEnergies)},
                           {QStringLiteral("isotopes"), QVariant::fromValue(isotopes)},
                           {QStringLiteral("MUQ"), MUQ},
                           {QStringLiteral("MORB"), MORB},
                           {QStringLiteral("CI"), CI},
                           {QStringLiteral("Tcond_Lodders"), Tcond_Lodders},
                           {QStringLiteral("Tcond_Wood"), Tcond_Wood}};
    }

    operator QString() const { return QStringLiteral("Element(%1)").arg(symbol); }
};
