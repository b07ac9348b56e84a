#include "async/usablecores.h"

#include <QThread>

#include <sched.h>

#include <algorithm>

namespace async {

int usableCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores =
        sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : QThread::idealThreadCount();
    return std::max(1, cores);
}

} // namespace async
