// The core's one include of Armadillo.
#pragma once

#ifdef ARMA_NO_DEBUG
#error "mirelo_core needs Armadillo's bounds checks: do not define ARMA_NO_DEBUG"
#endif

#include "channels/columnmemory.h"

// Columns are allocated through ColumnMemory (posix_memalign-compatible, released with free).
#define ARMA_ALIEN_MEM_ALLOC_FUNCTION ColumnMemory::acquire
#define ARMA_ALIEN_MEM_FREE_FUNCTION ColumnMemory::release
#include <armadillo>

// Column vector of doubles, as spelt in meta-object signatures.
using MireloArray = arma::vec;
