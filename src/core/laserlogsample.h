#pragma once

#include "mirelocore.h"
#include "samplemetadata.h"

// One sample (line, spot or raster) of a laser log.
class MIRELO_CORE_EXPORT LaserLogSample : public SampleMetaData
{
    Q_OBJECT
};
