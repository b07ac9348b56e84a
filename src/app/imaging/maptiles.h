#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QSize>

#include <atomic>
#include <memory>

class MapRaster;

// Tiles of a large map's picture at one zoom, made on the global pool and handed to this object's
// thread one by one. A new raster or zoom drops the work asked before: tiles made for it are ignored
// when they arrive.
class MapTiles : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTileSide = 256;

    explicit MapTiles(QObject *parent = nullptr);
    ~MapTiles() override;

    // Drops every tile asked of the previous raster.
    void setRaster(std::shared_ptr<const MapRaster> raster);
    // Asks for the tiles of the whole picture at size whole that cover visible (in whole's pixels);
    // those of that size already made or on their way are not asked again.
    void request(const QSize &whole, const QRect &visible);
    // Drops what was asked; tiles on their way are ignored.
    void clear();

    int pending() const { return m_total - m_done; }
    // Tiles made on this object's thread rather than on a worker (none, unless the pool is gone).
    int tilesMadeHere() const { return m_madeHere.load(); }

    // The tile rectangles of a grid of kTileSide over whole that meet visible.
    static QList<QRect> tilesCovering(const QSize &whole, const QRect &visible);

Q_SIGNALS:
    void tileReady(QSize whole, QRect part, QImage tile);
    // Of the tiles asked since the last time none was pending.
    void progress(int done, int total);

private:
    void deliver(int generation, const QSize &whole, const QRect &part, const QImage &tile);

    std::shared_ptr<const MapRaster> m_raster;
    QSize m_whole;
    QSet<QPair<int, int>> m_asked;
    int m_generation = 0;
    int m_done = 0;
    int m_total = 0;
    std::shared_ptr<std::atomic<int>> m_madeHereShared;
    std::atomic<int> &m_madeHere;
};
