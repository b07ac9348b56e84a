/*
 * Fills, empties and observes the one session that the plot tests share. Channels go into the
 * session's store and selections into a group the caller already has, and both helpers return the
 * shared pointer they handed over. Mouse moves are sent straight to a widget, and log entries are
 * read back by index from a mark taken earlier.
 */
#pragma once

#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <armadillo>

namespace plotkit {

using ChannelPtr = QSharedPointer<TimeSeriesData>;
using SelectionPtr = QSharedPointer<Selection>;
using GroupPtr = QSharedPointer<SelectionGroup>;

// An empty store, results and active selection.
inline void resetStoreAndResults()
{
    Session().data()->setActiveSelection(SelectionPtr());
    Session().data()->reset();
    Session().results()->clear();
    QCoreApplication::processEvents();
    // processEvents() does not carry out deleteLater() requests made at the same loop level, so
    // they are delivered by type here; otherwise old objects could outlive the reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An input channel of the given columns, registered in the session's store.
inline ChannelPtr addChannel(const QString &name, const arma::vec &time, const arma::vec &data)
{
    auto channel =
        QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, QSharedPointer<arma::vec>::create(time),
                                               QSharedPointer<arma::vec>::create(data));
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    return channel;
}

inline SelectionPtr addSelection(const GroupPtr &group, double start, double end, const QString &name = QString())
{
    auto selection = QSharedPointer<Selection>::create(group, start, end, false);
    if (!name.isEmpty())
        selection->setName(name);
    group->addSelection(selection);
    return selection;
}

// Sends a mouse move with the buttons held, as a drag delivers it.
inline void moveMouse(QWidget *widget, const QPoint &pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    // A move changes no button, hence NoButton, while the held ones go in buttons.
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The log entries added since mark.
inline QList<QSharedPointer<LogEntry>> entriesSince(unsigned long mark)
{
    QList<QSharedPointer<LogEntry>> entries;
    // The mark is an earlier messageCount(): with mark 5 and a count of 7, entries 5 and 6 are
    // returned.
    for (unsigned long i = mark; i < MiLog().messageCount(); ++i)
        entries << MiLog().entryAt(i);
    return entries;
}

} // namespace plotkit
