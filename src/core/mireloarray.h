// The core's one include of Armadillo.
#pragma once

#ifdef ARMA_NO_DEBUG
#error "mirelo_core needs Armadillo's bounds checks: do not define ARMA_NO_DEBUG"
#endif

#include <armadillo>

// Column vector of doubles, as spelt in meta-object signatures.
using MireloArray = arma::vec;
