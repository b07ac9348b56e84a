#pragma once

class LazyLibrary;

// The libraries the code opens at the first call into them: the largest the core would otherwise
// load at start, which many runs never call.
class LazyLibraries
{
public:
    // Armadillo's run-time library, with the BLAS and LAPACK behind it.
    static LazyLibrary &armadillo();
    // NLopt, for the nonlinear fits.
    static LazyLibrary &nlopt();
    // SQLite, for periodic-table database files.
    static LazyLibrary &sqlite();
};
