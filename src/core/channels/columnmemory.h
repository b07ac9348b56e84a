// Memory of the Armadillo columns of every target that includes mireloarray.h.
#pragma once

#include "mirelocore.h"

#include <cstddef>

// Small blocks come from the C heap, aligned as Armadillo aligns them. Large blocks are mapped here,
// and a freed one is kept for the next request of the same size: a reduction or a session load makes
// and drops many columns of one length, and each fresh mapping would fault in every page again (the C
// heap also hands such blocks back to the system and maps them anew). Kept blocks are bounded in total.
class MIRELO_CORE_EXPORT ColumnMemory
{
public:
    // Blocks of at least this size are mapped here.
    static constexpr std::size_t largeBlockBytes = std::size_t(4) << 20;

    // Null when memory is exhausted.
    static void *acquire(std::size_t bytes);
    // Frees a block of acquire; null is ignored.
    static void release(void *block);

    // Freed large blocks kept for reuse, and their bound.
    static std::size_t retainedBytes();
    static std::size_t retainLimit();
    // Unmaps every kept block.
    static void trim();
};
