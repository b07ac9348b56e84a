#pragma once

#include "h5export.h"

namespace h5 {

// Holds the process-wide HDF5 lock for its lifetime (recursive). The program that hosts the layer
// brings the lock, and keeps the record of a file the library could not close.
class MIRELO_H5_EXPORT Lock
{
public:
    Lock();
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    static void noteFileLeftOpen();
    static bool fileLeftOpen();
};

} // namespace h5
