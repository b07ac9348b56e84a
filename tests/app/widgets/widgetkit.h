#pragma once

#include "channels/timeseriesdata.h"
#include "../modalanswer.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <armadillo>

#include <functional>
#include <memory>

namespace widgetkit {

// Registers a channel of three points in the session's store; mass < 0 leaves "Mass" unset.
inline QSharedPointer<TimeSeriesData> addChannel(const QString &name, TimeSeriesData::TimeSeriesType type,
                                                 double mass = -1)
{
    auto channel = QSharedPointer<TimeSeriesData>::create(
        name, type, QSharedPointer<arma::Col<double>>::create(arma::vec{1, 2, 3}),
        QSharedPointer<arma::Col<double>>::create(arma::vec{4, 5, 6}));
    if (mass >= 0)
        channel->setProperty("Mass", mass);
    Session().data()->registerTimeSeries(type, channel, true);
    return channel;
}

// Empties the store and delivers what that queued.
inline void resetStore()
{
    Session().data()->reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using appkit::ModalAnswer;

} // namespace widgetkit
