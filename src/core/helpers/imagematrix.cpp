/*
 * Turns laser samples and scan lines into float images, and rotates such images. The cell space
 * image builds a stamp of ones and zeros for the spot, adds it to one matrix as coverage and,
 * times the sample value, to another, and divides the two at the end. The selections image copies
 * or interpolates one range of samples into each matrix column. Armadillo stores columns
 * contiguously, so the inner loops run down rows. Sizes are computed and checked as doubles and
 * only then cast to unsigned indices, because a negative or huge double has no valid cast.
 */
#include "imagematrix.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

const char *tooLarge = "Image matrix too large. Maybe something is wrong with the log file?";
// Limit on the elements of the cell space image and of a single stamp; 1e9 floats take about 4 GB.
constexpr double maxElements = 1e9;
constexpr double maxSide = 9223372036854775806.0; // 2^63 - 2

// Rows and columns of a matrix side from a length and a scale; throws when they make no matrix.
arma::uword side(double length, double scale)
{
    // Rounds to the nearest pixel: 10.4 at 0.5 pixels per micron gives 5.2, so 5. A zero length
    // passes and makes an empty side.
    const double pixels = std::round(length * scale);
    if (!std::isfinite(length) || length < 0 || !std::isfinite(pixels) || pixels > maxSide)
        throw std::runtime_error(tooLarge);
    return arma::uword(pixels);
}

// Reads an optional column: an empty one counts as 0 for every sample.
double entry(const arma::Col<double> &column, arma::uword i)
{
    return column.is_empty() ? 0.0 : column[i];
}

// Axis-aligned footprint, width along the rows and height along the columns. Each side has at
// least 2 pixels, so a spot smaller than a pixel still leaves a mark.
arma::Mat<float> plainStamp(double width, double height, double shape, float pixelsPerMicron)
{
    const double w = std::round(double(pixelsPerMicron) * width);
    const double h = std::round(double(pixelsPerMicron) * height);
    const double rows = std::max(2.0, w);
    const double columns = std::max(2.0, h);
    if (rows * columns > maxElements)
        throw std::runtime_error(tooLarge);
    arma::Mat<float> stamp(arma::uword(rows), arma::uword(columns), arma::fill::ones);
    // A shape near 0 is a disc, anything else keeps the full rectangle. The radius comes from the
    // column count alone. For 4 x 4 pixels the centre is 1.5 and the radius 1.75: a corner at
    // distance 2.12 becomes 0, its neighbour at 1.58 stays 1. For 2 x 2 the corners lie at 0.71
    // within 0.75, so all four pixels stay.
    if (shape < 0.01) {
        const double cr = (stamp.n_rows - 1) / 2.0;
        const double cc = (stamp.n_cols - 1) / 2.0;
        const double radius = (stamp.n_cols - 0.5) / 2.0;
        for (arma::uword c = 0; c < stamp.n_cols; ++c)
            for (arma::uword r = 0; r < stamp.n_rows; ++r)
                stamp.at(r, c) = std::hypot(r - cr, c - cc) <= radius ? 1.0f : 0.0f;
    }
    return stamp;
}

// A rectangle of ones rotated about the centre of its S x S square by angle + 270 degrees,
// sampled at the nearest pixel; x is the row, and the sense is that of a Qt transform's rotate.
arma::Mat<float> rotatingStamp(arma::uword k, double width, double height, double angle, float pixelsPerMicron)
{
    qDebug() << "Updating rotating spot...";
    // The size is rounded in micrometres before scaling, unlike in plainStamp, so w and h may be
    // fractional pixels. Sizes under 5 pixels are only logged and still drawn.
    const double w = std::round(width) * pixelsPerMicron;
    const double h = std::round(height) * pixelsPerMicron;
    if (w < 5 || h < 5) {
        qDebug() << "Strange spot coords at point i = " << k;
        qDebug() << "spotWidth and spotHeight (px):" << w << h;
        qDebug() << "spotWidth and spotHeight (raw):" << width << height;
        qDebug() << "pixels per micron: " << pixelsPerMicron;
    }
    const double span = std::max(w, h);
    // Written as a negated comparison so that NaN is refused along with negative spans.
    if (!(span >= 0) || span * span > maxElements)
        throw std::runtime_error(tooLarge);
    const arma::uword s = arma::uword(span);
    const arma::uword half = s / 2;
    arma::Mat<float> square(s, s, arma::fill::zeros);
    // First and last pixel, both included, of an extent centred in the square. With s = 10 and an
    // extent of 4, half is 5 and the pixels are 3 to 6. A zero extent gives 5 to 4, an empty span
    // that the test below leaves unpainted.
    const auto bounds = [&](double extent, double &first, double &last) {
        first = std::max(0.0, std::trunc(half - extent / 2));
        last = std::min(double(s) - 1, std::trunc(extent / 2 + half - 1));
    };
    double r0, r1, c0, c1;
    // The height goes on the rows here, the opposite of plainStamp. The added 270 degrees turn it
    // back: at angle 0 the cosine is 0 and the sine -1, so target row r reads source column r, and
    // the width runs along the rows again.
    bounds(h, r0, r1);
    bounds(w, c0, c1);
    if (s > 0 && r1 >= r0 && c1 >= c0)
        square.submat(arma::uword(r0), arma::uword(c0), arma::uword(r1), arma::uword(c1)).ones();
    if (s < 2)
        qDebug() << "spot width, height at this point: " << w << h << "maxSpotSpan: " << s;

    const double theta = (angle + 270) * M_PI / 180;
    const double cs = std::cos(theta);
    const double sn = std::sin(theta);
    const double centre = (double(s) - 1) / 2;
    arma::Mat<float> rotated(s, s, arma::fill::zeros);
    // Walks the target pixels and looks up the source of each, so rounding cannot leave holes
    // inside the rotated rectangle. Targets whose source falls outside the square stay 0.
    for (arma::uword c = 0; c < s; ++c) {
        for (arma::uword r = 0; r < s; ++r) {
            // Inverse of x' = x cos - y sin, y' = x sin + y cos.
            const double u = r - centre;
            const double v = c - centre;
            const double sr = std::round(u * cs + v * sn + centre);
            const double sc = std::round(-u * sn + v * cs + centre);
            if (sr >= 0 && sc >= 0 && sr < s && sc < s)
                rotated.at(r, c) = square.at(arma::uword(sr), arma::uword(sc));
        }
    }
    return rotated;
}

} // namespace

namespace MireloHelpers {

QSharedPointer<arma::Mat<float>>
generateCellSpaceImageMatrix(const arma::Col<double> &, const arma::Col<double> &data,
                             const arma::Col<arma::uword> &indices, float pixelsPerMicron, QPointF origin, QSizeF size,
                             const arma::Col<double> &x, const arma::Col<double> &y, const arma::Col<double> &spotWidth,
                             const arma::Col<double> &spotHeight, const arma::Col<double> &spotAngle,
                             const arma::Col<double> &spotShape)
{
    // side() checks the sign of the length but not of the scale, so a negative scale has to be
    // stopped here before it yields a negative pixel count.
    if (!std::isfinite(pixelsPerMicron) || pixelsPerMicron < 0)
        throw std::runtime_error(tooLarge);
    const arma::uword rows = side(size.width(), pixelsPerMicron);
    const arma::uword columns = side(size.height(), pixelsPerMicron);
    // Each side can pass alone while the product is too large. Multiplying as doubles avoids
    // unsigned wrap-around.
    if (double(rows) * double(columns) > maxElements)
        throw std::runtime_error(tooLarge);

    // Testing the largest index once covers every column access in the loop. The optional columns
    // count only when they hold something, and max() must not be called on an empty column.
    if (!indices.is_empty()) {
        const arma::uword last = indices.max();
        const auto covers = [last](const arma::Col<double> &column) { return column.n_elem > last; };
        if (!covers(data) || !covers(x) || !covers(y) || !covers(spotWidth) || !covers(spotHeight) ||
            (!spotAngle.is_empty() && !covers(spotAngle)) || (!spotShape.is_empty() && !covers(spotShape)))
            throw std::out_of_range("[generateCellSpaceImageMatrix] a sample index lies beyond the data or the "
                                    "laser columns");
    }

    // The range is taken over the whole column, not just the chosen samples. When the angles
    // differ by 0.1 degrees or less, the plain stamp is used whatever the angle is.
    const bool rotating = !spotAngle.is_empty() && spotAngle.max() - spotAngle.min() > 0.1;

    // sum gathers value times stamp and coverage the stamp alone, so their ratio is the mean over
    // the spots that touch a pixel.
    arma::Mat<float> sum(rows, columns, arma::fill::zeros);
    arma::Mat<float> coverage(rows, columns, arma::fill::zeros);
    arma::Mat<float> stamp;
    bool haveStamp = false;
    double lastWidth = 0, lastHeight = 0, lastAngle = 0;
    const double height = size.height();

    for (arma::uword k = 0; k < indices.n_elem; ++k) {
        const arma::uword i = indices[k];
        const double width_i = spotWidth[i];
        const double height_i = spotHeight[i];
        const double angle_i = entry(spotAngle, i);
        // A sample without a usable position, size or angle is left out before it can touch the
        // stamp or the last sizes.
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(width_i) || !std::isfinite(height_i) ||
            !std::isfinite(angle_i))
            continue;

        // Reuses the stamp while size and angle stay within 0.1 of the preceding sample. haveStamp
        // is needed for the first sample, whose size could otherwise match the initial zeros and
        // leave the stamp empty.
        if (!haveStamp || std::abs(width_i - lastWidth) > 0.1 || std::abs(height_i - lastHeight) > 0.1 ||
            std::abs(angle_i - lastAngle) > 0.1) {
            stamp = rotating ? rotatingStamp(k, width_i, height_i, angle_i, pixelsPerMicron)
                             : plainStamp(width_i, height_i, entry(spotShape, i), pixelsPerMicron);
            haveStamp = true;
        }
        lastWidth = width_i;
        lastHeight = height_i;
        lastAngle = angle_i;

        // Top-left pixel of the stamp, which may lie outside: the stamp is clipped, never shifted.
        const double centreRow = std::round((x[i] - origin.x()) * pixelsPerMicron);
        // The y axis is flipped. With origin y 100, height 50 and 2 pixels per micron, y = 140
        // gives (50 + 100 - 140) * 2 = column 20.
        const double centreColumn = std::round((height + origin.y() - y[i]) * pixelsPerMicron);
        // Integer halves: around centre row 10, a stamp of 5 rows covers 8 to 12 and one of 4 rows
        // covers 8 to 11.
        const double row0 = centreRow - double(stamp.n_rows / 2);
        const double col0 = centreColumn - double(stamp.n_cols / 2);
        // Visible part of the stamp, with the end excluded. A 5-row stamp at row0 = -2 gives
        // firstRow 0 and endRow 3, so 3 rows are painted starting from stamp row 2. The values
        // stay doubles because row0 can be negative.
        const double firstRow = std::max(0.0, row0);
        const double firstColumn = std::max(0.0, col0);
        const double endRow = std::min(double(rows), row0 + stamp.n_rows);
        const double endColumn = std::min(double(columns), col0 + stamp.n_cols);
        // Skipping an empty overlap here keeps the casts and differences below from going
        // negative.
        if (stamp.is_empty() || firstRow >= endRow || firstColumn >= endColumn) {
            qDebug() << "spot area in pixels: " << stamp.n_rows << stamp.n_cols;
            qDebug() << "row span: " << row0 << row0 + stamp.n_rows;
            qDebug() << "col span: " << col0 << col0 + stamp.n_cols;
            qDebug() << "half span: " << stamp.n_cols / 2;
            qDebug() << "image matrix size:" << rows << columns;
            continue;
        }

        const float value = float(data[i]);
        const arma::uword r0 = arma::uword(firstRow);
        const arma::uword c0 = arma::uword(firstColumn);
        const arma::uword nr = arma::uword(endRow) - r0;
        const arma::uword nc = arma::uword(endColumn) - c0;
        const arma::uword sr0 = arma::uword(firstRow - row0);
        const arma::uword sc0 = arma::uword(firstColumn - col0);
        for (arma::uword c = 0; c < nc; ++c) {
            const float *s = stamp.colptr(sc0 + c) + sr0;
            float *cover = coverage.colptr(c0 + c) + r0;
            float *total = sum.colptr(c0 + c) + r0;
            for (arma::uword r = 0; r < nr; ++r) {
                cover[r] += s[r];
                total[r] += s[r] * value;
            }
        }
    }

    // Pixels without coverage divide 0 by 0, which is where the NaN of the unpainted area comes
    // from.
    return QSharedPointer<arma::Mat<float>>::create(sum / coverage);
}

QSharedPointer<arma::Mat<float>> generateSelectionsImageMatrix(const arma::Col<double> &, const arma::Col<double> &data,
                                                               const QList<QPair<int, int>> &ranges,
                                                               const QString &alignment, bool alternateDirection,
                                                               bool transposed)
{
    // The longest range sets the row count, and each non-empty range gets one column.
    arma::uword longest = 0;
    arma::uword lines = 0;
    for (const QPair<int, int> &range : ranges) {
        if (range.second - range.first + 1 > 0) {
            longest = std::max(longest, arma::uword(range.second - range.first + 1));
            ++lines;
        }
    }
    auto matrix = QSharedPointer<arma::Mat<float>>::create(longest, lines, arma::fill::zeros);
    const QString mode = alignment.toLower();
    // Sample positions of the stretched rows, for the line length last stretched. Ranges are pairs
    // of int, so positions fit 32 bits.
    std::vector<std::int32_t> lower;
    std::vector<double> fraction;
    arma::uword stretchLength = 0;
    // Any alignment other than the three names, including an empty or unknown one, stretches.
    const bool stretching =
        mode != QLatin1String("start") && mode != QLatin1String("end") && mode != QLatin1String("center");
    // One slot for each row but the last, which is copied directly. The guard also keeps longest -
    // 1 from wrapping when there are no lines.
    if (stretching && longest > 1) {
        lower.resize(longest - 1);
        fraction.resize(longest - 1);
    }
    const arma::uword L = longest;

    // Lines land in reversed column order directly unless the matrix is transposed first.
    arma::uword j = 0;
    for (const QPair<int, int> &range : ranges) {
        // An empty range, left out of the count above, ends the call here, so j stays below lines
        // for every column that is written.
        if (range.first < 0 || range.second < range.first || arma::uword(range.second) >= data.n_elem)
            throw std::logic_error("Col::subvec(): indices out of bounds or incorrectly used");
        const arma::uword n = arma::uword(range.second - range.first + 1);
        const double *first = data.memptr() + range.first;
        const bool reversed = alternateDirection && j % 2 == 1;
        // Reads every second line back to front without changing the data.
        const auto sample = [first, n, reversed](arma::uword k) { return reversed ? first[n - 1 - k] : first[k]; };
        float *out = matrix->colptr(transposed ? j : lines - 1 - j);
        arma::uword offset = 0;
        if (mode == QLatin1String("end"))
            offset = L - n;
        else if (mode == QLatin1String("center"))
            offset = (L - n) / 2;
        // n is at most L, so the offset cannot wrap. For L = 10 and n = 4 it is 6 for the end and
        // 3 for the center; rows beside the line keep the 0 of the initial fill.
        if (mode == QLatin1String("start") || mode == QLatin1String("end") || mode == QLatin1String("center")) {
            for (arma::uword k = 0; k < n; ++k)
                out[offset + k] = float(sample(k));
        } else {
            // The n samples stand evenly from 0 to L, and so do the L rows.
            if (n < 2)
                throw std::logic_error("interp1(): X must have at least two unique elements");
            // Below the last row the position stays under n - 1, so both neighbours exist. The
            // positions depend on n alone: worked out once per length, in a loop of their own.
            if (n != stretchLength) {
                // L is at least n, hence at least 2, and the divisor is not 0. For n = 3 and L = 5
                // the step is 0.5: row 3 stands at 1.5, so lower is 1 and fraction 0.5, halfway
                // between samples 1 and 2.
                const double rowStep = double(n - 1) / double(L - 1);
                for (arma::uword r = 0; r + 1 < L; ++r) {
                    const double position = double(std::int32_t(r)) * rowStep;
                    lower[r] = std::int32_t(position);
                    fraction[r] = position - double(lower[r]);
                }
                stretchLength = n;
            }
            // Takes the sample access as a parameter so that the direction is decided once per
            // line, not in every row.
            const auto stretch = [&](auto at) {
                for (arma::uword r = 0; r + 1 < L; ++r) {
                    const double low = at(lower[r]);
                    out[r] = float(low + fraction[r] * (at(lower[r] + 1) - low));
                }
            };
            if (reversed) {
                const double *last = first + (n - 1);
                stretch([last](std::int32_t k) { return *(last - k); });
            } else {
                stretch([first](std::int32_t k) { return first[k]; });
            }
            // The last row stands exactly on the last sample; interpolating there would read one
            // sample past the line.
            out[L - 1] = float(sample(n - 1));
        }
        ++j;
    }

    // After the transpose the lines are rows and the samples run along the columns, so the flip
    // reverses the sample direction and leaves the line order alone.
    if (transposed) {
        arma::inplace_trans(*matrix);
        *matrix = arma::fliplr(*matrix);
    }
    return matrix;
}

arma::Mat<float> rotateMatrix(const arma::Mat<float> &matrix, double angleDegrees)
{
    if (!std::isfinite(angleDegrees))
        throw std::runtime_error("[rotateMatrix] the angle is not a number");
    // The size formula below counts from R - 1 and C - 1 and needs at least one row and one
    // column.
    if (matrix.is_empty())
        return matrix;
    const double theta = angleDegrees * M_PI / 180;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double R = matrix.n_rows;
    const double C = matrix.n_cols;
    // Bounding box of the rotated outermost pixel centres, plus one pixel. A 3 x 5 matrix at 90
    // degrees gives 0 + 1 + 4 = 5 rows and 2 + 1 + 0 = 3 columns.
    const arma::uword rows = arma::uword(std::round(std::abs((R - 1) * c) + 1 + std::abs((C - 1) * s)));
    const arma::uword columns = arma::uword(std::round(std::abs((R - 1) * s) + 1 + std::abs((C - 1) * c)));
    arma::Mat<float> rotated(rows, columns);
    rotated.fill(std::numeric_limits<float>::quiet_NaN());
    for (arma::uword j = 0; j < columns; ++j) {
        const double v = j - (columns - 1) / 2.0;
        for (arma::uword i = 0; i < rows; ++i) {
            const double u = i - (rows - 1) / 2.0;
            // Source pixel of target (i, j), by the inverse rotation about both centres. In the 3
            // x 5 example at 90 degrees, target (0, 0) has u = -2 and v = -1 and reads source (0,
            // 4): the top right corner moves to the top left.
            const double a = std::round(v * s + u * c + (R - 1) / 2);
            const double b = std::round(v * c - u * s + (C - 1) / 2);
            if (a >= 0 && a < R && b >= 0 && b < C)
                rotated.at(i, j) = matrix.at(arma::uword(a), arma::uword(b));
        }
    }
    return rotated;
}

} // namespace MireloHelpers
