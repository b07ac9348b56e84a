// Painting laser spots into a cell-space image, against a loop that adds one precomputed stamp and
// the stamp times the value into two accumulators at the same places; laying out selection lines,
// against copying their samples column by column.
#include "helpers/imagematrix.h"

#include <QtGlobal>

#include <benchmark/benchmark.h>

#include "benchrule.h"

#include <cmath>

namespace {

// A million spots with boxes of 10 x 10 pixels on 5000 x 5000 pixels: a pixel lies under about
// four boxes on average.
constexpr arma::uword kSpots = 1000000;
constexpr double kSide = 5000;   // micrometres, at one pixel per micrometre
constexpr double kSpotSize = 10; // micrometres
constexpr arma::uword kLines = 2000;
constexpr arma::uword kLineLength = 2000;

// Drops Qt's messages, so that printing them does not count in the times.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

struct Samples
{
    arma::vec data, x, y, width, height, shape;
    arma::vec steadyAngle, turningAngle;
    arma::Col<arma::uword> indices;

    Samples()
    {
        // The fixed seed gives the same spots in each run. The order of the randu calls below is
        // part of that: swapping two of them changes the data.
        arma::arma_rng::set_seed(17);
        data = arma::randu<arma::vec>(kSpots) * 100;
        // Centres lie between 10 and 4990, so a whole spot fits inside the image and the
        // baseline's stamp needs no clipping.
        x = kSpotSize + arma::randu<arma::vec>(kSpots) * (kSide - 2 * kSpotSize);
        y = kSpotSize + arma::randu<arma::vec>(kSpots) * (kSide - 2 * kSpotSize);
        width = arma::vec(kSpots, arma::fill::value(kSpotSize));
        height = width;
        shape = arma::vec(kSpots, arma::fill::zeros);
        steadyAngle = arma::vec(kSpots, arma::fill::zeros);
        // The angle grows by one after each 1000 spots and wraps at 90: spots 0 to 999 have 0,
        // spot 1000 has 1, spot 90,000 has 0 again.
        turningAngle = arma::vec(kSpots);
        for (arma::uword i = 0; i < kSpots; ++i)
            turningAngle[i] = double((i / 1000) % 90);
        indices = arma::regspace<arma::Col<arma::uword>>(0, kSpots - 1);
    }
};

const Samples &samples()
{
    static const Samples s;
    return s;
}

void cellSpace(benchmark::State &state, bool turning)
{
    // Set for the painting only; the nullptr below brings back Qt's default handler.
    qInstallMessageHandler(quiet);
    const Samples &s = samples();
    for (auto _ : state) {
        // At one pixel per micrometre the image is 5000 x 5000, as in the baseline. Both branches
        // of the conditional are members of the same type, so choosing the angles copies nothing.
        auto image = MireloHelpers::generateCellSpaceImageMatrix(arma::vec(), s.data, s.indices, 1.0f, QPointF(0, 0),
                                                                 QSizeF(kSide, kSide), s.x, s.y, s.width, s.height,
                                                                 turning ? s.turningAngle : s.steadyAngle, s.shape);
        benchmark::DoNotOptimize(image->memptr());
    }
    qInstallMessageHandler(nullptr);
}

void BM_CellSpaceRoundSpots(benchmark::State &state)
{
    cellSpace(state, false);
}

// Differs from the round spots only in the angles, so the gap between the two times is the price
// of angles that change.
void BM_CellSpaceTurningSpots(benchmark::State &state)
{
    cellSpace(state, true);
}

// The same disc, placed at the same pixels, added into two fresh accumulators.
void BM_CellSpaceBaseline(benchmark::State &state)
{
    const Samples &s = samples();
    // The centre is at 4.5, 4.5. Cell (0, 3) is 4.74 away and gets 1, cell (0, 2) is 5.15 away and
    // gets 0.
    arma::fmat stamp(10, 10);
    for (arma::uword c = 0; c < 10; ++c)
        for (arma::uword r = 0; r < 10; ++r)
            stamp(r, c) = std::hypot(r - 4.5, c - 4.5) <= 4.75 ? 1.0f : 0.0f;
    arma::Col<arma::uword> rows(kSpots), cols(kSpots);
    for (arma::uword i = 0; i < kSpots; ++i) {
        // x runs along the rows and y, turned upside down, along the columns. The margin of the
        // centres keeps the unsigned results in range: x = 10 starts at row 5, x = 4990 at row
        // 4985 and ends at 4994.
        rows[i] = arma::uword(std::round(s.x[i])) - 5;
        cols[i] = arma::uword(std::round(kSide - s.y[i])) - 5;
    }
    for (auto _ : state) {
        // Allocated and zeroed inside the timed loop, since the function measured against it also
        // returns a new image each time.
        arma::fmat sum(5000, 5000, arma::fill::zeros);
        arma::fmat coverage(5000, 5000, arma::fill::zeros);
        for (arma::uword i = 0; i < kSpots; ++i) {
            const float value = float(s.data[i]);
            for (arma::uword c = 0; c < 10; ++c) {
                const float *p = stamp.colptr(c);
                // Matrices are stored by column, so the ten rows of a stamp column are neighbours
                // in memory and the inner loop runs straight through them.
                float *cover = coverage.colptr(cols[i] + c) + rows[i];
                float *total = sum.colptr(cols[i] + c) + rows[i];
                for (arma::uword r = 0; r < 10; ++r) {
                    cover[r] += p[r];
                    total[r] += p[r] * value;
                }
            }
        }
        benchmark::DoNotOptimize(sum.memptr());
        benchmark::DoNotOptimize(coverage.memptr());
    }
}

struct Lines
{
    // Room for 2000 full lines; the ranges use less, as most lines are shorter.
    arma::vec data = arma::randu<arma::vec>(kLines * kLineLength);
    QList<QPair<int, int>> ranges;

    Lines()
    {
        // Lines of 1,500 to 2,000 samples, so that alignment and stretching have work to do.
        arma::uword first = 0;
        for (arma::uword j = 0; j < kLines; ++j) {
            const arma::uword n = kLineLength - (j * 7) % 501;
            // Both ends are inclusive: the first ranges are 0 to 1999 and 2000 to 3992.
            ranges.append({int(first), int(first + n - 1)});
            first += n;
        }
    }
};

const Lines &lines()
{
    static const Lines l;
    return l;
}

void selections(benchmark::State &state, const char *alignment)
{
    const Lines &l = lines();
    for (auto _ : state) {
        auto matrix = MireloHelpers::generateSelectionsImageMatrix(arma::vec(), l.data, l.ranges,
                                                                   QString::fromLatin1(alignment), false, false);
        benchmark::DoNotOptimize(matrix->memptr());
    }
}

void BM_SelectionsStart(benchmark::State &state)
{
    selections(state, "Start");
}

void BM_SelectionsJustify(benchmark::State &state)
{
    selections(state, "Justify");
}

void BM_SelectionsBaseline(benchmark::State &state)
{
    const Lines &l = lines();
    for (auto _ : state) {
        arma::fmat matrix(kLineLength, kLines, arma::fill::zeros);
        for (arma::uword j = 0; j < kLines; ++j) {
            const QPair<int, int> &range = l.ranges.at(int(j));
            float *out = matrix.colptr(j);
            for (int k = range.first; k <= range.second; ++k)
                *out++ = float(l.data[arma::uword(k)]);
        }
        benchmark::DoNotOptimize(matrix.memptr());
    }
}

} // namespace

// Each baseline is registered ahead of the two benchmarks it is compared with.
MIRELO_BENCHMARK(BM_CellSpaceBaseline)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_CellSpaceRoundSpots)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_CellSpaceTurningSpots)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_SelectionsBaseline)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_SelectionsStart)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_SelectionsJustify)->Unit(benchmark::kMillisecond);
