#pragma once

#include "mireloarray.h"

// Same-size two-dimensional convolution through single-precision FFTs. Equal to the direct sum (as
// arma::conv2 with "same") up to rounding, non-finite values included: a window that holds a NaN
// gives NaN, one that holds only infinities among its non-finite values is summed directly.
class FftConvolution
{
public:
    // Prepares the kernel's spectrum for matrices of rows x cols.
    FftConvolution(const arma::fmat &kernel, arma::uword rows, arma::uword cols);
    ~FftConvolution();
    FftConvolution(const FftConvolution &) = delete;
    FftConvolution &operator=(const FftConvolution &) = delete;

    arma::fmat operator()(const arma::fmat &matrix) const;

    // Whether the FFT pays off over the direct sum for a kernel of that many elements.
    static bool worthwhile(arma::uword kernelElements) { return kernelElements >= 64; }

private:
    struct Plans;
    arma::fmat m_kernel;
    arma::uword m_rows, m_cols;
    Plans *m_plans;
};
