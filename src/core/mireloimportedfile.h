#pragma once

#include "mirelocore.h"
#include "samplemetadata.h"

// Record of one imported file.
class MIRELO_CORE_EXPORT MireloImportedFile : public SampleMetaData
{
    Q_OBJECT

public:
    enum FileType : int { MassSpec = 0, LaserLog = 1 };
    Q_ENUM(FileType)
};
