#pragma once

#include "channels/timeseriesdata.h"
#include "imagemanager.h"
#include "records/importedlaserlogfile.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QSettings>

#include <memory>

// A small raster scan: index time of 60 points 0.1 s apart from t0; three lines of one second
// starting at t0, t0 + 2 s and t0 + 4 s, the laser moving 100 µm/s in x, 10 µm down per line, with
// spots of 20 µm; channels on the index time; one selection per line in the group "Scan".
namespace imgfix {

constexpr double t0 = 1000.0;
constexpr int points = 60;

using Column = arma::Col<double>;
using ColumnPtr = QSharedPointer<Column>;

inline ColumnPtr indexTime()
{
    auto t = ColumnPtr::create(points);
    for (int i = 0; i < points; ++i)
        (*t)[i] = t0 + i / 10.0;
    return t;
}

inline void resetSession()
{
    Session().data()->reset();
    Session().splines()->clear();
    QSettings().clear();
}

inline QSharedPointer<TimeSeriesData> addChannel(const QString &name, const Column &values, double mass = -1)
{
    auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, Session().data()->indexTime(),
                                                          ColumnPtr::create(values));
    if (mass > 0)
        channel->setProperty("Mass", mass);
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
    return channel;
}

// Value of point i: its index, so every pixel tells which point painted it.
inline Column ramp()
{
    return arma::regspace<Column>(0, points - 1);
}

struct LaserRows
{
    Column t, state, x, y, width, height, shape, angle, rate;
};

// Two rows per line: firing at its start, off at its end.
inline LaserRows scanRows(double spot = 20.0, double rate = 10.0)
{
    LaserRows r;
    const int lines = 3;
    for (auto *c : {&r.t, &r.state, &r.x, &r.y, &r.width, &r.height, &r.shape, &r.angle, &r.rate})
        c->set_size(2 * lines);
    for (int k = 0; k < lines; ++k) {
        for (int e = 0; e < 2; ++e) {
            const int row = 2 * k + e;
            r.t[row] = t0 + 2.0 * k + e;
            r.state[row] = e == 0 ? 1.0 : 0.0;
            r.x[row] = e == 0 ? 0.0 : 100.0;
            r.y[row] = 10.0 * k;
            r.width[row] = spot;
            r.height[row] = spot;
            r.shape[row] = 0.0;
            r.angle[row] = 0.0;
            r.rate[row] = rate;
        }
    }
    return r;
}

inline QSharedPointer<ImportedLaserLogFile> addLaserLog(const LaserRows &r)
{
    using L = ImportedLaserLogFile;
    auto log = QSharedPointer<L>::create();
    log->setFileType(MireloImportedFile::LaserLog);
    const std::pair<L::LaserArrayName, const Column *> arrays[] = {{L::lasertime, &r.t},
                                                                   {L::laserstate, &r.state},
                                                                   {L::laserx, &r.x},
                                                                   {L::lasery, &r.y},
                                                                   {L::laserspotwidth, &r.width},
                                                                   {L::laserspotheight, &r.height},
                                                                   {L::laserspotshape, &r.shape},
                                                                   {L::laserslitangle, &r.angle},
                                                                   {L::laserreprate, &r.rate}};
    for (const auto &array : arrays)
        log->setLaserData(array.first, ColumnPtr::create(*array.second));
    Session().data()->appendFileToFileList(log);
    return log;
}

inline QSharedPointer<Selection> addSelection(const QSharedPointer<SelectionGroup> &group, double start, double end,
                                              const QString &name)
{
    auto s = QSharedPointer<Selection>::create(group, start, end, false);
    s->setName(name);
    group->addSelection(s);
    return s;
}

struct Scan
{
    QSharedPointer<SelectionGroup> group;
    QList<QSharedPointer<TimeSeriesData>> channels;
    QSharedPointer<ImportedLaserLogFile> log;
};

// The session of the raster scan, with channels "A" (the ramp), "B" (twice it) and "C" (constant 5).
inline Scan buildScan(const LaserRows &rows = scanRows())
{
    resetSession();
    DataManager *data = Session().data();
    data->setIndexTime(indexTime());
    Scan scan;
    scan.channels << addChannel(QStringLiteral("A"), ramp(), 44) << addChannel(QStringLiteral("B"), 2 * ramp(), 43)
                  << addChannel(QStringLiteral("C"), Column(points, arma::fill::value(5.0)));
    scan.log = addLaserLog(rows);
    scan.group = data->createSelectionGroup(QStringLiteral("Scan"), SelectionGroup::sgSample);
    for (int k = 0; k < 3; ++k)
        addSelection(scan.group, t0 + 2.0 * k, t0 + 2.0 * k + 1.0, QStringLiteral("Line%1").arg(k + 1));
    return scan;
}

// A manager imaging the scan's group onto the cell space; with channels, their images made.
inline std::unique_ptr<ImageManager> managerOf(const Scan &scan, bool withChannels)
{
    auto manager = std::make_unique<ImageManager>();
    manager->setImageType(MireloImaging::ImageType::CellSpace);
    manager->setSelectionGroup(scan.group, false);
    if (withChannels)
        manager->setChannels(scan.channels, true);
    return manager;
}

} // namespace imgfix
