/*
 * Holds the process-wide cap on retained column memory as one atomic number, which starts at a
 * share of the installed memory and can be changed later.
 */
#include "channels/columnmemorylimit.h"

#include "channels/columnmemory.h"

#include <algorithm>
#include <atomic>

#include <unistd.h>

namespace {

std::atomic<std::size_t> &limit()
{
    static std::atomic<std::size_t> bytes{ColumnMemoryLimit::defaultBytes()};
    return bytes;
}

} // namespace

std::size_t ColumnMemoryLimit::defaultBytes()
{
    static const std::size_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page = sysconf(_SC_PAGESIZE);
        const std::size_t installed = pages > 0 && page > 0 ? std::size_t(pages) * std::size_t(page) : 0;
        // 8 GiB installed gives 512 MiB, 16 GiB or more gives 1 GiB; an unknown size gives 0,
        // which retains nothing.
        return std::min<std::size_t>(installed / 16, std::size_t(1) << 30);
    }();
    return bytes;
}

std::size_t ColumnMemoryLimit::bytes()
{
    return limit().load(std::memory_order_relaxed);
}

void ColumnMemoryLimit::setBytes(std::size_t bytes)
{
    limit().store(bytes, std::memory_order_relaxed);
    // Trimming drops every retained block, not just the excess.
    if (ColumnMemory::retainedBytes() > bytes)
        ColumnMemory::trim();
}
