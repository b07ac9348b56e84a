/*
 * Opens a shared library on first use and looks up functions in it. function() goes through
 * handle(), which opens the file once, runs the optional callback and then publishes the handle in
 * an atomic. loaded() reads that atomic and so never opens the library itself.
 */
#include "lazyload/lazylibrary.h"

#include <QtGlobal>

#include <dlfcn.h>

// Keeps the pointer to the file name, not a copy, so the text must live as long as this object; a
// string literal does. Nothing is opened yet.
LazyLibrary::LazyLibrary(const char *fileName, AfterOpen afterOpen) : m_fileName(fileName), m_afterOpen(afterOpen) {}

// Threads that arrive during the first call wait in call_once until the library is open, then read
// the same handle.
void *LazyLibrary::handle()
{
    std::call_once(m_once, [this] {
        // RTLD_NOW resolves the library's function references here, so a missing one shows at
        // opening and not in the middle of a later calculation. RTLD_LOCAL keeps its names from
        // being used to resolve those of libraries loaded later.
        void *opened = dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL);
        if (!opened)
            qFatal("Could not load the library %s: %s", m_fileName, dlerror());
        // Runs before the handle is published, so no other thread gets a function of the library
        // until it is done. The callback must use the handle it is given: calling function() on
        // this object would enter the same call_once again.
        if (m_afterOpen)
            m_afterOpen(opened);
        m_handle.store(opened, std::memory_order_release);
    });
    return m_handle.load(std::memory_order_acquire);
}

void *LazyLibrary::function(const char *name)
{
    // The name is the plain exported symbol, without C++ decoration, which is why the forwarders
    // are declared extern "C".
    void *symbol = dlsym(handle(), name);
    if (!symbol)
        qFatal("The library %s has no function %s: %s", m_fileName, name, dlerror());
    return symbol;
}

bool LazyLibrary::loaded() const
{
    return m_handle.load(std::memory_order_acquire) != nullptr;
}
