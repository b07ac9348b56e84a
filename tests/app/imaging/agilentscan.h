#pragma once

#include "imagingfixture.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <cmath>
#include <memory>

#ifndef MIRELO_SHARED_DATA_DIR
#define MIRELO_SHARED_DATA_DIR ""
#endif

// A real Agilent export imported through the plug-in, with a laser log written beside it: five
// lines of 20 s at 10 µm/s (x from 0 to 200 µm), 20 µm round spots, 30 µm apart in y, the first
// starting 30 s after the export's first point and one every 30 s; one selection per line in the
// group "Map".
namespace imgfix {

struct AgilentScan
{
    static constexpr int lines = 5;
    static constexpr double lineSeconds = 20.0;
    static constexpr double speed = 10.0;   // µm/s
    static constexpr double spot = 20.0;    // µm
    static constexpr double spacing = 30.0; // µm between lines

    QString exportPath = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/Sample-1.csv");
    arma::vec time; // the index time after the import
    double starts[lines] = {};
    QSharedPointer<SelectionGroup> group;
    QList<QSharedPointer<TimeSeriesData>> channels;

    bool available() const { return QFileInfo::exists(exportPath); }

    // Imports, writes and reads the log, makes the selections; the text of the first failure, or empty.
    QString build(const QString &folder)
    {
        resetSession();
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        Plugins().findPlugins();
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
        if (!importer)
            return QStringLiteral("no Agilent importer plug-in");
        importer->setFileName(exportPath);
        if (!importer->correctFormat())
            return QStringLiteral("the export is not in the importer's format");
        const unsigned long mark = MiLog().messageCount();
        importer->importData(true);
        DataManager *data = Session().data();
        if (data->importedMassSpecFiles().size() != 1) {
            QStringList log;
            for (unsigned long i = mark; i < MiLog().messageCount(); ++i)
                log << MiLog().entryAt(i)->message();
            return QStringLiteral("import refused: ") + log.join(QStringLiteral(" | "));
        }
        data->calculateTotalBeam();
        time = *data->indexTime();
        if (time.n_elem < 100)
            return QStringLiteral("index time of %1 points").arg(time.n_elem);

        // Times on whole milliseconds, as the log stores them.
        for (int k = 0; k < lines; ++k)
            starts[k] = std::round((time[0] + 30.0 + 30.0 * k) * 1000.0) / 1000.0;
        const QString logPath = QDir(folder).filePath(QStringLiteral("map.csv"));
        if (!writeLog(logPath))
            return QStringLiteral("cannot write ") + logPath;
        if (!data->importLaserLog(logPath))
            return QStringLiteral("the laser log was refused");

        group = data->createSelectionGroup(QStringLiteral("Map"), SelectionGroup::sgSample);
        for (int k = 0; k < lines; ++k)
            addSelection(group, starts[k], starts[k] + lineSeconds, QStringLiteral("Line%1").arg(k + 1));
        for (const auto &c : data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
            if (c->name() != QLatin1String("TotalBeam"))
                channels << c;
        return channels.size() >= 2 ? QString() : QStringLiteral("fewer than two channels");
    }

    // Where the laser is at t, by the lines above; NaN off the lines.
    QPointF position(double t) const
    {
        for (int k = 0; k < lines; ++k)
            if (t >= starts[k] && t <= starts[k] + lineSeconds)
                return QPointF(speed * (t - starts[k]), spacing * k);
        return QPointF(qQNaN(), qQNaN());
    }

private:
    bool writeLog(const QString &path) const
    {
        QByteArray text = "Timestamp,Sequence Number,SubPoint Number,Vertex Number,Comment,X(um),Y(um),Intended "
                          "X(um),Intended Y(um),Scan Velocity (um/s),Laser State,Laser Rep. Rate (Hz),Spot Type,"
                          "Spot Size (um)\n";
        const auto row = [&](double t, double x, double y, const char *state, int k) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0)));
            text += at.toString(QStringLiteral("yyyy-MM-dd H:mm:ss.zzz")).toUtf8() +
                    QStringLiteral(",%1,1,1,Line%1,%2,%3,%2,%3,%4,%5,10,Spot,%6\n")
                        .arg(k + 1)
                        .arg(x)
                        .arg(y)
                        .arg(speed)
                        .arg(QString::fromLatin1(state))
                        .arg(spot)
                        .toUtf8();
        };
        for (int k = 0; k < lines; ++k) {
            row(starts[k], 0, spacing * k, "On", k);
            row(starts[k] + lineSeconds, speed * lineSeconds, spacing * k, "Off", k);
        }
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }
};

} // namespace imgfix
