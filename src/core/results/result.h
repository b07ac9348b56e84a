#pragma once

#include "mirelocore.h"

#include <QMetaType>
#include <QObject>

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
};

Q_DECLARE_METATYPE(Result *)
