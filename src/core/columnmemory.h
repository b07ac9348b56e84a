// Memory of the Armadillo columns of every target that includes mireloarray.h.
#pragma once

#include "mirelocore.h"

#include <cstddef>

namespace ColumnMemory {

// Blocks of at least largeBlockBytes are aligned to, and backed by, transparent huge pages where the
// system offers them, so filling a new million-point column takes a few page faults instead of
// thousands. Smaller blocks are aligned as Armadillo aligns them. Null when memory is exhausted.
MIRELO_CORE_EXPORT void *acquire(std::size_t bytes);
// Frees a block of acquire; null is ignored.
MIRELO_CORE_EXPORT void release(void *block);

constexpr std::size_t largeBlockBytes = std::size_t(2) << 20;

} // namespace ColumnMemory
