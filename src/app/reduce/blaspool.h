#pragma once

// The thread pool OpenBLAS starts when it is loaded: its threads spin for a while waiting for work,
// taking the processors from the run's own start. Stopped, the pool starts again at the first call
// that shares its work, with as many threads, so no result changes.
class BlasPool
{
public:
    // Stops the idle pool; does nothing where the BLAS is not OpenBLAS.
    static void stopIdleThreads();
};
