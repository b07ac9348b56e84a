#pragma once

#include <atomic>
#include <mutex>

// A shared library opened at the first call into it instead of when the program starts. Its
// forwarding functions (MIRELO_FORWARD) reach the library's own through this; each shared object
// that calls the library links a hidden copy of them, and all reach the one opened library.
class LazyLibrary
{
public:
    // What to do once, right after the library is opened.
    using AfterOpen = void (*)(void *handle);

    explicit LazyLibrary(const char *fileName, AfterOpen afterOpen = nullptr);
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // A function of the library, opening it at the first call. Ends the process with a message
    // when the library or the function cannot be found: no caller could go on without it.
    void *function(const char *name);

    // Whether the library has been opened through this object.
    bool loaded() const;

private:
    void *handle();

    const char *m_fileName;
    AfterOpen m_afterOpen;
    std::once_flag m_once;
    std::atomic<void *> m_handle{nullptr};
};

// extern "C" result name parameters, calling the library's function of that name with arguments.
#define MIRELO_FORWARD(library, result, name, parameters, arguments)                                                   \
    extern "C" result name parameters                                                                                  \
    {                                                                                                                  \
        using Function = result(*) parameters;                                                                         \
        static const Function forward = reinterpret_cast<Function>((library).function(#name));                         \
        return forward arguments;                                                                                      \
    }
