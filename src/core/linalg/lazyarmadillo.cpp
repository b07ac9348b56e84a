#include "linalg/lazyarmadillo.h"

#include <QtGlobal>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<void *> s_library{nullptr};

// OpenBLAS starts a pool of threads when it is loaded, which spin for a while waiting for work and
// take the processors from the caller's own workers. Stopped, the pool starts again at the first
// call that shares its work, with as many threads, so no result changes.
void stopIdleBlasThreads(void *library)
{
    using Shutdown = int (*)();
    if (void *symbol = dlsym(library, "blas_thread_shutdown_"))
        reinterpret_cast<Shutdown>(symbol)();
}

void *library()
{
    static std::once_flag once;
    std::call_once(once, [] {
        void *handle = dlopen(MIRELO_ARMADILLO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            qFatal("Could not load the linear-algebra library %s: %s", MIRELO_ARMADILLO_LIBRARY, dlerror());
        stopIdleBlasThreads(handle);
        s_library.store(handle, std::memory_order_release);
    });
    return s_library.load(std::memory_order_acquire);
}

} // namespace

void *LazyArmadillo::function(const char *name)
{
    void *symbol = dlsym(library(), name);
    if (!symbol)
        qFatal("The linear-algebra library %s has no function %s: %s", MIRELO_ARMADILLO_LIBRARY, name, dlerror());
    return symbol;
}

bool LazyArmadillo::loaded()
{
    return s_library.load(std::memory_order_acquire) != nullptr;
}
