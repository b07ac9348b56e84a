// NLopt's functions the code calls, each forwarding to the library's own. The declarations come
// from NLopt's header, so a definition here that does not match them does not compile. A call to a
// function missing here leaves an undefined symbol, which the test "lazy_library_calls" reports.
#include "lazyload/lazylibraries.h"
#include "lazyload/lazylibrary.h"

#include <nlopt.h>

#define MIRELO_NLOPT(result, name, parameters, arguments)                                                              \
    MIRELO_FORWARD(LazyLibraries::nlopt(), result, name, parameters, arguments)

MIRELO_NLOPT(nlopt_opt, nlopt_create, (nlopt_algorithm algorithm, unsigned n), (algorithm, n))
MIRELO_NLOPT(void, nlopt_destroy, (nlopt_opt opt), (opt))
MIRELO_NLOPT(unsigned, nlopt_get_dimension, (const nlopt_opt opt), (opt))
MIRELO_NLOPT(const char *, nlopt_get_errmsg, (nlopt_opt opt), (opt))
MIRELO_NLOPT(nlopt_result, nlopt_optimize, (nlopt_opt opt, double *x, double *opt_f), (opt, x, opt_f))
MIRELO_NLOPT(nlopt_result, nlopt_set_force_stop, (nlopt_opt opt, int val), (opt, val))
MIRELO_NLOPT(nlopt_result, nlopt_set_maxtime, (nlopt_opt opt, double maxtime), (opt, maxtime))
MIRELO_NLOPT(nlopt_result, nlopt_set_min_objective, (nlopt_opt opt, nlopt_func f, void *f_data), (opt, f, f_data))
MIRELO_NLOPT(void, nlopt_set_munge, (nlopt_opt opt, nlopt_munge munge_on_destroy, nlopt_munge munge_on_copy),
             (opt, munge_on_destroy, munge_on_copy))
MIRELO_NLOPT(nlopt_result, nlopt_set_xtol_abs1, (nlopt_opt opt, double tol), (opt, tol))
MIRELO_NLOPT(nlopt_result, nlopt_set_xtol_rel, (nlopt_opt opt, double tol), (opt, tol))
