/*
 * Keeps one process-wide atomic flag that is set and never cleared.
 */
#include "hdfexit.h"

#include <atomic>

namespace {

std::atomic<bool> s_fileLeftOpen{false};

} // namespace

void HdfExit::noteFileLeftOpen()
{
    s_fileLeftOpen = true;
}

bool HdfExit::fileLeftOpen()
{
    return s_fileLeftOpen;
}
