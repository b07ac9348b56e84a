#include "reduce/batchheap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
constexpr int kMapAbove = 32 << 20; // the largest threshold the C library accepts
constexpr std::size_t kProbe = std::size_t(64) << 10;
constexpr std::size_t kTries = 16;
// The C library's block header and its smallest block.
constexpr std::uintptr_t kChunkHeader = sizeof(std::size_t);
constexpr std::uintptr_t kHeaderRoom = 64;

} // namespace

bool BatchHeap::prepare()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#endif
    // One arena: a worker's own arena would be mapped and faulted in page by page.
    mallopt(M_ARENA_MAX, 1);
    // Blocks up to the largest allowed size come from the heap rather than from a mapping of their own,
    // which would be faulted in anew and unmapped again when freed.
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    // Grow by the whole reserve at the next growth, and never give it back.
    mallopt(M_TOP_PAD, int(reserveBytes));
    mallopt(M_TRIM_THRESHOLD, int(2 * reserveBytes));

    // The free top of the heap, grown by the reserve unless it holds it already: a block larger than
    // the top makes the heap grow, unless a free block elsewhere serves it (then hold it and retry).
    // Each block cut from the top leaves a header behind it, which the kernel backs with a small page.
    std::vector<void *> held;
    std::uintptr_t written = 0;
    std::size_t top = mallinfo2().keepcost;
    while (top < reserveBytes && held.size() < kTries && top + kProbe <= std::size_t(kMapAbove)) {
        const std::size_t bytes = top + kProbe;
        held.push_back(std::malloc(bytes));
        written = std::max(written, reinterpret_cast<std::uintptr_t>(held.back()) + bytes + kHeaderRoom);
        top = mallinfo2().keepcost;
    }
    for (void *block : held)
        std::free(block);
    top = mallinfo2().keepcost;
    if (top < reserveBytes)
        return false; // no contiguous heap: the C library maps instead
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t start = end - top;
    // Huge pages from the first 2 MiB boundary above everything written so far.
    std::uintptr_t from = (std::max(start + kHeaderRoom, written) + kHugePage - 1) & ~(kHugePage - 1);
    if (from >= end || madvise(reinterpret_cast<void *>(from), end - from, MADV_HUGEPAGE) != 0)
        return false;
    // Blocks are cut from the start of the top: a block held for the process's life fills the top up to
    // there. A free block of its size elsewhere would serve it instead; then the top stays as it is.
    static void *filler = nullptr;
    filler = std::malloc(from - start - kChunkHeader);
    if (mallinfo2().keepcost != end - from) {
        std::free(filler);
        filler = nullptr;
    }
    return true;
}
