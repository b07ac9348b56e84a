#include "columnmemory.h"

#include <cstdlib>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace ColumnMemory {

void *acquire(std::size_t bytes)
{
    const bool large = bytes >= largeBlockBytes;
    const std::size_t alignment = large ? largeBlockBytes : (bytes >= 1024 ? 32 : 16);
    void *block = nullptr;
    if (posix_memalign(&block, alignment, bytes) != 0)
        return nullptr;
#if defined(MADV_HUGEPAGE)
    // Advice only: where huge pages are unavailable the block stays on ordinary pages.
    if (large)
        madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void release(void *block)
{
    std::free(block);
}

} // namespace ColumnMemory
