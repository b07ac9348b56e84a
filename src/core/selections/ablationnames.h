#pragma once

#include "mirelocore.h"

#include <QString>

// Names for ablations found in a file's signal and the groups proposed for them.
class MIRELO_CORE_EXPORT AblationNames
{
public:
    // The file's name for its only ablation, "name #k" (from 1) where it holds several.
    static QString ablationName(const QString &fileName, int index, int count);
    // The file name without its run number: "STD-1" and "STD-2" -> "STD", "91500-03" -> "91500".
    static QString groupStem(const QString &fileName);
    // Whether the stem names a standard ("STD", "Std1", "standard", "NIST610", "SRM612", "ref").
    static bool looksLikeStandard(const QString &stem);
};
