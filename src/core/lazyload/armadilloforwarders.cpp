// Armadillo's wrapper functions the code calls, each forwarding to the library's own. The
// declarations come from Armadillo's headers, so a definition here that does not match them does
// not compile. A call to a function missing here leaves an undefined symbol: a program does not
// link, and the test "lazy_library_calls" reports a library or plug-in.
#include "lazyload/lazylibraries.h"
#include "lazyload/lazylibrary.h"

#include <armadillo>

#include <random>

// In Armadillo's namespace, where its headers declare them.
namespace arma {

// Each entry defines a C function under the library's own name, and that name is also the text
// looked up, so it must match the exported symbol letter for letter. The first call opens the
// library if needed and keeps the function's address in a static; later calls go straight through
// it. List the arguments in the order of the parameters: swapping two of one type, such as incx
// and incy, still compiles but passes wrong values. The blas_len arguments at the end of many
// entries are the lengths of the character arguments, which Fortran routines expect, and must be
// passed on too.
MIRELO_FORWARD(LazyLibraries::armadillo(), double, wrapper2_ddot_,
               (const blas_int *n, const double *x, const blas_int *incx, const double *y, const blas_int *incy),
               (n, x, incx, y, incy))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgbcon_,
               (const char *norm, const blas_int *n, const blas_int *kl, const blas_int *ku, const double *ab,
                const blas_int *ldab, const blas_int *ipiv, const double *anorm, double *rcond, double *work,
                blas_int *iwork, blas_int *info, blas_len norm_len),
               (norm, n, kl, ku, ab, ldab, ipiv, anorm, rcond, work, iwork, info, norm_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgbsv_,
               (const blas_int *n, const blas_int *kl, const blas_int *ku, const blas_int *nrhs, double *ab,
                const blas_int *ldab, blas_int *ipiv, double *b, const blas_int *ldb, blas_int *info),
               (n, kl, ku, nrhs, ab, ldab, ipiv, b, ldb, info))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgbsvx_,
               (const char *fact, const char *trans, const blas_int *n, const blas_int *kl, const blas_int *ku,
                const blas_int *nrhs, double *ab, const blas_int *ldab, double *afb, const blas_int *ldafb,
                blas_int *ipiv, char *equed, double *r, double *c, double *b, const blas_int *ldb, double *x,
                const blas_int *ldx, double *rcond, double *ferr, double *berr, double *work, blas_int *iwork,
                blas_int *info, blas_len fact_len, blas_len trans_len, blas_len equed_len),
               (fact, trans, n, kl, ku, nrhs, ab, ldab, afb, ldafb, ipiv, equed, r, c, b, ldb, x, ldx, rcond, ferr,
                berr, work, iwork, info, fact_len, trans_len, equed_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgbtrf_,
               (const blas_int *m, const blas_int *n, const blas_int *kl, const blas_int *ku, double *ab,
                const blas_int *ldab, blas_int *ipiv, blas_int *info),
               (m, n, kl, ku, ab, ldab, ipiv, info))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgbtrs_,
               (const char *trans, const blas_int *n, const blas_int *kl, const blas_int *ku, const blas_int *nrhs,
                const double *ab, const blas_int *ldab, const blas_int *ipiv, double *b, const blas_int *ldb,
                blas_int *info, blas_len trans_len),
               (trans, n, kl, ku, nrhs, ab, ldab, ipiv, b, ldb, info, trans_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgecon_,
               (const char *norm, const blas_int *n, const double *a, const blas_int *lda, const double *anorm,
                double *rcond, double *work, blas_int *iwork, blas_int *info, blas_len norm_len),
               (norm, n, a, lda, anorm, rcond, work, iwork, info, norm_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgels_,
               (const char *trans, const blas_int *m, const blas_int *n, const blas_int *nrhs, double *a,
                const blas_int *lda, double *b, const blas_int *ldb, double *work, const blas_int *lwork,
                blas_int *info, blas_len trans_len),
               (trans, m, n, nrhs, a, lda, b, ldb, work, lwork, info, trans_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgelsd_,
               (const blas_int *m, const blas_int *n, const blas_int *nrhs, double *a, const blas_int *lda, double *b,
                const blas_int *ldb, double *S, const double *rcond, blas_int *rank, double *work,
                const blas_int *lwork, blas_int *iwork, blas_int *info),
               (m, n, nrhs, a, lda, b, ldb, S, rcond, rank, work, lwork, iwork, info))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgemm_,
               (const char *transA, const char *transB, const blas_int *m, const blas_int *n, const blas_int *k,
                const double *alpha, const double *A, const blas_int *ldA, const double *B, const blas_int *ldB,
                const double *beta, double *C, const blas_int *ldC, blas_len transA_len, blas_len transB_len),
               (transA, transB, m, n, k, alpha, A, ldA, B, ldB, beta, C, ldC, transA_len, transB_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgemv_,
               (const char *transA, const blas_int *m, const blas_int *n, const double *alpha, const double *A,
                const blas_int *ldA, const double *x, const blas_int *incx, const double *beta, double *y,
                const blas_int *incy, blas_len transA_len),
               (transA, m, n, alpha, A, ldA, x, incx, beta, y, incy, transA_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgesv_,
               (const blas_int *n, const blas_int *nrhs, double *a, const blas_int *lda, blas_int *ipiv, double *b,
                const blas_int *ldb, blas_int *info),
               (n, nrhs, a, lda, ipiv, b, ldb, info))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgesvx_,
               (const char *fact, const char *trans, const blas_int *n, const blas_int *nrhs, double *a,
                const blas_int *lda, double *af, const blas_int *ldaf, blas_int *ipiv, char *equed, double *r,
                double *c, double *b, const blas_int *ldb, double *x, const blas_int *ldx, double *rcond, double *ferr,
                double *berr, double *work, blas_int *iwork, blas_int *info, blas_len fact_len, blas_len trans_len,
                blas_len equed_len),
               (fact, trans, n, nrhs, a, lda, af, ldaf, ipiv, equed, r, c, b, ldb, x, ldx, rcond, ferr, berr, work,
                iwork, info, fact_len, trans_len, equed_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgetrf_,
               (const blas_int *m, const blas_int *n, double *a, const blas_int *lda, blas_int *ipiv, blas_int *info),
               (m, n, a, lda, ipiv, info))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgetri_,
               (const blas_int *n, double *a, const blas_int *lda, const blas_int *ipiv, double *work,
                const blas_int *lwork, blas_int *info),
               (n, a, lda, ipiv, work, lwork, info))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgetrs_,
               (const char *trans, const blas_int *n, const blas_int *nrhs, const double *a, const blas_int *lda,
                const blas_int *ipiv, double *b, const blas_int *ldb, blas_int *info, const blas_len trans_len),
               (trans, n, nrhs, a, lda, ipiv, b, ldb, info, trans_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dgtsv_,
               (const blas_int *n, const blas_int *nrhs, double *dl, double *d, double *du, double *b,
                const blas_int *ldb, blas_int *info),
               (n, nrhs, dl, d, du, b, ldb, info))
MIRELO_FORWARD(LazyLibraries::armadillo(), double, wrapper2_dlangb_,
               (const char *norm, const blas_int *n, const blas_int *kl, const blas_int *ku, const double *ab,
                const blas_int *ldab, double *work, blas_len norm_len),
               (norm, n, kl, ku, ab, ldab, work, norm_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), double, wrapper2_dlange_,
               (const char *norm, const blas_int *m, const blas_int *n, const double *a, const blas_int *lda,
                double *work, blas_len norm_len),
               (norm, m, n, a, lda, work, norm_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), double, wrapper2_dlansy_,
               (const char *norm, const char *uplo, const blas_int *n, const double *a, const blas_int *lda,
                double *work, blas_len norm_len, blas_len uplo_len),
               (norm, uplo, n, a, lda, work, norm_len, uplo_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dpbtrf_,
               (const char *uplo, const blas_int *n, const blas_int *kd, double *ab, const blas_int *ldab,
                blas_int *info, blas_len uplo_len),
               (uplo, n, kd, ab, ldab, info, uplo_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dpocon_,
               (const char *uplo, const blas_int *n, const double *a, const blas_int *lda, const double *anorm,
                double *rcond, double *work, blas_int *iwork, blas_int *info, blas_len uplo_len),
               (uplo, n, a, lda, anorm, rcond, work, iwork, info, uplo_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dposv_,
               (const char *uplo, const blas_int *n, const blas_int *nrhs, double *a, const blas_int *lda, double *b,
                const blas_int *ldb, blas_int *info, blas_len uplo_len),
               (uplo, n, nrhs, a, lda, b, ldb, info, uplo_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dposvx_,
               (const char *fact, const char *uplo, const blas_int *n, const blas_int *nrhs, double *a,
                const blas_int *lda, double *af, const blas_int *ldaf, char *equed, double *s, double *b,
                const blas_int *ldb, double *x, const blas_int *ldx, double *rcond, double *ferr, double *berr,
                double *work, blas_int *iwork, blas_int *info, blas_len fact_len, blas_len uplo_len,
                blas_len equed_len),
               (fact, uplo, n, nrhs, a, lda, af, ldaf, equed, s, b, ldb, x, ldx, rcond, ferr, berr, work, iwork, info,
                fact_len, uplo_len, equed_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dpotrf_,
               (const char *uplo, const blas_int *n, double *a, const blas_int *lda, blas_int *info, blas_len uplo_len),
               (uplo, n, a, lda, info, uplo_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dpotri_,
               (const char *uplo, const blas_int *n, double *a, const blas_int *lda, blas_int *info, blas_len uplo_len),
               (uplo, n, a, lda, info, uplo_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dpotrs_,
               (const char *uplo, const blas_int *n, const blas_int *nrhs, const double *a, const blas_int *lda,
                double *b, const blas_int *ldb, blas_int *info, blas_len uplo_len),
               (uplo, n, nrhs, a, lda, b, ldb, info, uplo_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dsyev_,
               (const char *jobz, const char *uplo, const blas_int *n, double *a, const blas_int *lda, double *w,
                double *work, const blas_int *lwork, blas_int *info, blas_len jobz_len, blas_len uplo_len),
               (jobz, uplo, n, a, lda, w, work, lwork, info, jobz_len, uplo_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dsyevd_,
               (const char *jobz, const char *uplo, const blas_int *n, double *a, const blas_int *lda, double *w,
                double *work, const blas_int *lwork, blas_int *iwork, const blas_int *liwork, blas_int *info,
                blas_len jobz_len, blas_len uplo_len),
               (jobz, uplo, n, a, lda, w, work, lwork, iwork, liwork, info, jobz_len, uplo_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dsyrk_,
               (const char *uplo, const char *transA, const blas_int *n, const blas_int *k, const double *alpha,
                const double *A, const blas_int *ldA, const double *beta, double *C, const blas_int *ldC,
                blas_len uplo_len, blas_len transA_len),
               (uplo, transA, n, k, alpha, A, ldA, beta, C, ldC, uplo_len, transA_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dtrcon_,
               (const char *norm, const char *uplo, const char *diag, const blas_int *n, const double *a,
                const blas_int *lda, double *rcond, double *work, blas_int *iwork, blas_int *info, blas_len norm_len,
                blas_len uplo_len, blas_len diag_len),
               (norm, uplo, diag, n, a, lda, rcond, work, iwork, info, norm_len, uplo_len, diag_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dtrtri_,
               (const char *uplo, const char *diag, const blas_int *n, double *a, const blas_int *lda, blas_int *info,
                blas_len uplo_len, blas_len diag_len),
               (uplo, diag, n, a, lda, info, uplo_len, diag_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), void, wrapper2_dtrtrs_,
               (const char *uplo, const char *trans, const char *diag, const blas_int *n, const blas_int *nrhs,
                const double *a, const blas_int *lda, double *b, const blas_int *ldb, blas_int *info, blas_len uplo_len,
                blas_len trans_len, blas_len diag_len),
               (uplo, trans, diag, n, nrhs, a, lda, b, ldb, info, uplo_len, trans_len, diag_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), blas_int, wrapper2_ilaenv_,
               (const blas_int *ispec, const char *name, const char *opts, const blas_int *n1, const blas_int *n2,
                const blas_int *n3, const blas_int *n4, blas_len name_len, blas_len opts_len),
               (ispec, name, opts, n1, n2, n3, n4, name_len, opts_len))
MIRELO_FORWARD(LazyLibraries::armadillo(), float, wrapper2_sdot_,
               (const blas_int *n, const float *x, const blas_int *incx, const float *y, const blas_int *incy),
               (n, x, incx, y, incy))

} // namespace arma

// The random-number engine Armadillo's headers declare and its run-time library defines: one per
// thread, seeded as the library's own.
namespace arma {
// The library is opened at run time with its names kept local, so the linker cannot take this
// variable from there and it has to be defined here, under exactly the name and type the headers
// declare. Being thread_local, it needs no lock, and a seed set in one thread does not reach
// another. Default construction uses the standard's fixed seed, so an unseeded thread starts from
// the same sequence in each run.
thread_local std::mt19937_64 mt19937_64_instance;
}
