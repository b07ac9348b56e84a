/*
 * Cuts a map's picture into square tiles and has the ones a view needs drawn asynchronously.
 * request() finds the tiles, skips those already asked for and starts a job for each of the rest;
 * results return to this object through deliver(), which announces them by signal. clear() raises
 * a generation number for a new raster or picture size, which marks older results as stale.
 */
#include "maptiles.h"

#include "async/guardedrun.h"
#include "async/handover.h"
#include "base/logger.h"
#include "mapraster.h"

#include <QThread>

MapTiles::MapTiles(QObject *parent)
    : QObject(parent), m_madeHereShared(std::make_shared<std::atomic<int>>(0)), m_madeHere(*m_madeHereShared)
{
    qRegisterMetaType<QImage>();
}

MapTiles::~MapTiles() = default;

void MapTiles::setRaster(std::shared_ptr<const MapRaster> raster)
{
    clear();
    m_raster = std::move(raster);
}

void MapTiles::clear()
{
    ++m_generation;
    m_asked.clear();
    m_whole = QSize();
    // Taken before the counters are reset, so that progress(0, 0) is sent only when outstanding
    // tiles are given up.
    const bool wasPending = pending() > 0;
    m_done = m_total = 0;
    if (wasPending)
        Q_EMIT progress(0, 0);
}

QList<QRect> MapTiles::tilesCovering(const QSize &whole, const QRect &visible)
{
    QList<QRect> tiles;
    const QRect area = visible.intersected(QRect(QPoint(0, 0), whole));
    if (area.isEmpty())
        return tiles;
    // The grid starts at the picture's corner, not at the visible area, so a tile's corner can
    // serve as its key. Were the side 100, visible x from 150 to 250 would give tx 1 and 2.
    for (int ty = area.top() / kTileSide; ty * kTileSide <= area.bottom(); ++ty)
        for (int tx = area.left() / kTileSide; tx * kTileSide <= area.right(); ++tx)
            tiles
                << QRect(tx * kTileSide, ty * kTileSide, kTileSide, kTileSide).intersected(QRect(QPoint(0, 0), whole));
    return tiles;
}

void MapTiles::request(const QSize &whole, const QRect &visible)
{
    if (!m_raster || whole.isEmpty())
        return;
    if (whole != m_whole) {
        clear();
        m_whole = whole;
    }
    if (pending() == 0)
        m_done = m_total = 0;
    const int generation = m_generation;
    // The job shares ownership of the raster, which therefore outlives a setRaster() call made
    // while tiles are being drawn.
    const std::shared_ptr<const MapRaster> raster = m_raster;
    const std::shared_ptr<std::atomic<int>> madeHere = m_madeHereShared;
    QThread *home = thread();
    for (const QRect &part : tilesCovering(whole, visible)) {
        const QPair<int, int> key(part.x(), part.y());
        if (m_asked.contains(key))
            continue;
        m_asked.insert(key);
        ++m_total;
        auto slot = std::make_shared<QImage>();
        async::runThen(
            [raster, whole, part, slot, madeHere, home] {
                if (QThread::currentThread() == home)
                    ++*madeHere;
                *slot = raster->render(whole, part);
                async::handOver(slot.get());
            },
            this,
            [this, generation, whole, part, slot](std::exception_ptr error) {
                async::takeOver(slot.get());
                if (error) {
                    Logger()->error("Could not draw a map tile: {}", async::describe(error).toStdString());
                    deliver(generation, whole, part, QImage());
                    return;
                }
                deliver(generation, whole, part, *slot);
            });
    }
    Q_EMIT progress(m_done, m_total);
}

void MapTiles::deliver(int generation, const QSize &whole, const QRect &part, const QImage &tile)
{
    // A stale tile leaves the counters alone, because clear() has already taken it out of them.
    if (generation != m_generation)
        return;
    ++m_done;
    // A null tile stands for a failed drawing: it counts as done but is not announced.
    if (!tile.isNull())
        Q_EMIT tileReady(whole, part, tile);
    Q_EMIT progress(m_done, m_total);
}
