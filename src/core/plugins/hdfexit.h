#pragma once

#include "mirelocore.h"

// The HDF5 library's shutdown at exit crashes on a file it could not close (a write that failed for
// lack of space). The h5 layer notes such a file here, in the core, so that a program that loads HDF5
// only with a plug-in can still end without that shutdown.
class MIRELO_CORE_EXPORT HdfExit
{
public:
    static void noteFileLeftOpen();
    static bool fileLeftOpen();
};
