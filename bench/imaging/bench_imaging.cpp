// The imaging model's hot paths, each beside the baseline it is measured against in the same run:
// a map request against the rasteriser it wraps, the display limits against a sort of the finite
// values, and the filters on 2000 x 2000 maps with 20 % NaN against the plain operations they are.
#include "benchrule.h"
#include "channels/timeseriesdata.h"
#include "createimagefilter.h"
#include "helpers/imagematrix.h"
#include "imagefilter.h"
#include "imagefiltergauss2d.h"
#include "imagemanager.h"
#include "mireloimage.h"
#include "records/importedlaserlogfile.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QGuiApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using MireloImaging::ImageFilterType;

namespace {

constexpr arma::uword kSide = 2000;
constexpr int kLines = 1000;
constexpr int kPointsPerLine = 1000;

// Drops Qt's messages; Raster installs it and leaves it in place for the rest of the run.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Four million floats, 16 MB, built on the first call and shared by the benchmarks, which must
// copy it before changing it.
const arma::fmat &map()
{
    static const arma::fmat m = [] {
        arma::arma_rng::set_seed(5);
        arma::fmat values = arma::randu<arma::fmat>(kSide, kSide) * 100;
        // A second draw picks the holes, so they do not depend on the values: about 800,000 cells
        // fall below 0.2 and become NaN.
        const arma::fmat draw = arma::randu<arma::fmat>(kSide, kSide);
        values.elem(arma::find(draw < 0.2f)).fill(std::numeric_limits<float>::quiet_NaN());
        return values;
    }();
    return m;
}

// The same values without a hole.
const arma::fmat &finiteMap()
{
    static const arma::fmat m = [] {
        // The same seed and the same first draw as in map(), so the two maps agree wherever map()
        // has a number. Another draw before this one would break that.
        arma::arma_rng::set_seed(5);
        return arma::fmat(arma::randu<arma::fmat>(kSide, kSide) * 100);
    }();
    return m;
}

// A raster of 1000 lines of 1000 points (10^6 cell-space points) and one image on it.
struct Raster
{
    // Declared before image, so it is destroyed after it.
    std::unique_ptr<ImageManager> manager;
    QSharedPointer<MireloImage> image;

    Raster()
    {
        qInstallMessageHandler(quiet);
        DataManager *data = Session().data();
        // The data manager belongs to the global session; the reset empties it before the raster's
        // own channel, log and selections go in.
        data->reset();
        // A line lasts 1000 points of 1 ms, that is 1 s.
        const double t0 = 1000, dt = 0.001, line = kPointsPerLine * dt;
        // Twice the points of the lines, because a pause as long as a line follows each one:
        // 2,000,000 samples from 1000 s to 2999.999 s.
        const arma::uword n = arma::uword(kLines) * 2 * kPointsPerLine;
        auto time = QSharedPointer<arma::vec>::create(arma::regspace<arma::vec>(0, double(n - 1)) * dt + t0);
        data->setIndexTime(time);
        auto channel =
            QSharedPointer<TimeSeriesData>::create(QStringLiteral("Sr88"), TimeSeriesData::tsInput, time,
                                                   QSharedPointer<arma::vec>::create(arma::randu<arma::vec>(n) * 1000));
        data->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
        using L = ImportedLaserLogFile;
        auto log = QSharedPointer<L>::create();
        log->setFileType(MireloImportedFile::LaserLog);
        // The log has two rows for each line, one where it starts and one where it ends.
        arma::vec t(2 * kLines), s(2 * kLines), x(2 * kLines), y(2 * kLines);
        for (int k = 0; k < kLines; ++k)
            for (int e = 0; e < 2; ++e) {
                const arma::uword r = arma::uword(2 * k + e);
                t[r] = t0 + 2 * line * k + e * line;
                s[r] = e == 0;
                x[r] = e * 5000.0;
                y[r] = 5.0 * k;
            }
        // A spot of 5 equals both the step between points (5000 over 1000 points) and the distance
        // between lines, so neighbouring spots meet and the raster has no gaps.
        const arma::vec spot(2 * kLines, arma::fill::value(5.0)), zero(2 * kLines, arma::fill::zeros);
        // create() copies the vector, so each column of the log has data of its own, also those
        // filled from the same spot or zero.
        log->setLaserData(L::lasertime, QSharedPointer<arma::vec>::create(t));
        log->setLaserData(L::laserstate, QSharedPointer<arma::vec>::create(s));
        log->setLaserData(L::laserx, QSharedPointer<arma::vec>::create(x));
        log->setLaserData(L::lasery, QSharedPointer<arma::vec>::create(y));
        log->setLaserData(L::laserspotwidth, QSharedPointer<arma::vec>::create(spot));
        log->setLaserData(L::laserspotheight, QSharedPointer<arma::vec>::create(spot));
        log->setLaserData(L::laserspotshape, QSharedPointer<arma::vec>::create(zero));
        log->setLaserData(L::laserslitangle, QSharedPointer<arma::vec>::create(zero));
        log->setLaserData(L::laserreprate, QSharedPointer<arma::vec>::create(zero));
        data->appendFileToFileList(log);
        // The selections cover the seconds with the laser on and leave out the pauses. Their times
        // must follow the same formula as the log's rows above.
        auto group = data->createSelectionGroup(QStringLiteral("Raster"), SelectionGroup::sgSample);
        for (int k = 0; k < kLines; ++k)
            group->addSelection(
                QSharedPointer<Selection>::create(group, t0 + 2 * line * k, t0 + 2 * line * k + line, false));
        manager = std::make_unique<ImageManager>();
        manager->setImageType(MireloImaging::ImageType::CellSpace);
        manager->setSelectionGroup(group, false);
        // One group and one channel, so image 0 is the map of this channel over the raster.
        manager->setChannels({channel}, true);
        image = manager->imageAt(0);
    }
};

// Built on the first call, from inside a benchmark, when main() has already made the application
// object. A global object would be built before that.
Raster &raster()
{
    static Raster r;
    return r;
}

void BM_DirectCellSpaceMatrix(benchmark::State &state)
{
    Raster &r = raster();
    // Taken once before the loop, so working out positions and spot sizes is not in the baseline's
    // time; only the rasteriser is.
    const CellSpace s = r.manager->cellSpace();
    const QSharedPointer<TimeSeriesData> channel = r.image->channel();
    for (auto _ : state) {
        auto m = MireloHelpers::generateCellSpaceImageMatrix(
            *channel->time(), *channel->data(), s.selectionIndices, s.pixelsPerMicron, s.physicalMin, s.physicalSize,
            s.xPositions, s.yPositions, s.spotWidths, s.spotHeights, s.slitAngles, s.spotShapes);
        benchmark::DoNotOptimize(m->memptr());
    }
    // The conversion of the width makes the product a double, so it cannot overflow int.
    state.counters["pixels"] = double(s.pixelSize.width()) * s.pixelSize.height();
}

void BM_ImageDataBuild(benchmark::State &state)
{
    Raster &r = raster();
    // Without a cache each data() call has to build the map again. The read after the loop sets
    // the memory cache back, which BM_ImageDataCacheHit relies on, as both use the same raster.
    r.manager->read(QJsonObject{{"cacheType", "None"}});
    for (auto _ : state)
        benchmark::DoNotOptimize(r.image->data()->memptr());
    r.manager->read(QJsonObject{{"cacheType", "Memory"}});
}

void BM_ImageDataCacheHit(benchmark::State &state)
{
    Raster &r = raster();
    // Fills the cache before the clock starts, so the loop meets only a finished map.
    r.image->data();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.image->data()->memptr());
}

void BM_SortFiniteValues(benchmark::State &state)
{
    const arma::fmat &m = map();
    for (auto _ : state) {
        // Picking out the finite values, about 3.2 million, is part of the timed work, as the
        // limits also have to pass over the NaN cells.
        const arma::fvec finite = m.elem(arma::find_finite(m));
        benchmark::DoNotOptimize(arma::fvec(arma::sort(finite)).memptr());
    }
}

void BM_RecalculateLimits(benchmark::State &state)
{
    // Needs no manager, group or channel, because the matrix is handed to recalculateLimits
    // directly.
    MireloImage image(nullptr, nullptr, nullptr);
    auto data = QSharedPointer<arma::fmat>::create(map());
    for (auto _ : state)
        image.recalculateLimits(data);
}

// One filter of the kind with settings on a fresh copy of the map each time.
void runFilter(benchmark::State &state, ImageFilterType type, const QJsonObject &settings,
               const arma::fmat &(*source)() = map)
{
    QSharedPointer<ImageFilter> filter = createImageFilter(type, nullptr);
    // The settings are read once, before the loop, so parsing them is not timed.
    filter->fromJson(settings);
    for (auto _ : state) {
        // Filters write into the matrix they are given. Without a new copy the second iteration
        // would filter the first one's result, and the copying of 16 MB is kept off the clock.
        state.PauseTiming();
        auto data = QSharedPointer<arma::fmat>::create(source());
        state.ResumeTiming();
        filter->apply(nullptr, data);
        benchmark::DoNotOptimize(data->memptr());
    }
}

// The settings of a square window, in the keys the size filters read.
QJsonObject sizes(int n)
{
    return {{"Rows", n}, {"Cols", n}};
}

void BM_Box2D(benchmark::State &state)
{
    // range(0) is the value given by Arg() in main(), here 3 or 21.
    runFilter(state, ImageFilterType::Box2D, sizes(int(state.range(0))));
}
void BM_Gauss2D(benchmark::State &state)
{
    runFilter(state, ImageFilterType::Gauss2D, sizes(int(state.range(0))));
}
void BM_Median(benchmark::State &state)
{
    runFilter(state, ImageFilterType::Median, sizes(int(state.range(0))));
}

void BM_ArmaConv2Gauss(benchmark::State &state)
{
    // Built outside the loop, so that only the convolution is timed. "same" below keeps the result
    // at 2000 x 2000.
    const arma::fmat kernel = ImageFilterGauss2D::kernel(int(state.range(0)), int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(arma::fmat(arma::conv2(map(), kernel, "same")).memptr());
}

// One std::nth_element per pixel over a buffer of the window's size.
void BM_NthElementPerPixel(benchmark::State &state)
{
    const std::size_t window = std::size_t(state.range(0) * state.range(0));
    // One buffer for the whole run, filled anew for each pixel because nth_element reorders it;
    // the loop itself allocates nothing.
    std::vector<float> buffer(window);
    const arma::fmat &m = map();
    for (auto _ : state) {
        // Adding up the picked values makes each selection count towards a result that is used, so
        // the compiler cannot drop it.
        float sink = 0;
        for (arma::uword i = 0; i < m.n_elem; ++i) {
            // The window's values: the next ones in memory, wrapping at the end.
            const std::size_t first = std::min<std::size_t>(window, m.n_elem - i);
            // With a window of 9 and i = 3,999,995, first is 5: five values come from the end of
            // the map and the next line takes four from its beginning.
            std::copy(m.memptr() + i, m.memptr() + i + first, buffer.begin());
            std::copy(m.memptr(), m.memptr() + (window - first), buffer.begin() + long(first));
            std::nth_element(buffer.begin(), buffer.begin() + long(window / 2), buffer.end());
            sink += buffer[window / 2];
        }
        benchmark::DoNotOptimize(sink);
    }
}

void BM_ReplaceNullWeighted7(benchmark::State &state)
{
    runFilter(state, ImageFilterType::ReplaceNull,
              {{"Method", "Weighted mean"}, {"Rows", 3}, {"Cols", 3}, {"Replace", true}});
}

// Writes an n x n averaging kernel as text, with a space after each number and a semicolon after
// each row: n = 2 gives "0.25 0.25 ;0.25 0.25 ;". Nine digits are enough to give back the same
// float, and the weights sum to 1 up to rounding.
QJsonObject deconvolution(int n)
{
    QString text;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            text += QString::number(1.0 / (n * n), 'g', 9) + QLatin1Char(' ');
        text += QLatin1Char(';');
    }
    return {{"matrix", text}, {"iter", 15}, {"filter_epsilon", 1e-15}};
}

void BM_Deconvolution(benchmark::State &state)
{
    runFilter(state, ImageFilterType::Deconvolution, deconvolution(int(state.range(0))));
}

// On the map without holes: every tile of the FFT path is transformed in every step (with 20 % NaN,
// every window holds a NaN from the second convolution on, and such tiles need no transform).
void BM_DeconvolutionFinite(benchmark::State &state)
{
    runFilter(state, ImageFilterType::Deconvolution, deconvolution(int(state.range(0))), finiteMap);
}

void BM_Thirty7x7Conv2(benchmark::State &state)
{
    // The same averaging kernel that deconvolution(7) writes as text, so this stands beside the
    // deconvolutions with argument 7. The 30 rounds are twice the 15 iterations set there, and
    // each starts from map(), not from the previous result.
    const arma::fmat kernel = arma::fmat(7, 7, arma::fill::ones) / 49.0f;
    for (auto _ : state)
        for (int i = 0; i < 30; ++i)
            benchmark::DoNotOptimize(arma::fmat(arma::conv2(map(), kernel, "same")).memptr());
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which chooses its platform plugin while it is
    // constructed; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Every side that makes a map or a copy runs in both memory variants; the cache hit makes nothing.
    constexpr auto ms = benchmark::kMillisecond;
    benchrule::both("BM_DirectCellSpaceMatrix", BM_DirectCellSpaceMatrix)->Unit(ms);
    benchrule::both("BM_ImageDataBuild", BM_ImageDataBuild)->Unit(ms);
    benchrule::once("BM_ImageDataCacheHit", BM_ImageDataCacheHit)->Unit(benchmark::kMicrosecond);
    benchrule::both("BM_SortFiniteValues", BM_SortFiniteValues)->Unit(ms);
    benchrule::both("BM_RecalculateLimits", BM_RecalculateLimits)->Unit(ms);
    // Each Arg() adds a run with that value as state.range(0), here windows of 3 x 3 and 21 x 21.
    benchrule::both("BM_Box2D", BM_Box2D)->Arg(3)->Arg(21)->Unit(ms);
    benchrule::both("BM_Gauss2D", BM_Gauss2D)->Arg(7)->Arg(21)->Unit(ms);
    // Only 21, so it is compared with the larger of the two Gauss2D runs.
    benchrule::both("BM_ArmaConv2Gauss", BM_ArmaConv2Gauss)->Arg(21)->Unit(ms);
    benchrule::both("BM_Median", BM_Median)->Arg(3)->Arg(21)->Unit(ms);
    benchrule::both("BM_NthElementPerPixel", BM_NthElementPerPixel)->Arg(3)->Arg(21)->Unit(ms);
    benchrule::both("BM_ReplaceNullWeighted7", BM_ReplaceNullWeighted7)->Unit(ms);
    // One odd and one even kernel size.
    benchrule::both("BM_Deconvolution", BM_Deconvolution)->Arg(7)->Arg(20)->Unit(ms);
    benchrule::both("BM_DeconvolutionFinite", BM_DeconvolutionFinite)->Arg(7)->Arg(20)->Unit(ms);
    benchrule::both("BM_Thirty7x7Conv2", BM_Thirty7x7Conv2)->Unit(ms);
    // Takes the benchmark options, such as the filter, out of the arguments, and so has to come
    // before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
