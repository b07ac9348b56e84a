#pragma once

#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "log/logentry.h"
#include "records/importedlaserlogfile.h"
#include "records/importedmassspecfile.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>

#include <cmath>

// Small sessions and laser logs for the import service's tests.
namespace ifx {

// 2019-05-02 10:00:00 UTC: the first index time of the made-up sessions.
inline double base()
{
    return double(QDateTime(QDate(2019, 5, 2), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch()) / 1000.0;
}

// Whether an entry of the application log holds the text.
inline bool logHolds(const QString &text)
{
    for (const auto &entry : MiLog().entries())
        if (entry && entry->message().contains(text))
            return true;
    return false;
}

inline QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// One laser-on span of a log, in seconds after base().
struct Shot
{
    QByteArray name;
    double start;
    double end;
};

const QByteArray kLogHeader =
    "Timestamp,Sequence Number,SubPoint Number,Vertex Number,Comment,X(um),Y(um),Intended X(um),"
    "Intended Y(um),Scan Velocity (um/s),Laser State,Laser Rep. Rate (Hz),Spot Type,Spot Size (um)";

// A laser log whose clock reads lag seconds behind the data: off just before each shot and at its end
// (a sample ends at its Off line).
inline QByteArray logText(const QList<Shot> &shots, double lag = 0.0)
{
    auto row = [lag](double at, int sequence, const QByteArray &name, const char *state) {
        const QDateTime when =
            QDateTime::fromMSecsSinceEpoch(qint64(std::llround((base() + at - lag) * 1000.0)), Qt::UTC);
        return when.toString(QStringLiteral("yyyy-MM-dd H:mm:ss.zzz")).toUtf8() + ',' + QByteArray::number(sequence) +
               ",1,3," + name + ",10,20,0,0,5," + state + ",10,Spot,35\n";
    };
    QByteArray text = kLogHeader + "\n";
    int sequence = 1;
    for (const Shot &shot : shots) {
        text += row(shot.start - 0.001, sequence, shot.name, "Off");
        text += row(shot.start, sequence, shot.name, "On");
        text += row(shot.end - 0.001, sequence, shot.name, "On");
        text += row(shot.end, sequence, shot.name, "Off");
        ++sequence;
    }
    return text;
}

// A session of one input channel on an index time of 0.5 s steps over [0, seconds) after base(),
// the signal high inside the shots and low elsewhere, with an instrument data file record.
inline DataManager &sessionWithSignal(const QList<Shot> &shots, double seconds = 300.0, double high = 1000.0)
{
    DataManager &store = *Session().data();
    store.reset();
    const arma::vec offsets = arma::regspace<arma::vec>(0.0, 0.5, seconds - 0.5);
    auto time = QSharedPointer<arma::vec>::create(offsets + base());
    auto data = QSharedPointer<arma::vec>::create(offsets.n_elem, arma::fill::value(10.0));
    for (const Shot &shot : shots)
        data->elem(arma::find(offsets >= shot.start && offsets <= shot.end)).fill(high);
    auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ca43"), TimeSeriesData::tsInput, time, data);
    store.registerTimeSeries(TimeSeriesData::tsInput, channel, false);
    store.setIndexTime(time);
    store.calculateTotalBeam();
    store.appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
        time->front(), time->back(), QDir(QStringLiteral("/data/run.csv")), QDateTime::currentDateTime(),
        int(time->n_elem), QStringList{QStringLiteral("Ca43")}));
    return store;
}

} // namespace ifx
