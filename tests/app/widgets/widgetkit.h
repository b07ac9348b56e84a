#pragma once

#include "channels/timeseriesdata.h"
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

// Answers the next modal window (a message box, input box, file or colour dialog) with action, from
// a timer; the owner's life bounds the wait. The action sees each modal window once.
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(QWidget *)> action) : m_timer(std::make_unique<QTimer>())
    {
        m_timer->setInterval(5);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this, action] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal->property("answeredByTest").toBool())
                return;
            modal->setProperty("answeredByTest", true);
            ++m_answered;
            action(modal);
        });
        m_timer->start();
    }
    int answered() const { return m_answered; }

private:
    std::unique_ptr<QTimer> m_timer;
    int m_answered = 0;
};

} // namespace widgetkit
