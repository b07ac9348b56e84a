#pragma once

// Armadillo's run-time library, and the BLAS and LAPACK behind it, loaded at the first call into
// them instead of when the program starts: they are the largest libraries the core would load, and
// many runs never call them. Each shared object that uses Armadillo links its own copy of the
// forwarding functions (hidden), which all reach the one loaded library.
class LazyArmadillo
{
public:
    // A function of the library, loading it at the first call. Ends the process with a message
    // when the library or the function cannot be found: no caller could go on without it.
    static void *function(const char *name);

    // Whether this shared object's copy has loaded the library.
    static bool loaded();
};
