#include "fftconvolution.h"

#include "filtermath.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <mutex>
#include <stdexcept>

namespace {

// FFTW's planner is not reentrant.
std::mutex &plannerMutex()
{
    static std::mutex m;
    return m;
}

// The smallest product of 2, 3, 5 and 7 not below n.
arma::uword fastSize(arma::uword n)
{
    for (arma::uword m = std::max<arma::uword>(n, 1);; ++m) {
        arma::uword r = m;
        for (arma::uword f : {2u, 3u, 5u, 7u})
            while (r % f == 0)
                r /= f;
        if (r == 1)
            return m;
    }
}

} // namespace

struct FftConvolution::Plans
{
    // Column-major matrices are row-major arrays of n0 = columns lines of n1 = rows values.
    int n0 = 0, n1 = 0;
    float *real = nullptr;
    fftwf_complex *spectrum = nullptr;
    fftwf_complex *kernel = nullptr;
    fftwf_plan forward = nullptr, backward = nullptr;

    std::size_t realSize() const { return std::size_t(n0) * std::size_t(n1); }
    std::size_t complexSize() const { return std::size_t(n0) * std::size_t(n1 / 2 + 1); }
};

FftConvolution::FftConvolution(const arma::fmat &kernel, arma::uword rows, arma::uword cols)
    : m_kernel(kernel), m_rows(rows), m_cols(cols), m_plans(new Plans)
{
    Plans &p = *m_plans;
    p.n0 = int(fastSize(cols + kernel.n_cols - 1));
    p.n1 = int(fastSize(rows + kernel.n_rows - 1));
    p.real = fftwf_alloc_real(p.realSize());
    p.spectrum = fftwf_alloc_complex(p.complexSize());
    p.kernel = fftwf_alloc_complex(p.complexSize());
    if (!p.real || !p.spectrum || !p.kernel)
        throw std::bad_alloc();
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        p.forward = fftwf_plan_dft_r2c_2d(p.n0, p.n1, p.real, p.spectrum, FFTW_ESTIMATE);
        p.backward = fftwf_plan_dft_c2r_2d(p.n0, p.n1, p.spectrum, p.real, FFTW_ESTIMATE);
    }
    std::fill(p.real, p.real + p.realSize(), 0.0f);
    for (arma::uword c = 0; c < kernel.n_cols; ++c)
        for (arma::uword r = 0; r < kernel.n_rows; ++r)
            p.real[c * arma::uword(p.n1) + r] = kernel(r, c);
    fftwf_execute_dft_r2c(p.forward, p.real, p.kernel);
}

FftConvolution::~FftConvolution()
{
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        fftwf_destroy_plan(m_plans->forward);
        fftwf_destroy_plan(m_plans->backward);
    }
    fftwf_free(m_plans->real);
    fftwf_free(m_plans->spectrum);
    fftwf_free(m_plans->kernel);
    delete m_plans;
}

arma::fmat FftConvolution::operator()(const arma::fmat &matrix) const
{
    if (matrix.n_rows != m_rows || matrix.n_cols != m_cols)
        throw std::invalid_argument("FftConvolution: matrix of another size");
    const Plans &p = *m_plans;
    const arma::uword kr = m_kernel.n_rows, kc = m_kernel.n_cols, n1 = arma::uword(p.n1);
    // Non-finite values enter as 0; the windows that hold them are marked by counting.
    arma::fmat nanCount(m_rows, m_cols, arma::fill::zeros), infCount(m_rows, m_cols, arma::fill::zeros);
    bool anyNan = false, anyInf = false;
    std::vector<float> real(p.realSize(), 0.0f);
    for (arma::uword c = 0; c < m_cols; ++c)
        for (arma::uword r = 0; r < m_rows; ++r) {
            const float v = matrix(r, c);
            if (std::isfinite(v)) {
                real[c * n1 + r] = v;
            } else if (std::isnan(v)) {
                nanCount(r, c) = 1;
                anyNan = true;
            } else {
                infCount(r, c) = 1;
                anyInf = true;
            }
        }
    std::vector<std::complex<float>> spectrum(p.complexSize());
    auto *s = reinterpret_cast<fftwf_complex *>(spectrum.data());
    fftwf_execute_dft_r2c(p.forward, real.data(), s);
    const float scale = 1.0f / float(p.realSize());
    const auto *k = reinterpret_cast<const std::complex<float> *>(p.kernel);
    for (std::size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i] *= k[i] * scale;
    fftwf_execute_dft_c2r(p.backward, s, real.data());

    arma::fmat out(m_rows, m_cols);
    const arma::uword hr = kr / 2, hc = kc / 2;
    for (arma::uword c = 0; c < m_cols; ++c)
        for (arma::uword r = 0; r < m_rows; ++r)
            out(r, c) = real[(c + hc) * n1 + r + hr];
    if (anyNan) {
        FilterMath::windowSumsAlongRows(nanCount, int(kc), 1.0f);
        FilterMath::windowSumsDownColumns(nanCount, int(kr), 1.0f);
        out.elem(arma::find(nanCount > 0.5f)).fill(std::numeric_limits<float>::quiet_NaN());
    }
    if (anyInf) {
        FilterMath::windowSumsAlongRows(infCount, int(kc), 1.0f);
        FilterMath::windowSumsDownColumns(infCount, int(kr), 1.0f);
        const long R = long(m_rows), C = long(m_cols);
        for (arma::uword c = 0; c < m_cols; ++c)
            for (arma::uword r = 0; r < m_rows; ++r) {
                if (infCount(r, c) < 0.5f || std::isnan(out(r, c)))
                    continue;
                float sum = 0.0f;
                for (arma::uword b = 0; b < kc; ++b)
                    for (arma::uword a = 0; a < kr; ++a) {
                        const long i = long(r + hr) - long(a), j = long(c + hc) - long(b);
                        if (i >= 0 && j >= 0 && i < R && j < C)
                            sum += m_kernel(a, b) * matrix(arma::uword(i), arma::uword(j));
                    }
                out(r, c) = sum;
            }
    }
    return out;
}
