// The probe's own HDF5 lock: one thread, but the h5 layer takes it on every call.
#include "h5/h5lock.h"

#include <atomic>
#include <mutex>

namespace {

std::recursive_mutex &probeMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::atomic<bool> s_fileLeftOpen{false};

} // namespace

namespace h5 {

Lock::Lock()
{
    probeMutex().lock();
}

Lock::~Lock()
{
    probeMutex().unlock();
}

void Lock::noteFileLeftOpen()
{
    s_fileLeftOpen = true;
}

bool Lock::fileLeftOpen()
{
    return s_fileLeftOpen;
}

} // namespace h5
