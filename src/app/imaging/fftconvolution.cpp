#include "fftconvolution.h"

#include "splines/parallelblocks.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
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

// Transform length along one side of n values for a kernel of k: the whole side when it fits into
// one tile, else tiles of a power of two that fit in the cache and hold at least four kernel lengths.
arma::uword transformLength(arma::uword n, arma::uword k)
{
    arma::uword tile = 256;
    while (tile < 4 * (k - 1))
        tile *= 2;
    return std::min(fastSize(n + k - 1), tile);
}

// Marks of a non-finite input value, combined by OR over windows.
constexpr unsigned char kNan = 1, kInfinite = 2;

} // namespace

struct FftConvolution::Plans
{
    // A tile is a column-major block, so a row-major array of n0 = columns lines of n1 = rows values.
    int n0 = 0, n1 = 0;
    // Outputs per tile along the rows and columns, number of tiles down and across, and how many
    // input rows and columns a tile reads before its first output (kernel length - 1 - half).
    arma::uword validRows = 0, validCols = 0, tilesDown = 0, tilesAcross = 0, leadRows = 0, leadCols = 0;
    fftwf_complex *kernel = nullptr; // the kernel's spectrum, scaled by 1 / (n0 n1)
    fftwf_plan forward = nullptr, backward = nullptr;

    std::size_t realSize() const { return std::size_t(n0) * std::size_t(n1); }
    std::size_t complexSize() const { return std::size_t(n0) * std::size_t(n1 / 2 + 1); }
};

struct FftConvolution::Scratch
{
    std::vector<unsigned char> marks, widened, line;
    std::vector<std::pair<arma::uword, arma::uword>> infinite;
    float *real = nullptr;
    fftwf_complex *spectrum = nullptr;

    explicit Scratch(const Plans &p)
        : marks(p.realSize()), widened(std::size_t(p.n0) * p.validRows), line(std::size_t(p.n1)),
          real(fftwf_alloc_real(p.realSize())), spectrum(fftwf_alloc_complex(p.complexSize()))
    {
        if (!real || !spectrum) {
            release();
            throw std::bad_alloc();
        }
    }
    ~Scratch() { release(); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    void release()
    {
        fftwf_free(real);
        fftwf_free(spectrum);
        real = nullptr;
        spectrum = nullptr;
    }
};

FftConvolution::FftConvolution(const arma::fmat &kernel, arma::uword rows, arma::uword cols)
    : m_kernel(kernel), m_rows(rows), m_cols(cols), m_plans(std::make_unique<Plans>())
{
    if (kernel.is_empty())
        throw std::invalid_argument("FftConvolution: empty kernel");
    Plans &p = *m_plans;
    const arma::uword kr = kernel.n_rows, kc = kernel.n_cols;
    p.n1 = int(transformLength(rows, kr));
    p.n0 = int(transformLength(cols, kc));
    p.validRows = arma::uword(p.n1) - kr + 1;
    p.validCols = arma::uword(p.n0) - kc + 1;
    p.tilesDown = (rows + p.validRows - 1) / p.validRows;
    p.tilesAcross = (cols + p.validCols - 1) / p.validCols;
    p.leadRows = kr - 1 - kr / 2;
    p.leadCols = kc - 1 - kc / 2;
    p.kernel = fftwf_alloc_complex(p.complexSize());
    if (!p.kernel)
        throw std::bad_alloc();
    auto first = std::make_unique<Scratch>(p);
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        p.forward = fftwf_plan_dft_r2c_2d(p.n0, p.n1, first->real, first->spectrum, FFTW_ESTIMATE);
        p.backward = fftwf_plan_dft_c2r_2d(p.n0, p.n1, first->spectrum, first->real, FFTW_ESTIMATE);
    }
    const float scale = 1.0f / float(p.realSize());
    std::fill(first->real, first->real + p.realSize(), 0.0f);
    for (arma::uword c = 0; c < kc; ++c)
        for (arma::uword r = 0; r < kr; ++r)
            first->real[c * arma::uword(p.n1) + r] = kernel(r, c) * scale;
    fftwf_execute_dft_r2c(p.forward, first->real, p.kernel);
    m_spare.push_back(std::move(first));
}

FftConvolution::~FftConvolution()
{
    m_spare.clear();
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        fftwf_destroy_plan(m_plans->forward);
        fftwf_destroy_plan(m_plans->backward);
    }
    fftwf_free(m_plans->kernel);
}

std::unique_ptr<FftConvolution::Scratch> FftConvolution::takeScratch() const
{
    {
        std::lock_guard<std::mutex> lock(m_spareMutex);
        if (!m_spare.empty()) {
            std::unique_ptr<Scratch> s = std::move(m_spare.back());
            m_spare.pop_back();
            return s;
        }
    }
    return std::make_unique<Scratch>(*m_plans);
}

void FftConvolution::giveBack(std::unique_ptr<Scratch> scratch) const
{
    std::lock_guard<std::mutex> lock(m_spareMutex);
    m_spare.push_back(std::move(scratch));
}

arma::fmat FftConvolution::operator()(const arma::fmat &matrix) const
{
    arma::fmat out;
    apply(matrix, out);
    return out;
}

void FftConvolution::apply(const arma::fmat &matrix, arma::fmat &out) const
{
    if (matrix.n_rows != m_rows || matrix.n_cols != m_cols)
        throw std::invalid_argument("FftConvolution: matrix of another size");
    out.set_size(m_rows, m_cols);
    const Plans &p = *m_plans;
    parallelblocks::run(p.tilesDown * p.tilesAcross, [&](std::size_t t) {
        std::unique_ptr<Scratch> s = takeScratch();
        convolveTile(matrix, t % p.tilesDown, t / p.tilesDown, *s, out);
        giveBack(std::move(s));
    });
}

void FftConvolution::convolveTile(const arma::fmat &matrix, arma::uword tileRow, arma::uword tileCol, Scratch &s,
                                  arma::fmat &out) const
{
    const Plans &p = *m_plans;
    const long R = long(m_rows), C = long(m_cols), n0 = p.n0, n1 = p.n1;
    const long kr = long(m_kernel.n_rows), kc = long(m_kernel.n_cols);
    const long r0 = long(tileRow * p.validRows), c0 = long(tileCol * p.validCols);
    const long nr = std::min(long(p.validRows), R - r0), nc = std::min(long(p.validCols), C - c0);
    // Input rows and columns of the tile start at r0 - leadRows and c0 - leadCols; outside is 0.
    const long top = r0 - long(p.leadRows), left = c0 - long(p.leadCols);
    const long v0 = std::max(0L, -top), v1 = std::min(long(n1), R - top);
    unsigned char anyMark = 0;
    for (long u = 0; u < n0; ++u) {
        float *x = s.real + u * n1;
        unsigned char *m = s.marks.data() + u * n1;
        const long c = left + u;
        if (c < 0 || c >= C || v1 <= v0) {
            std::fill(x, x + n1, 0.0f);
            std::fill(m, m + n1, 0);
            continue;
        }
        std::fill(x, x + v0, 0.0f);
        std::fill(m, m + v0, 0);
        std::fill(x + v1, x + n1, 0.0f);
        std::fill(m + v1, m + n1, 0);
        // On the bits, so that the loop runs in vector registers: all exponent bits set is not
        // finite, and with a non-zero fraction NaN.
        const float *a = matrix.colptr(arma::uword(c)) + top;
        for (long v = v0; v < v1; ++v) {
            std::uint32_t bits;
            std::memcpy(&bits, a + v, sizeof bits);
            const std::uint32_t notFinite = (bits & 0x7f800000u) == 0x7f800000u;
            const std::uint32_t nan = notFinite & ((bits & 0x007fffffu) != 0);
            const unsigned char mark = (unsigned char)(nan * kNan + (notFinite - nan) * kInfinite);
            bits &= notFinite - 1u;
            std::memcpy(x + v, &bits, sizeof bits);
            m[v] = mark;
            anyMark |= mark;
        }
    }

    // Output (i, v) of the tile is element (v + kc - 1, i + kr - 1) of the circular convolution and
    // draws on tile rows i .. i + kr - 1 and columns v .. v + kc - 1; the windows' marks come first.
    const unsigned char *footprint = nullptr;
    if (anyMark) {
        // OR over windows of k by doubling: after the pass of p, element i covers i .. i + 2p - 1;
        // with p the largest power of two up to k, window i is element i OR element i + k - p.
        unsigned char *down = s.widened.data();
        for (long u = 0; u < n0; ++u) {
            unsigned char *a = s.marks.data() + u * n1, *b = s.line.data();
            long p = 1, length = nr + kr - 1;
            for (; 2 * p <= kr; length -= p, p *= 2) {
                for (long i = 0; i + p < length; ++i)
                    b[i] = a[i] | a[i + p];
                std::swap(a, b);
            }
            unsigned char *w = down + u * nr;
            for (long i = 0; i < nr; ++i)
                w[i] = a[i] | a[i + kr - p];
        }
        long p = 1;
        for (long length = nc + kc - 1; 2 * p <= kc; length -= p, p *= 2)
            for (long u = 0; u + p < length; ++u) {
                unsigned char *w = down + u * nr;
                const unsigned char *d = down + (u + p) * nr;
                for (long i = 0; i < nr; ++i)
                    w[i] |= d[i];
            }
        unsigned char *across = s.marks.data();
        for (long v = 0; v < nc; ++v) {
            unsigned char *w = across + v * nr;
            const unsigned char *d0 = down + v * nr, *d1 = down + (v + kc - p) * nr;
            for (long i = 0; i < nr; ++i)
                w[i] = d0[i] | d1[i];
        }
        footprint = across;
    }
    std::uint32_t quietNan;
    {
        const float q = std::numeric_limits<float>::quiet_NaN();
        std::memcpy(&quietNan, &q, sizeof quietNan);
    }
    // A tile whose every window holds a NaN is NaN throughout: no transform needed.
    if (footprint && (anyMark & kNan)) {
        unsigned char all = kNan;
        for (long i = 0; i < nr * nc; ++i)
            all &= footprint[i];
        if (all) {
            for (long v = 0; v < nc; ++v) {
                float *o = out.colptr(arma::uword(c0 + v)) + r0;
                std::fill(o, o + nr, std::numeric_limits<float>::quiet_NaN());
            }
            return;
        }
    }

    fftwf_execute_dft_r2c(p.forward, s.real, s.spectrum);
    float *z = reinterpret_cast<float *>(s.spectrum);
    const float *k = reinterpret_cast<const float *>(p.kernel);
    for (std::size_t i = 0; i < p.complexSize(); ++i) {
        const float re = z[2 * i], im = z[2 * i + 1];
        z[2 * i] = re * k[2 * i] - im * k[2 * i + 1];
        z[2 * i + 1] = re * k[2 * i + 1] + im * k[2 * i];
    }
    fftwf_execute_dft_c2r(p.backward, s.spectrum, s.real);

    s.infinite.clear();
    for (long v = 0; v < nc; ++v) {
        const float *y = s.real + (v + kc - 1) * n1 + kr - 1;
        float *o = out.colptr(arma::uword(c0 + v)) + r0;
        if (!footprint) {
            std::copy(y, y + nr, o);
            continue;
        }
        const unsigned char *f = footprint + v * nr;
        for (long i = 0; i < nr; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, y + i, sizeof bits);
            const std::uint32_t nan = 0u - std::uint32_t(f[i] & kNan);
            bits = (bits & ~nan) | (quietNan & nan);
            std::memcpy(o + i, &bits, sizeof bits);
        }
        if (anyMark & kInfinite)
            for (long i = 0; i < nr; ++i)
                if (f[i] == kInfinite)
                    s.infinite.emplace_back(arma::uword(r0 + i), arma::uword(c0 + v));
    }
    for (const auto &[r, c] : s.infinite)
        out(r, c) = directSum(matrix, r, c);
}

float FftConvolution::directSum(const arma::fmat &matrix, arma::uword r, arma::uword c) const
{
    const long R = long(m_rows), C = long(m_cols);
    const arma::uword hr = m_kernel.n_rows / 2, hc = m_kernel.n_cols / 2;
    float sum = 0.0f;
    for (arma::uword b = 0; b < m_kernel.n_cols; ++b)
        for (arma::uword a = 0; a < m_kernel.n_rows; ++a) {
            const long i = long(r + hr) - long(a), j = long(c + hc) - long(b);
            if (i >= 0 && j >= 0 && i < R && j < C)
                sum += m_kernel(a, b) * matrix(arma::uword(i), arma::uword(j));
        }
    return sum;
}
