#include "filtermath.h"

#include "splines/parallelblocks.h"

#include <algorithm>
#include <cmath>

namespace FilterMath {

namespace {

// Running sum of one window: finite values summed in double, non-finite ones counted.
struct Window
{
    double sum = 0.0;
    int nan = 0;
    int positive = 0;
    int negative = 0;

    void add(float v, int sign)
    {
        if (std::isfinite(v))
            sum += sign * double(v);
        else if (std::isnan(v))
            nan += sign;
        else if (v > 0)
            positive += sign;
        else
            negative += sign;
    }
    float value(float scale) const
    {
        if (nan > 0 || (positive > 0 && negative > 0))
            return std::numeric_limits<float>::quiet_NaN();
        if (positive > 0)
            return std::numeric_limits<float>::infinity();
        if (negative > 0)
            return -std::numeric_limits<float>::infinity();
        return float(sum * scale);
    }
};

void windowSumsOfColumn(float *column, arma::uword length, int n, float scale, std::vector<float> &copy)
{
    copy.assign(column, column + length);
    const long len = long(length);
    const long h = n / 2;
    Window window;
    // Window of element i: [i + h - n + 1, i + h].
    for (long j = 0; j <= std::min(h, len - 1); ++j)
        window.add(copy[j], 1);
    for (long i = 0; i < len; ++i) {
        column[i] = window.value(scale);
        const long entering = i + h + 1;
        const long leaving = i + h - n + 1;
        if (entering < len)
            window.add(copy[entering], 1);
        if (leaving >= 0 && leaving < len)
            window.add(copy[leaving], -1);
    }
}

} // namespace

void windowSumsDownColumns(arma::fmat &matrix, int n, float scale)
{
    if (matrix.is_empty())
        return;
    if (n <= 0) {
        matrix.zeros();
        return;
    }
    parallelblocks::forRanges(matrix.n_cols, 16, [&](std::size_t from, std::size_t to) {
        std::vector<float> copy;
        for (std::size_t c = from; c < to; ++c)
            windowSumsOfColumn(matrix.colptr(c), matrix.n_rows, n, scale, copy);
    });
}

void windowSumsAlongRows(arma::fmat &matrix, int n, float scale)
{
    if (matrix.n_rows == 1) {
        std::vector<float> copy;
        if (n <= 0)
            matrix.zeros();
        else
            windowSumsOfColumn(matrix.memptr(), matrix.n_elem, n, scale, copy);
        return;
    }
    arma::fmat turned = matrix.t();
    windowSumsDownColumns(turned, n, scale);
    matrix = turned.t();
}

arma::fmat convolveSame(const arma::fmat &matrix, const arma::fmat &kernel)
{
    if (matrix.is_empty() || kernel.is_empty())
        return arma::fmat(matrix.n_rows, matrix.n_cols, arma::fill::zeros);
    const arma::uword block = std::max<arma::uword>(32, kernel.n_cols * 4);
    if (matrix.n_cols <= block)
        return arma::conv2(matrix, kernel, "same");
    arma::fmat out(matrix.n_rows, matrix.n_cols);
    // Output column j draws on input columns j + hc - (kC - 1) .. j + hc.
    const long hc = long(kernel.n_cols / 2);
    const long kc = long(kernel.n_cols);
    const long cols = long(matrix.n_cols);
    parallelblocks::forRanges(matrix.n_cols, block, [&](std::size_t from, std::size_t to) {
        const long first = std::max(0L, long(from) + hc - (kc - 1));
        const long last = std::min(cols - 1, long(to) - 1 + hc);
        const arma::fmat part = matrix.cols(arma::uword(first), arma::uword(last));
        arma::fmat full = arma::conv2(part, kernel, "full");
        // Column j of the output is column (j + hc - first) of the full convolution of the part.
        for (std::size_t j = from; j < to; ++j)
            out.col(j) = full.col(arma::uword(long(j) + hc - first))
                             .rows(kernel.n_rows / 2, kernel.n_rows / 2 + matrix.n_rows - 1);
    });
    return out;
}

arma::fmat distanceWeights(int rows, int cols, double centreRow, double centreCol)
{
    arma::fmat weights(arma::uword(std::max(rows, 0)), arma::uword(std::max(cols, 0)));
    const double norm = 1.0 / std::sqrt(2.0 * M_PI);
    for (int q = 0; q < cols; ++q)
        for (int p = 0; p < rows; ++p) {
            const double d = std::sqrt((p - centreRow) * (p - centreRow) + (q - centreCol) * (q - centreCol));
            weights(arma::uword(p), arma::uword(q)) = float(std::exp(-d / 2.0) * norm);
        }
    return weights;
}

QString kernelText(const arma::fmat &kernel)
{
    QString text;
    for (arma::uword r = 0; r < kernel.n_rows; ++r)
        for (arma::uword c = 0; c < kernel.n_cols; ++c)
            text += QString::number(double(kernel(r, c)), 'g', 6) +
                    (c + 1 == kernel.n_cols ? QLatin1String(";") : QLatin1String(" "));
    return text;
}

arma::fmat parseKernel(const QString &text)
{
    if (text.trimmed().isEmpty())
        return arma::fmat();
    return arma::fmat(text.toStdString());
}

void normalise(arma::fmat &kernel)
{
    const float sum = arma::accu(kernel);
    if (sum != 0.0f && std::isfinite(sum))
        kernel /= sum;
}

} // namespace FilterMath
