#pragma once

#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "log/logentry.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QStringList>

#include <initializer_list>

using GroupPtr = QSharedPointer<SelectionGroup>;
using ChannelPtr = QSharedPointer<TimeSeriesData>;
using SelectionPtr = QSharedPointer<Selection>;

// A session of hand-made channels, groups and selections; emptied on construction and destruction.
struct SessionFixture
{
    SessionFixture();
    ~SessionFixture();

    DataManager *data() const { return Session().data(); }
    ResultsManager *results() const { return Session().results(); }

    // A channel of one point per second from time zero.
    ChannelPtr channel(const QString &name, const arma::vec &values,
                       TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsInput, double start = 0.0);
    GroupPtr group(const QString &name, SelectionGroup::SelectionGroupType type);
    // A selection over [start, end] seconds, added to the group.
    SelectionPtr selection(const GroupPtr &group, double start, double end, const QString &name = QString());
};

// Messages of the log entries of a type, in order.
QStringList logMessages(LogEntry::LogEntryType type);
QStringList logOrigins(LogEntry::LogEntryType type);

// Points that average to mean with a two-standard-deviation figure of twoSD (count even, at least 2).
arma::vec pointsWith(double mean, double twoSD, int count);
