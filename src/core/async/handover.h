#pragma once

// Marks where work or its results pass between threads through Qt (its thread pool, futures),
// whose futex-based locks ThreadSanitizer cannot see. Both do nothing in every other build.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace async {

// The giving thread, after it has written everything the receiver reads.
inline void handOver([[maybe_unused]] const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(token));
#endif
}

// The receiving thread, before it reads what was handed over.
inline void takeOver([[maybe_unused]] const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(token));
#endif
}

} // namespace async
