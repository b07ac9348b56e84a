#pragma once

#include <QString>

// The preferences window; for now only its reference-material folder accessor.
class PlenarPreferences
{
public:
    // "Paths/ReferenceMaterialPath" of the program-wide settings, default the writable application
    // data folder followed by "/ReferenceMaterials".
    static QString referenceMaterialPath();
};
