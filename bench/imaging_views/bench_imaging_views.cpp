// The imaging views' hot paths beside their baselines in the same run: one thumbnail rendering of a
// 1000 x 1000 map against colouring the matrix into an image and drawing it scaled once, and the
// matrix table of a 2000 x 2000 map against the same writer on the unturned values. The longest
// rendering of 50 maps in a row (each one GUI job of a batch) is reported as a counter.
#include "benchrule.h"

#include "imagegraphicsitem2d.h"
#include "imagemanager.h"
#include "imagingexportwidget.h"
#include "mireloimage.h"
#include "tabular/delimiteddatawriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

QSharedPointer<arma::fmat> randomMap(arma::uword side, int seed)
{
    arma::arma_rng::set_seed(seed);
    auto m = QSharedPointer<arma::fmat>::create(arma::randu<arma::fmat>(side, side) * 100);
    m->elem(arma::find(arma::randu<arma::fmat>(side, side) < 0.1f)).fill(std::numeric_limits<float>::quiet_NaN());
    return m;
}

struct Thumbnail
{
    ImageManager manager;
    QSharedPointer<MireloImage> image;
    std::unique_ptr<ImageGraphicsItem2D> item;

    Thumbnail()
    {
        image = QSharedPointer<MireloImage>::create(&manager, QSharedPointer<SelectionGroup>(),
                                                    QSharedPointer<TimeSeriesData>());
        image->setName(QStringLiteral("Map"));
        image->setGradient(QCPColorGradient(QCPColorGradient::gpJet));
        item = std::make_unique<ImageGraphicsItem2D>(&manager, image);
        item->setThumbnail(true);
    }
};

void BM_ThumbnailRender(benchmark::State &state)
{
    Thumbnail t;
    const auto matrix = randomMap(1000, 1);
    for (auto _ : state) {
        t.item->resetDisplayHash();
        t.item->setImageData(matrix);
        benchmark::DoNotOptimize(t.item->mapPixmap().cacheKey());
    }
}

// The plainest picture of the same map: colour it into an image, draw that scaled once.
void BM_ColorizeAndDraw(benchmark::State &state)
{
    const auto matrix = randomMap(1000, 1);
    const arma::mat values = arma::conv_to<arma::mat>::from(*matrix);
    QCPColorGradient gradient(QCPColorGradient::gpJet);
    const QCPRange range(0, 100);
    for (auto _ : state) {
        QImage image(int(values.n_rows), int(values.n_cols), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y)
            gradient.colorize(values.colptr(arma::uword(y)), range, reinterpret_cast<QRgb *>(image.scanLine(y)),
                              image.width());
        QPixmap target(qRound(1755 * 0.3), 450);
        QPainter painter(&target);
        painter.drawImage(target.rect(), image);
        painter.end();
        benchmark::DoNotOptimize(target.cacheKey());
    }
}

// 50 maps rendered one after the other, as a batch's GUI jobs; the longest job as a counter.
void BM_BatchOf50(benchmark::State &state)
{
    Thumbnail t;
    std::vector<QSharedPointer<arma::fmat>> maps;
    for (int i = 0; i < 50; ++i)
        maps.push_back(randomMap(300, 10 + i));
    double longest = 0;
    for (auto _ : state) {
        for (const auto &m : maps) {
            QElapsedTimer timer;
            timer.start();
            t.item->resetDisplayHash();
            t.item->setImageData(m);
            longest = std::max(longest, timer.nsecsElapsed() / 1e6);
        }
    }
    state.counters["longest_job_ms"] = longest;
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
    benchrule::once("BM_ThumbnailRender", BM_ThumbnailRender)->Unit(benchmark::kMillisecond);
    benchrule::once("BM_ColorizeAndDraw", BM_ColorizeAndDraw)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BatchOf50", BM_BatchOf50)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchrule::both("BM_MatrixTableCsv", BM_MatrixTableCsv)->Unit(benchmark::kMillisecond)->MinTime(2);
    benchrule::both("BM_WriterUnturnedCsv", BM_WriterUnturnedCsv)->Unit(benchmark::kMillisecond)->MinTime(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
