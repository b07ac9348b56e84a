// What every benchmark here shares (bench/README.md gives the rule): each timed side is warmed up
// untimed first, and a benchmark whose sides allocate runs twice, once with every large block freshly
// mapped (/fresh) and once with freed memory kept for the next iteration (/reused).
#pragma once

#include "memcpybandwidth.h"

#include "channels/columnmemorylimit.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace benchrule {

// Google Benchmark 1.7.1 honours a warm-up only together with a minimum time.
constexpr double kMinTime = 0.5;
constexpr double kWarmUp = 0.2;

// Whether the benchmark running now is the /fresh one.
inline bool &freshRegime()
{
    static bool fresh = false;
    return fresh;
}

// Large blocks are mapped anew for every request and unmapped when freed, in the C heap and in
// the column pool alike.
inline void freshMemory(const benchmark::State &)
{
    mallopt(M_MMAP_MAX, 65536);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    malloc_trim(0);
    ColumnMemoryLimit::setBytes(0);
    freshRegime() = true;
}

// Freed memory stays with the process: the C heap maps nothing of its own and never trims, the
// column pool keeps its blocks.
inline void reusedMemory(const benchmark::State &)
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ColumnMemoryLimit::setBytes(ColumnMemoryLimit::defaultBytes());
    freshRegime() = false;
}

// The same settings applied to both registrations of one benchmark.
class Pair
{
public:
    Pair(benchmark::internal::Benchmark *fresh, benchmark::internal::Benchmark *reused) : m_all{fresh, reused} {}
    explicit Pair(benchmark::internal::Benchmark *only) : m_all{only} {}
    Pair *operator->() { return this; }

    template <typename... A> Pair *Arg(A... a)
    {
        return each([&](auto *b) { b->Arg(a...); });
    }
    Pair *Args(const std::vector<int64_t> &a)
    {
        return each([&](auto *b) { b->Args(a); });
    }
    Pair *ArgNames(const std::vector<std::string> &a)
    {
        return each([&](auto *b) { b->ArgNames(a); });
    }
    Pair *Unit(benchmark::TimeUnit u)
    {
        return each([&](auto *b) { b->Unit(u); });
    }
    Pair *UseRealTime()
    {
        return each([](auto *b) { b->UseRealTime(); });
    }
    Pair *UseManualTime()
    {
        return each([](auto *b) { b->UseManualTime(); });
    }
    // A shorter or longer measured time than the default.
    Pair *MinTime(double t)
    {
        return each([&](auto *b) { b->MinTime(t); });
    }

private:
    template <typename F> Pair *each(F f)
    {
        for (benchmark::internal::Benchmark *b : m_all)
            f(b);
        return this;
    }
    std::vector<benchmark::internal::Benchmark *> m_all;
};

inline benchmark::internal::Benchmark *warmed(benchmark::internal::Benchmark *b)
{
    return b->MinTime(kMinTime)->MinWarmUpTime(kWarmUp);
}

// name/fresh and name/reused, in that order.
template <typename F> Pair *both(const std::string &name, F fn)
{
    benchmark::internal::Benchmark *fresh =
        warmed(benchmark::RegisterBenchmark((name + "/fresh").c_str(), fn)->Setup(freshMemory));
    benchmark::internal::Benchmark *reused =
        warmed(benchmark::RegisterBenchmark((name + "/reused").c_str(), fn)->Setup(reusedMemory));
    return new Pair(fresh, reused);
}

// One registration, for benchmarks whose sides allocate nothing large while timed.
template <typename F> Pair *once(const std::string &name, F fn)
{
    return new Pair(warmed(benchmark::RegisterBenchmark(name.c_str(), fn)->Setup(reusedMemory)));
}

// Bytes per second of writing into freshly mapped memory, and of memcpy between warm buffers
// (read plus written bytes), measured on the spot over `bytes`.
inline double freshWriteSpeed(std::size_t bytes = std::size_t(64) << 20)
{
    void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return 0.0;
    const auto t0 = std::chrono::steady_clock::now();
    std::memset(block, 1, bytes);
    benchmark::DoNotOptimize(block);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    munmap(block, bytes);
    return double(bytes) / seconds;
}

// Bytes per second of writing into memory that was written before.
inline double warmWriteSpeed(std::size_t bytes = std::size_t(256) << 20)
{
    std::vector<char> block(bytes, 1);
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memset(block.data(), i, bytes);
        benchmark::DoNotOptimize(block.data());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return double(bytes) / best;
}

inline double memcpySpeed()
{
    return memcpyBandwidth();
}

} // namespace benchrule

#define MIRELO_BENCH_CONCAT2(a, b) a##b
#define MIRELO_BENCH_CONCAT(a, b) MIRELO_BENCH_CONCAT2(a, b)
// BENCHMARK(fn) under the rule: /fresh and /reused, or one registration.
#define MIRELO_BENCHMARK(fn)                                                                                           \
    static ::benchrule::Pair *MIRELO_BENCH_CONCAT(mirelo_bench_, __COUNTER__) = ::benchrule::both(#fn, fn)
#define MIRELO_BENCHMARK_ONCE(fn)                                                                                      \
    static ::benchrule::Pair *MIRELO_BENCH_CONCAT(mirelo_bench_, __COUNTER__) = ::benchrule::once(#fn, fn)
#define MIRELO_BENCHMARK_TEMPLATE(fn, T)                                                                               \
    static ::benchrule::Pair *MIRELO_BENCH_CONCAT(mirelo_bench_, __COUNTER__) = ::benchrule::both(#fn "<" #T ">", fn<T>)
#define MIRELO_BENCHMARK_CAPTURE(fn, name, ...)                                                                        \
    static ::benchrule::Pair *MIRELO_BENCH_CONCAT(mirelo_bench_, __COUNTER__) =                                        \
        ::benchrule::both(#fn "/" #name, [](benchmark::State &state) { fn(state, __VA_ARGS__); })
