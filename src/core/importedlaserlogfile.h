#pragma once

#include "mirelocore.h"
#include "mireloimportedfile.h"

// Record of one imported laser log file with its per-row arrays.
class MIRELO_CORE_EXPORT ImportedLaserLogFile : public MireloImportedFile
{
    Q_OBJECT

public:
    enum LaserArrayName : int {
        lasertime = 0,
        laserstate = 1,
        laserx = 2,
        lasery = 3,
        laserz = 4,
        laserspotshape = 5,
        laserspotheight = 6,
        laserspotwidth = 7,
        laserslitangle = 8,
        laservertexnumber = 9,
        laserreprate = 10
    };
    Q_ENUM(LaserArrayName)
};
