#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

// Read+written bytes per second of memcpy over 1 GiB, measured once per process (the pages are
// touched first, so only the copy is timed).
inline double memcpyBandwidth()
{
    static const double measured = [] {
        const size_t bytes = size_t(1) << 30;
        std::vector<char> from(bytes, 1), to(bytes, 0);
        std::memcpy(to.data(), from.data(), bytes);
        double best = 1e300;
        for (int i = 0; i < 3; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return 2.0 * double(bytes) / best;
    }();
    return measured;
}
