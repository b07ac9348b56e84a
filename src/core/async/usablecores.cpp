/*
 * Works out a core count by starting from the thread's affinity and lowering it to the quota and
 * the program's limit where those are above 0. With 8 cores allowed, a quota of 3 and no limit, it
 * gives 3.
 */
#include "async/usablecores.h"

#include "async/cgroupcorequota.h"

#include <QThread>

#include <sched.h>

#include <algorithm>
#include <atomic>

namespace async {

namespace {

std::atomic<int> s_limit{0};

} // namespace

int usableCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int cores =
        sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : QThread::idealThreadCount();
    const int quota = processCoreQuota();
    if (quota > 0)
        cores = std::min(cores, quota);
    const int limit = s_limit.load(std::memory_order_relaxed);
    if (limit > 0)
        cores = std::min(cores, limit);
    return std::max(1, cores);
}

void limitUsableCores(int cores)
{
    // A negative number is stored as 0, which lifts the limit.
    s_limit.store(std::max(0, cores), std::memory_order_relaxed);
}

} // namespace async
