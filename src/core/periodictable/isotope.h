#pragma once

#include "mirelocore.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One isotope of an element: mass in atomic mass units, mass number, natural abundance (fraction of 1).
struct MIRELO_CORE_EXPORT Isotope
{
    double mass = 0.0;
    unsigned int massNumber = 0;
    double abundance = 0.0;

    operator QVariantMap() const
    {
        return QVariantMap{{QStringLiteral("mass"), mass},
                           {QStringLiteral("massNumber"), massNumber},
                           {QStringLiteral("abundance"), abundance}};
    }

    operator QString() const { return QStringLiteral("Isotope(%1)").arg(massNumber); }
};

Q_DECLARE_METATYPE(Isotope)
