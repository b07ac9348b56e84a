#pragma once

#include "channels/columnbounds.h"
#include "mireloarray.h"
#include "mirelocore.h"

#include <cstddef>
#include <functional>

// Blocks of independent work shared between the calling thread and helpers of a pool of this module's
// own. The helpers never wait on anything, so a call from a worker of any pool (also of QtConcurrent's
// global one, however busy) always finishes: the caller takes blocks itself until none is left.
namespace parallelblocks {

// body(0) .. body(count - 1), each once, in any order and on any of the threads; returns when all are
// done, rethrowing the exception of a block that threw (every other block still runs).
MIRELO_CORE_EXPORT void run(std::size_t count, const std::function<void(std::size_t)> &body);

// body(from, to) over consecutive ranges [from, to) of at most `block` elements that cover [0, n).
MIRELO_CORE_EXPORT void forRanges(std::size_t n, std::size_t block,
                                  const std::function<void(std::size_t, std::size_t)> &body);

// The data bounds of a column (as a channel stores them), scanned in blocks side by side; with
// allFinite, also whether every value is finite.
MIRELO_CORE_EXPORT ColumnBounds dataBounds(const arma::vec &column, bool *allFinite = nullptr);

} // namespace parallelblocks
