#pragma once

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>

// One sample of a laser log as the importer signal `logSamples` carries it.
struct LogSample
{
    // A stage position at one time.
    struct Position
    {
        double time = 0.0;
        QPointF xy;
    };

    QString name;
    qint64 startStamp = 0;
    qint64 endStamp = 0;
    double start = 0.0;
    double end = 0.0;
    double spotWidth = 0.0;
    double spotHeight = 0.0;
    double spotValue = 0.0;
    double repRate = 0.0;
    double speed = 0.0;
    bool flag = false;
    double offset = 0.0;
    double startCrop = 0.0;
    double endCrop = 0.0;
    QList<Position> positions;
    bool struckOut = false;
    QString destination;
};

Q_DECLARE_METATYPE(LogSample)
