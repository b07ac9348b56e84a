#pragma once

#if defined(__SANITIZE_THREAD__)
#include <mutex>
#endif

namespace async {

// Where Qt makes a run and queues it to its pool in one call, no hand-over mark can follow the writes
// the run's copy of its work gets there. The caller holds the gate across that call; each worker
// passes it before it reads its copy. Only the thread build has a gate: elsewhere Qt's own locks order
// these steps, and the gate does nothing.
class StartGate
{
public:
    StartGate()
    {
#if defined(__SANITIZE_THREAD__)
        gate().lock();
#endif
    }
    ~StartGate()
    {
#if defined(__SANITIZE_THREAD__)
        gate().unlock();
#endif
    }
    StartGate(const StartGate &) = delete;
    StartGate &operator=(const StartGate &) = delete;

    // In a worker, before it reads what the run was given: after the caller has let the gate go.
    static void pass()
    {
#if defined(__SANITIZE_THREAD__)
        const std::lock_guard<std::mutex> passing(gate());
#endif
    }

private:
#if defined(__SANITIZE_THREAD__)
    static std::mutex &gate()
    {
        static std::mutex s_gate;
        return s_gate;
    }
#endif
};

} // namespace async
