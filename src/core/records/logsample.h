#pragma once

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QPointF>
#include <QString>

// One sample of a laser log as the importer signal `logSamples` carries it and the program's
// laser-log model fills and shows it. Times are seconds since the Unix epoch on the log's clock.
struct LogSample
{
    QString name;
    // Times of the nearest lines at or before the sample's first line, and at or after its end
    // line, that name a sample.
    double nameRowTime = 0.0;
    double nextNameRowTime = 0.0;
    double start = 0.0;
    double end = 0.0;
    double spotWidth = 0.0;
    double spotHeight = 0.0;
    double angle = 0.0;
    double repRate = 0.0;
    double scanSpeed = 0.0;
    bool rectangular = false;
    // Added to start and end to place the sample on the data's clock.
    double offset = 0.0;
    double startCrop = 0.0;
    double endCrop = 0.0;
    // Stage positions (µm) with their times: the first at start, the last at end.
    QList<QPair<double, QPointF>> positions;
    bool excluded = false;
    QString destination;
};

Q_DECLARE_METATYPE(LogSample)
