#pragma once

#include "mireloarray.h"

#include <memory>
#include <mutex>
#include <vector>

// Same-size two-dimensional convolution through single-precision FFTs. Equal to the direct sum (as
// arma::conv2 with "same") up to rounding, non-finite values included: a window that holds a NaN
// gives NaN, one that holds only infinities among its non-finite values is summed directly.
// The matrix is cut into tiles (overlap-save) that are transformed side by side; the plans and
// the kernel's spectrum are made once, so one object serves many convolutions of that size.
class FftConvolution
{
public:
    // Prepares the kernel's spectrum for matrices of rows x cols.
    FftConvolution(const arma::fmat &kernel, arma::uword rows, arma::uword cols);
    ~FftConvolution();
    FftConvolution(const FftConvolution &) = delete;
    FftConvolution &operator=(const FftConvolution &) = delete;

    arma::fmat operator()(const arma::fmat &matrix) const;
    // The convolution into out (resized; it must not be the matrix).
    void apply(const arma::fmat &matrix, arma::fmat &out) const;

    // Whether the FFT pays off over the direct sum for a kernel of that many elements.
    static bool worthwhile(arma::uword kernelElements) { return kernelElements >= 100; }

private:
    struct Plans;
    struct Scratch;

    std::unique_ptr<Scratch> takeScratch() const;
    void giveBack(std::unique_ptr<Scratch> scratch) const;

    void convolveTile(const arma::fmat &matrix, arma::uword tileRow, arma::uword tileCol, Scratch &s,
                      arma::fmat &out) const;
    float directSum(const arma::fmat &matrix, arma::uword r, arma::uword c) const;

    arma::fmat m_kernel;
    arma::uword m_rows, m_cols;
    std::unique_ptr<Plans> m_plans;
    // Work buffers of finished tiles, handed to the next ones.
    mutable std::mutex m_spareMutex;
    mutable std::vector<std::unique_ptr<Scratch>> m_spare;
};
