#include "base/settings.h"
#include "imagingfixture.h"
#include "testregistry.h"

#include "image2d.h"
#include "imagefilter.h"
#include "imagegraphicsitem2d.h"
#include "imagemanager.h"
#include "imagingthumbnailsview.h"
#include "mapraster.h"
#include "maptiles.h"
#include "mireloimage.h"
#include "packedvalue.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QProgressBar>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using namespace MireloImaging;

namespace tst_largemap {

// Stands for an image's build: its map in place of what the selections gave.
class FixedMap : public ImageFilter
{
public:
    explicit FixedMap(QSharedPointer<arma::fmat> map) : ImageFilter(nullptr), m_map(std::move(map)) {}
    uint hash() override { return 7; }
    void apply(MireloImage *, QSharedPointer<arma::Mat<float>> data) override { *data = *m_map; }
    QWidget *settingsWidget() override { return nullptr; }
    void toJson(QJsonObject &) override {}
    void fromJson(const QJsonObject &) override {}

private:
    QSharedPointer<arma::fmat> m_map;
};

// A map of side x side cells over as many µm: a ramp along the rows plus stripes along the columns,
// and a hole of NaN.
QSharedPointer<arma::fmat> syntheticMap(arma::uword side)
{
    auto m = QSharedPointer<arma::fmat>::create(side, side);
    for (arma::uword j = 0; j < side; ++j)
        for (arma::uword i = 0; i < side; ++i)
            (*m)(i, j) = float(i) / float(side) * 100.0f + float((j / 16) % 2) * 20.0f;
    m->submat(side / 3, side / 3, side / 3 + side / 20, side / 3 + side / 20).fill(arma::datum::nan);
    return m;
}

// One image of a fixed map on a manager with a raster of side x side cells.
struct MapSession
{
    ImageManager manager;
    QSharedPointer<SelectionGroup> group;
    QSharedPointer<MireloImage> image;

    explicit MapSession(const QSharedPointer<arma::fmat> &map)
    {
        const double side = double(map->n_rows);
        manager.read({{"physicalSize", PackedValue::pack(QSizeF(side, double(map->n_cols)))},
                      {"physicalMin", PackedValue::pack(QPointF(0, 0))},
                      {"aspectRatio", side / double(map->n_cols)},
                      {"pixelSize", PackedValue::pack(QSize(int(map->n_rows), int(map->n_cols)))}});
        manager.setImageType(ImageType::FromSelections);
        DataManager *data = Session().data();
        data->reset();
        auto time = QSharedPointer<arma::vec>::create(arma::regspace<arma::vec>(0, 9));
        data->setIndexTime(time);
        group = data->createSelectionGroup(QStringLiteral("Scan"), SelectionGroup::sgSample);
        auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Map"), TimeSeriesData::tsInput, time,
                                                              QSharedPointer<arma::vec>::create(10));
        image = QSharedPointer<MireloImage>::create(&manager, group, channel);
        image->setName(QStringLiteral("Map"));
        image->setGradient(QCPColorGradient(QCPColorGradient::gpJet));
        image->setFilters({QSharedPointer<FixedMap>::create(map)});
        // What the manager does for the images it makes.
        QObject::connect(image.data(), &MireloImage::dataReady, &manager,
                         [this](QSharedPointer<arma::fmat> m) { Q_EMIT manager.imageDataReady(image, m); });
    }
};

// The largest gap between the ticks of a 10 ms timer on the GUI thread while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            if (m_tick)
                m_tick();
        });
        m_timer.start(10);
    }
    void onTick(std::function<void()> tick) { m_tick = std::move(tick); }
    qint64 longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_longest = 0;
    std::function<void()> m_tick;
};

} // namespace tst_largemap

using namespace tst_largemap;

// Large maps: their pictures made on workers, tiles on zoom, and what they show against the plot's.
class TestLargeMaps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Settings::instance()->clear(); }

    // The worker's picture shows each cell in the colour the plot gives it, for every scale type; its
    // colour scale is the plot's.
    void pictureMatchesThePlot_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("linear") << int(ScaleType::Linear);
        QTest::newRow("logarithmic") << int(ScaleType::Logarithmic);
        QTest::newRow("ECDF") << int(ScaleType::ECDF);
    }
    void pictureMatchesThePlot()
    {
        QFETCH(int, scale);
        auto map = QSharedPointer<arma::fmat>::create(40, 30);
        for (arma::uword j = 0; j < map->n_cols; ++j)
            for (arma::uword i = 0; i < map->n_rows; ++i)
                (*map)(i, j) = 1.0f + float(i * i) + 3.0f * float(j);
        (*map)(5, 7) = arma::datum::nan;
        MapSession s(map);
        s.image->setScaleType(static_cast<ScaleType>(scale));

        ImageGraphicsItem2D plotted(&s.manager, s.image);
        plotted.setImageData(map);
        const QSize size = plotted.pictureSize();
        const QImage byPlot = plotted.mapPixmap()
                                  .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                  .toImage()
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);

        ImageGraphicsItem2D prepared(&s.manager, s.image);
        const auto p = ImageGraphicsItem2D::prepare(*s.image, map, size, 1);
        prepared.setPrepared(p);
        QCOMPARE(p.map.size(), size);
        int checked = 0;
        for (arma::uword j = 0; j < map->n_cols; ++j)
            for (arma::uword i = 0; i < map->n_rows; ++i) {
                // The centre of cell (i, j); value index 0 at the bottom.
                const int x = int((double(i) + 0.5) * size.width() / double(map->n_rows));
                const int y = int((double(map->n_cols - 1 - j) + 0.5) * size.height() / double(map->n_cols));
                QVERIFY2(p.map.pixel(x, y) == byPlot.pixel(x, y), qPrintable(QStringLiteral("cell %1,%2: %3 against %4")
                                                                                 .arg(i)
                                                                                 .arg(j)
                                                                                 .arg(p.map.pixel(x, y), 8, 16)
                                                                                 .arg(byPlot.pixel(x, y), 8, 16)));
                ++checked;
            }
        QCOMPARE(checked, 1200);
        QCOMPARE(qAlpha(p.map.pixel(int(5.5 * size.width() / 40), int((29 - 7 + 0.5) * size.height() / 30))), 0);
        QCOMPARE(prepared.scalePixmap().toImage(), plotted.scalePixmap().toImage());
    }

    // A tile is the same part of the whole picture; the grid covers what is seen and no more.
    void tilesAreTheWholePicturesParts()
    {
        const MapRaster raster(syntheticMap(300), QCPColorGradient(QCPColorGradient::gpHot), QCPRange(0, 120), false);
        const QSize whole(700, 650);
        const QImage all = raster.render(whole);
        const QList<QRect> tiles = MapTiles::tilesCovering(whole, QRect(200, 500, 400, 400));
        // Columns 0..2 of 256, rows 1..2; the last row and column cut at the picture's edge.
        QCOMPARE(tiles.size(), 6);
        QVERIFY(tiles.contains(QRect(512, 512, 188, 138)));
        for (const QRect &part : tiles)
            QCOMPARE(raster.render(whole, part), all.copy(part));
        QVERIFY(MapTiles::tilesCovering(whole, QRect(800, 0, 50, 50)).isEmpty());
        QCOMPARE(MapTiles::tilesCovering(whole, QRect(0, 0, 256, 256)).size(), 1);
    }

    // A 4000 x 4000 map opens and redraws on zoom from pictures made on workers, with the progress
    // shown; each paint draws no more tiles than the view shows.
    void largeMapOpensAndZooms()
    {
        const auto map = syntheticMap(4000);
        MapSession s(map);
        StallMeter meter;
        Image2D view(nullptr, &s.manager);
        view.resize(600, 600);
        bool progressShown = false;
        meter.onTick([&] { progressShown |= view.progressBar()->isVisible(); });
        QSignalSpy redrawn(&view, &Image2D::redrawn);
        view.setImage(s.image);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(redrawn.count() >= 1, 60000);
        const qint64 opening = meter.longest();
        QVERIFY(progressShown);
        ImageGraphicsItem2D *item = view.item();
        QVERIFY(item->raster());
        QCOMPARE(item->preparedOn() == QThread::currentThread(), false);
        QCOMPARE(item->mapPixmap().size(), item->pictureSize());

        // Zoomed in: finer tiles of the visible part, none made on this thread.
        const QPoint cursor(300, 300);
        auto wheel = [&](int steps) {
            for (int i = 0; i < std::abs(steps); ++i) {
                QWheelEvent event(QPointF(cursor), view.viewport()->mapToGlobal(cursor), QPoint(),
                                  QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton, Qt::ControlModifier,
                                  Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(view.viewport(), &event);
                QTest::qWait(5);
            }
        };
        wheel(6);
        QTRY_VERIFY_WITH_TIMEOUT(item->tileCount() > 0 && view.tiles()->pending() == 0, 60000);
        QCOMPARE(view.tiles()->tilesMadeHere(), 0);
        const double zoom = view.transform().m11();
        QVERIFY(zoom > 2.0);
        QCOMPARE(item->tileWhole(), QSize(qRound(item->pictureSize().width() * zoom * view.devicePixelRatioF()),
                                          qRound(item->pictureSize().height() * zoom * view.devicePixelRatioF())));
        view.viewport()->repaint();
        const int visibleTiles = (600 / MapTiles::kTileSide + 2) * (600 / MapTiles::kTileSide + 2);
        QVERIFY(item->lastPaintedTiles() > 0);
        QVERIFY2(item->lastPaintedTiles() <= visibleTiles, qPrintable(QString::number(item->lastPaintedTiles())));
        QVERIFY(!view.progressBar()->isVisible());

        // Back out: the picture covers the zoom again and the tiles go.
        wheel(-6);
        QTRY_COMPARE(item->tileCount(), 0);
        qInfo("4000 x 4000 map: longest GUI-thread stall %lld ms while opening, %lld ms in all", opening,
              meter.longest());
    }

    // The overview makes a large map's picture on its workers too.
    void thumbnailOfALargeMapIsMadeOnAWorker()
    {
        const auto map = syntheticMap(1500);
        MapSession s(map);
        ImagingThumbnailsView view;
        view.resize(800, 600);
        view.setImageManager(&s.manager);
        Q_EMIT s.manager.imageCreated(s.image);
        QTRY_VERIFY(view.itemOf(s.image));
        QSignalSpy ended(&view, &ImagingThumbnailsView::batchEnded);
        Q_EMIT s.manager.imagesChanged({s.image});
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 60000);
        ImageGraphicsItem2D *item = view.itemOf(s.image);
        QVERIFY(item->raster());
        QVERIFY(item->preparedOn() != QThread::currentThread());
        QCOMPARE(item->mapPixmap().size(), item->pictureSize());
    }
};

MIRELO_TEST(TestLargeMaps)
#include "tst_largemap.moc"
