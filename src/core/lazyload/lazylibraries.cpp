#include "lazyload/lazylibraries.h"

#include "lazyload/lazylibrary.h"

#include <dlfcn.h>

namespace {

// OpenBLAS starts a pool of threads when it is loaded, which spin for a while waiting for work and
// take the processors from the caller's own workers. Stopped, the pool starts again at the first
// call that shares its work, with as many threads, so no result changes.
void stopIdleBlasThreads(void *library)
{
    using Shutdown = int (*)();
    if (void *symbol = dlsym(library, "blas_thread_shutdown_"))
        reinterpret_cast<Shutdown>(symbol)();
}

} // namespace

LazyLibrary &LazyLibraries::armadillo()
{
    static LazyLibrary library(MIRELO_ARMADILLO_LIBRARY, stopIdleBlasThreads);
    return library;
}

LazyLibrary &LazyLibraries::nlopt()
{
    static LazyLibrary library(MIRELO_NLOPT_LIBRARY);
    return library;
}

LazyLibrary &LazyLibraries::sqlite()
{
    static LazyLibrary library(MIRELO_SQLITE_LIBRARY);
    return library;
}
