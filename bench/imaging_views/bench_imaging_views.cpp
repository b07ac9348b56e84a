// The imaging views' hot paths beside their baselines in the same run: one thumbnail rendering of a
// 1000 x 1000 map against colouring the matrix into an image and drawing it scaled once, alone and
// with the plainest colour-scale picture (the job makes both pictures), and the matrix table of a
// 2000 x 2000 map against the same writer on the unturned values. The longest rendering of 50 maps
// in a row (each one GUI job of a batch) is reported as a counter. The pictures' sides allocate
// large blocks while timed, so they run /fresh and /reused. For a 4000 x 4000 map, the worker's part
// of opening it in the single-map view (look and picture) and one tile of it zoomed in, beside the
// plainest colouring of all its cells into an image.
//
// A render job draws what the overview's worker delivered: under the default cache (Memory) that is
// the image's own cached matrix, new to the image, so the job works out the limits of the two rules in
// use from it. Each delivery is made untimed before its job.
#include "benchrule.h"

#include "channels/timeseriesdata.h"
#include "imagefilter.h"
#include "imagegraphicsitem2d.h"
#include "imagemanager.h"
#include "imagingexportwidget.h"
#include "mapraster.h"
#include "mireloimage.h"
#include "packedvalue.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "tabular/delimiteddatawriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr arma::uword kThumbnailSide = 1000;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

QSharedPointer<arma::fmat> randomMap(arma::uword side, int seed)
{
    arma::arma_rng::set_seed(seed);
    auto m = QSharedPointer<arma::fmat>::create(arma::randu<arma::fmat>(side, side) * 100);
    m->elem(arma::find(arma::randu<arma::fmat>(side, side) < 0.1f)).fill(std::numeric_limits<float>::quiet_NaN());
    return m;
}

// Stands for the image's build: puts its map in place of what the selections gave. Each next()
// is a new result for the image's data hash, as an edited filter or a changed channel would be.
class FixedMap : public ImageFilter
{
public:
    explicit FixedMap(QSharedPointer<arma::fmat> map) : ImageFilter(nullptr), m_map(std::move(map)) {}
    void next() { ++m_generation; }
    uint hash() override { return m_generation; }
    void apply(MireloImage *, QSharedPointer<arma::Mat<float>> data) override { *data = *m_map; }
    QWidget *settingsWidget() override { return nullptr; }
    void toJson(QJsonObject &) override {}
    void fromJson(const QJsonObject &) override {}

private:
    QSharedPointer<arma::fmat> m_map;
    uint m_generation = 0;
};

// Thumbnails of an overview: one image and one thumbnail item per map, on a manager with the
// default cache, a 1000 x 1000 cell raster over 1000 x 1000 µm.
class Overview
{
public:
    explicit Overview(const std::vector<QSharedPointer<arma::fmat>> &maps)
    {
        m_manager.read({{"physicalSize", PackedValue::pack(QSizeF(1000, 1000))},
                        {"physicalMin", PackedValue::pack(QPointF(0, 0))},
                        {"aspectRatio", 1.0},
                        {"pixelSize", PackedValue::pack(QSize(int(kThumbnailSide), int(kThumbnailSide)))}});
        m_manager.setImageType(MireloImaging::ImageType::FromSelections);
        DataManager *data = Session().data();
        data->reset();
        auto time = QSharedPointer<arma::vec>::create(arma::regspace<arma::vec>(0, 9));
        data->setIndexTime(time);
        m_group = data->createSelectionGroup(QStringLiteral("Scan"), SelectionGroup::sgSample);
        for (std::size_t i = 0; i < maps.size(); ++i) {
            Thumbnail t;
            t.channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Map%1").arg(i), TimeSeriesData::tsInput,
                                                               time, QSharedPointer<arma::vec>::create(10));
            t.image = QSharedPointer<MireloImage>::create(&m_manager, m_group, t.channel);
            t.image->setName(t.channel->name());
            t.image->setGradient(QCPColorGradient(QCPColorGradient::gpJet));
            t.filter = QSharedPointer<FixedMap>::create(maps[i]);
            t.image->setFilters({t.filter});
            t.item = std::make_unique<ImageGraphicsItem2D>(&m_manager, t.image);
            t.item->setThumbnail(true);
            m_thumbnails.push_back(std::move(t));
        }
    }

    std::size_t size() const { return m_thumbnails.size(); }
    MireloImage &image(std::size_t i) { return *m_thumbnails[i].image; }

    // The worker's part: a new matrix for image i, built and cached by the image.
    QSharedPointer<arma::fmat> deliver(std::size_t i)
    {
        m_thumbnails[i].filter->next();
        return m_thumbnails[i].image->data();
    }

    // The GUI job: the item renders the delivered matrix.
    QPixmap render(std::size_t i, QSharedPointer<arma::fmat> matrix)
    {
        ImageGraphicsItem2D &item = *m_thumbnails[i].item;
        item.resetDisplayHash();
        item.setImageData(std::move(matrix));
        return item.mapPixmap();
    }

private:
    struct Thumbnail
    {
        QSharedPointer<TimeSeriesData> channel;
        QSharedPointer<MireloImage> image;
        QSharedPointer<FixedMap> filter;
        std::unique_ptr<ImageGraphicsItem2D> item;
    };

    // Declared first: items and images, which point to it, go before it.
    ImageManager m_manager;
    QSharedPointer<SelectionGroup> m_group;
    std::vector<Thumbnail> m_thumbnails;
};

void BM_ThumbnailRender(benchmark::State &state)
{
    Overview overview({randomMap(kThumbnailSide, 1)});
    for (auto _ : state) {
        state.PauseTiming();
        QSharedPointer<arma::fmat> matrix = overview.deliver(0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(overview.render(0, std::move(matrix)).cacheKey());
    }
}

// The part of the job that finds the display range (default rules Auto/Auto) of a newly cached matrix.
void BM_ThumbnailLimits(benchmark::State &state)
{
    Overview overview({randomMap(kThumbnailSide, 1)});
    for (auto _ : state) {
        state.PauseTiming();
        overview.deliver(0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(overview.image(0).limits());
    }
}

// The plainest colour-scale picture at the job's 150 x 600: the gradient's levels as a bar, five
// ticks with their values and the name beside it.
QPixmap scalePicture(QCPColorGradient &gradient, const QCPRange &range, const QString &name)
{
    QPixmap picture(150, 600);
    picture.fill(Qt::transparent);
    const int levels = gradient.levelCount();
    QImage bar(1, levels, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < levels; ++i) {
        const double level = levels - 1 - i;
        gradient.colorize(&level, QCPRange(0, levels - 1), reinterpret_cast<QRgb *>(bar.scanLine(i)), 1);
    }
    QPainter painter(&picture);
    const QRect barRect(0, 5, 75, 590);
    painter.drawImage(barRect, bar);
    painter.setPen(Qt::black);
    for (int t = 0; t < 5; ++t) {
        const int y = barRect.bottom() - t * barRect.height() / 4;
        painter.drawLine(barRect.right(), y, barRect.right() + 5, y);
        painter.drawText(barRect.right() + 8, y + 5, QString::number(range.lower + t * range.size() / 4));
    }
    painter.translate(125, 300);
    painter.rotate(90);
    painter.drawText(0, 0, name);
    return picture;
}

// The plainest picture of the same map: colour it into an image (NaN transparent; each column turned
// into doubles for the gradient), draw that scaled once.
QPixmap mapPicture(const arma::fmat &matrix, QCPColorGradient &gradient, const QCPRange &range,
                   std::vector<double> &line)
{
    QImage image(int(matrix.n_rows), int(matrix.n_cols), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        const float *column = matrix.colptr(arma::uword(y));
        std::copy(column, column + matrix.n_rows, line.begin());
        gradient.colorize(line.data(), range, reinterpret_cast<QRgb *>(image.scanLine(y)), image.width());
    }
    QPixmap target(qRound(1755 * 0.3), 450);
    QPainter painter(&target);
    painter.drawImage(target.rect(), image);
    painter.end();
    return target;
}

// The map picture alone.
void BM_ColorizeAndDraw(benchmark::State &state)
{
    const auto matrix = randomMap(kThumbnailSide, 1);
    QCPColorGradient gradient(QCPColorGradient::gpJet);
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    const QCPRange range(0, 100);
    std::vector<double> line(matrix->n_rows);
    for (auto _ : state)
        benchmark::DoNotOptimize(mapPicture(*matrix, gradient, range, line).cacheKey());
}

// Both pictures of the job: the map's and the colour scale's.
void BM_ColorizeDrawAndScale(benchmark::State &state)
{
    const auto matrix = randomMap(kThumbnailSide, 1);
    QCPColorGradient gradient(QCPColorGradient::gpJet);
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    const QCPRange range(0, 100);
    std::vector<double> line(matrix->n_rows);
    for (auto _ : state) {
        benchmark::DoNotOptimize(mapPicture(*matrix, gradient, range, line).cacheKey());
        benchmark::DoNotOptimize(scalePicture(gradient, range, QStringLiteral("Map0")).cacheKey());
    }
}

// 50 maps of 1000 x 1000 rendered one after the other, as a batch's GUI jobs; the longest job as a
// counter. One job of another map first, so no job pays the first plot's set-up. The images' builds
// copy ten random maps in turn (each image caches its own copy, as the program does).
void BM_BatchOf50(benchmark::State &state)
{
    std::vector<QSharedPointer<arma::fmat>> sources, maps;
    for (int i = 0; i < 10; ++i)
        sources.push_back(randomMap(kThumbnailSide, 10 + i));
    for (std::size_t i = 0; i < 51; ++i)
        maps.push_back(sources[i % sources.size()]);
    Overview overview(maps);
    overview.render(50, overview.deliver(50));
    double longest = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < 50; ++i) {
            state.PauseTiming();
            QSharedPointer<arma::fmat> matrix = overview.deliver(i);
            state.ResumeTiming();
            QElapsedTimer timer;
            timer.start();
            overview.render(i, std::move(matrix));
            longest = std::max(longest, timer.nsecsElapsed() / 1e6);
        }
    }
    state.counters["longest_job_ms"] = longest;
}

constexpr arma::uword kLargeSide = 4000;

// The worker's part of opening a 4000 x 4000 map in the single-map view: the look (the limits of a
// newly built matrix) and the whole picture at the view's 1500 x 1500.
void BM_LargeMapPrepare(benchmark::State &state)
{
    Overview overview({randomMap(kLargeSide, 4)});
    for (auto _ : state) {
        state.PauseTiming();
        QSharedPointer<arma::fmat> matrix = overview.deliver(0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            ImageGraphicsItem2D::prepare(overview.image(0), matrix, QSize(1500, 1500), 1).map.cacheKey());
    }
}

// One 256 x 256 tile of that map zoomed in four times (a whole picture of 6000 x 6000).
void BM_LargeMapTile(benchmark::State &state)
{
    const MapRaster raster(randomMap(kLargeSide, 4), QCPColorGradient(QCPColorGradient::gpJet), QCPRange(0, 100),
                           false);
    for (auto _ : state)
        benchmark::DoNotOptimize(raster.render(QSize(6000, 6000), QRect(2816, 2816, 256, 256)).cacheKey());
}

// What the plot does with the same map on the GUI thread before it draws: every cell coloured into
// an image, one colorize per column from a line of doubles.
void BM_ColorizeLargeMap(benchmark::State &state)
{
    const auto matrix = randomMap(kLargeSide, 4);
    QCPColorGradient gradient(QCPColorGradient::gpJet);
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    const QCPRange range(0, 100);
    std::vector<double> line(matrix->n_rows);
    for (auto _ : state) {
        QImage image(int(matrix->n_rows), int(matrix->n_cols), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            const float *column = matrix->colptr(arma::uword(y));
            std::copy(column, column + matrix->n_rows, line.begin());
            gradient.colorize(line.data(), range, reinterpret_cast<QRgb *>(image.scanLine(y)), image.width());
        }
        benchmark::DoNotOptimize(image.cacheKey());
    }
}

const arma::fmat &bigMap()
{
    static const arma::fmat m = *randomMap(2000, 3);
    return m;
}

void BM_MatrixTableCsv(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.csv"));
    for (auto _ : state) {
        DelimitedDataWriter writer(QLatin1Char(','), path);
        writer.setData(ImagingExportWidget::matrixTable(bigMap()), 0, 0);
        benchmark::DoNotOptimize(writer.write());
    }
}

void BM_WriterUnturnedCsv(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.csv"));
    for (auto _ : state) {
        DelimitedDataWriter writer(QLatin1Char(','), path);
        writer.setData(bigMap(), 0, 0);
        benchmark::DoNotOptimize(writer.write());
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    QApplication app(argc, argv);
    benchrule::both("BM_ThumbnailRender", BM_ThumbnailRender)->Unit(benchmark::kMillisecond);
    benchrule::once("BM_ThumbnailLimits", BM_ThumbnailLimits)->Unit(benchmark::kMillisecond);
    benchrule::both("BM_ColorizeAndDraw", BM_ColorizeAndDraw)->Unit(benchmark::kMillisecond);
    benchrule::both("BM_ColorizeDrawAndScale", BM_ColorizeDrawAndScale)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BatchOf50", BM_BatchOf50)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchrule::both("BM_LargeMapPrepare", BM_LargeMapPrepare)->Unit(benchmark::kMillisecond);
    benchrule::once("BM_LargeMapTile", BM_LargeMapTile)->Unit(benchmark::kMillisecond);
    benchrule::both("BM_ColorizeLargeMap", BM_ColorizeLargeMap)->Unit(benchmark::kMillisecond);
    benchrule::both("BM_MatrixTableCsv", BM_MatrixTableCsv)->Unit(benchmark::kMillisecond)->MinTime(2);
    benchrule::both("BM_WriterUnturnedCsv", BM_WriterUnturnedCsv)->Unit(benchmark::kMillisecond)->MinTime(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
