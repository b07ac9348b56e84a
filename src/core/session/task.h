#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

class QObject;

// The registry record of one long-running object of the session.
struct Task
{
    QObject *object = nullptr;
    QString title;
    QString message;
    double progress = 0.0;
    QDateTime startTime;
    int order = 0;
};

Q_DECLARE_METATYPE(Task)
