/*
 * Hands out column memory from two sources and takes it back through one release call. In ordinary
 * builds, requests below the large-block size go to the heap; the others are rounded up to whole
 * pages and served from a retained block of equal length or a new mapping. A mapped block is
 * listed as live while in use, and on release is either queued for reuse or unmapped. One mutex
 * guards this shared state, and unmapping waits until it is unlocked.
 */
#include "channels/columnmemory.h"

#include "channels/columnmemorylimit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Block
{
    void *address;
    std::size_t length;
};

// A block is never in both live and retained, and retainedBytes equals the summed lengths in
// retained. Both must change together under the lock.
struct Pool
{
    std::mutex lock;
    std::unordered_map<void *, std::size_t> live;
    std::deque<Block> retained; // oldest first
    std::size_t retainedBytes = 0;
};

// Never destroyed: columns of static objects are released after other statics are gone.
Pool &pool()
{
    static Pool *const instance = new Pool;
    return *instance;
}

std::size_t pageSize()
{
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

void unmap(const std::vector<Block> &blocks)
{
    for (const Block &block : blocks)
        munmap(block.address, block.length);
}

// Takes every kept block out of the pool, for unmapping outside the lock.
std::vector<Block> takeRetained(Pool &p)
{
    std::vector<Block> blocks(p.retained.begin(), p.retained.end());
    p.retained.clear();
    p.retainedBytes = 0;
    return blocks;
}

void *mapBlock(std::size_t length)
{
    void *address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

} // namespace

// AddressSanitizer sees only heap blocks: there every block comes from the heap (large ones still on a
// page), so overflows, use after release and leaks of large columns are caught too.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kEverythingOnTheHeap = true;
#else
constexpr bool kEverythingOnTheHeap = false;
#endif

void *ColumnMemory::acquire(std::size_t bytes)
{
    if (kEverythingOnTheHeap) {
        void *block = nullptr;
        const std::size_t alignment = bytes >= largeBlockBytes ? pageSize() : bytes >= 1024 ? 32 : 16;
        return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
    }
    if (bytes < largeBlockBytes) {
        void *block = nullptr;
        const std::size_t alignment = bytes >= 1024 ? 32 : 16;
        return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
    }
    // Without this test, the rounding below would wrap around to a tiny length.
    if (bytes > std::size_t(-1) - pageSize())
        return nullptr;
    // With 4096-byte pages, 4194305 bytes become 4198400, so requests ending in the same page can
    // share a block.
    const std::size_t length = (bytes + pageSize() - 1) / pageSize() * pageSize();
    Pool &p = pool();
    {
        std::lock_guard<std::mutex> locker(p.lock);
        // The search starts at the newest block. A reused block keeps its old contents, whereas a
        // fresh mapping reads as zeros.
        const auto kept = std::find_if(p.retained.rbegin(), p.retained.rend(),
                                       [length](const Block &block) { return block.length == length; });
        if (kept != p.retained.rend()) {
            void *address = kept->address;
            p.retainedBytes -= length;
            // base() points one element past its reverse iterator, so stepping on first yields the
            // forward iterator to this very block.
            p.retained.erase(std::next(kept).base());
            p.live.emplace(address, length);
            return address;
        }
    }
    void *address = mapBlock(length);
    if (!address) {
        // Give the kept blocks back before failing.
        std::vector<Block> blocks;
        {
            std::lock_guard<std::mutex> locker(p.lock);
            blocks = takeRetained(p);
        }
        unmap(blocks);
        address = mapBlock(length);
        if (!address)
            return nullptr;
    }
    std::lock_guard<std::mutex> locker(p.lock);
    p.live.emplace(address, length);
    return address;
}

void ColumnMemory::release(void *block)
{
    if (!block)
        return;
    // Mapped blocks start on a page; most heap blocks do not, and skip the lock.
    if (kEverythingOnTheHeap || reinterpret_cast<std::uintptr_t>(block) % pageSize() != 0) {
        std::free(block);
        return;
    }
    Pool &p = pool();
    std::vector<Block> dropped;
    {
        std::lock_guard<std::mutex> locker(p.lock);
        // A heap block can start on a page by chance; its absence from live sends it to free
        // instead of munmap.
        const auto found = p.live.find(block);
        if (found == p.live.end()) {
            std::free(block);
            return;
        }
        const Block freed{block, found->second};
        // The entry must go before the unmapping: another thread could then be given the same
        // address, and its emplace would leave the stale length in place.
        p.live.erase(found);
        // A block above the whole limit would not fit even in an empty pool, so it displaces
        // nothing.
        if (freed.length > retainLimit()) {
            dropped.push_back(freed);
        } else {
            // With a limit of 100 MiB, 90 retained and 20 being freed, the oldest blocks leave
            // until at most 80 remain.
            while (p.retainedBytes + freed.length > retainLimit()) {
                dropped.push_back(p.retained.front());
                p.retainedBytes -= p.retained.front().length;
                p.retained.pop_front();
            }
            p.retained.push_back(freed);
            p.retainedBytes += freed.length;
        }
    }
    unmap(dropped);
}

std::size_t ColumnMemory::retainedBytes()
{
    Pool &p = pool();
    std::lock_guard<std::mutex> locker(p.lock);
    return p.retainedBytes;
}

std::size_t ColumnMemory::retainLimit()
{
    return ColumnMemoryLimit::bytes();
}

void ColumnMemory::trim()
{
    Pool &p = pool();
    std::vector<Block> blocks;
    {
        std::lock_guard<std::mutex> locker(p.lock);
        blocks = takeRetained(p);
    }
    unmap(blocks);
}
