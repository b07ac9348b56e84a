/*
 * Looks the shutdown function up at run time, so linking needs no particular BLAS.
 */
#include "reduce/blaspool.h"

#include <dlfcn.h>

void BlasPool::stopIdleThreads()
{
    using Shutdown = int (*)();
    if (void *symbol = dlsym(RTLD_DEFAULT, "blas_thread_shutdown_"))
        reinterpret_cast<Shutdown>(symbol)();
}
