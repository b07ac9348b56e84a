/*
 * Replaces each pixel of the map with the median of the finite pixels in the window around it. The
 * window sizes come from the base class through takeSizes, which also ends the run for an empty
 * matrix or negative sizes. The results go back into the matrix that was passed in, in column
 * ranges handed out by parallelblocks::forRanges.
 */
#include "imagefiltermedian.h"

#include "splines/parallelblocks.h"

#include <algorithm>
#include <cmath>
#include <vector>

ImageFilterMedian::ImageFilterMedian(ImageManager *im) : ImageFilterWindow(im)
{
    m_name = QStringLiteral("Median");
    m_type = MireloImaging::ImageFilterType::Median;
}

void ImageFilterMedian::apply(MireloImage *, QSharedPointer<arma::Mat<float>> data)
{
    int rows = 0, cols = 0;
    if (!data || !takeSizes(*data, rows, cols))
        return;
    // The copy is needed because out is the same matrix as the data: a window would otherwise pick
    // up medians already written by its neighbours.
    const arma::fmat input = *data;
    arma::fmat &out = *data;
    const long nr = long(input.n_rows), nc = long(input.n_cols);
    // Integer halving makes the window odd: sizes 2 and 3 both reach one pixel to each side.
    const long hr = rows / 2, hc = cols / 2;
    parallelblocks::forRanges(input.n_cols, 8, [&](std::size_t from, std::size_t to) {
        std::vector<float> window;
        window.reserve(std::size_t((2 * hr + 1) * (2 * hc + 1)));
        for (long c = long(from); c < long(to); ++c) {
            const long c0 = std::max(0L, c - hc), c1 = std::min(nc - 1, c + hc);
            for (long r = 0; r < nr; ++r) {
                const long r0 = std::max(0L, r - hr), r1 = std::min(nr - 1, r + hr);
                window.clear();
                for (long j = c0; j <= c1; ++j) {
                    const float *column = input.colptr(arma::uword(j));
                    for (long i = r0; i <= r1; ++i)
                        if (std::isfinite(column[i]))
                            window.push_back(column[i]);
                }
                float value = std::numeric_limits<float>::quiet_NaN();
                if (!window.empty()) {
                    const std::size_t k = window.size() / 2;
                    // Nothing before position k is larger afterwards, so the other middle value is
                    // the largest of the first k: 9, 1, 4, 2 gives k = 2, upper 4, lower 2 and the
                    // median 3.
                    std::nth_element(window.begin(), window.begin() + long(k), window.end());
                    const float upper = window[k];
                    if (window.size() % 2 == 1) {
                        value = upper;
                    } else {
                        const float lower = *std::max_element(window.begin(), window.begin() + long(k));
                        value = upper + (lower - upper) / 2.0f;
                    }
                }
                out(arma::uword(r), arma::uword(c)) = value;
            }
        }
    });
}
