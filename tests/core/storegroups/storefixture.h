/*
 * Helpers shared by the store tests: they fill the session's data manager with known channels and
 * selections, and turn exceptions and new log entries into text that can be compared. The store is
 * one object for the whole process, so a second storeWithInput call wipes what the first one set
 * up.
 */
#pragma once

#include "log/log.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QStringList>

#include <stdexcept>

namespace fx {

using Column = arma::Col<double>;
using ChannelPtr = QSharedPointer<TimeSeriesData>;

// Catches std::exception only; anything else passes through. The fixed text for a call that did
// not throw makes a failed comparison readable.
template <typename F> QString thrownText(F &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
    return QStringLiteral("<no error>");
}

// Messages of the log entries added since the mark.
inline QStringList messagesSince(unsigned long mark)
{
    QStringList out;
    for (unsigned long i = mark; i < MiLog().messageCount(); ++i)
        out << MiLog().entryAt(i)->message();
    return out;
}

inline ChannelPtr channel(const QString &name, const Column &time, const Column &data,
                          TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsInput)
{
    return ChannelPtr::create(name, type, QSharedPointer<Column>::create(time), QSharedPointer<Column>::create(data));
}

// An empty session store holding one Input channel; its time column becomes the index time.
inline DataManager &storeWithInput(const Column &time, const QString &name = QStringLiteral("Ca43"))
{
    DataManager &store = *Session().data();
    store.reset();
    // The data column is all ones. The total beam is calculated from the registered channel, so
    // registration has to come first.
    store.registerTimeSeries(TimeSeriesData::tsInput, channel(name, time, Column(time.n_elem, arma::fill::ones)),
                             false);
    store.calculateTotalBeam();
    return store;
}

inline QSharedPointer<Selection> addSelection(const QSharedPointer<SelectionGroup> &group, double start, double end,
                                              const QString &name = QString())
{
    auto s = QSharedPointer<Selection>::create(group, start, end, false);
    if (!name.isEmpty())
        s->setName(name);
    group->addSelection(s);
    return s;
}

} // namespace fx
