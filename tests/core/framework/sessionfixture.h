/*
 * Fills the shared session with a small fixed data set and gives tests ways to read channels, log
 * entries and signals back as plain text that can be compared. build() resets the session's data
 * manager and then adds channels, groups and selections through the two helpers above it; the
 * exporter tests' expected lists rely on the order of these calls. The state lives in Session()
 * and MiLog(), not in the helpers. A test therefore calls build() to start afresh, and for the log
 * it takes the message count first and reads the entries from there.
 */
#pragma once

#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QSettings>
#include <QStringList>

namespace fixture {

// The DRS property is set before the channel is registered, so whatever reacts to the registration
// already finds it. An empty drs leaves the property unset instead of storing an empty text.
inline QSharedPointer<TimeSeriesData> channel(TimeSeriesData::TimeSeriesType type, const QString &name,
                                              const QString &drs = QString())
{
    auto series = QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<arma::vec>::create(3),
                                                         QSharedPointer<arma::vec>::create(3));
    if (!drs.isEmpty())
        series->setProperty("DRS", drs);
    Session().data()->registerTimeSeries(type, series, false);
    return series;
}

// The end lies 1.0 after the start, so a start of 20.0 gives 20.0 to 21.0. The group is the owner
// passed to the selection, but the list entry comes from addSelection.
inline QSharedPointer<Selection> selection(const QSharedPointer<SelectionGroup> &group, double start,
                                           const QString &name)
{
    auto s = QSharedPointer<Selection>::create(group, start, start + 1.0, false);
    s->setName(name);
    group->addSelection(s);
    return s;
}

// Channels of every type, one group of each type and a second sample group: selections with
// equal start times and one linked selection whose link starts before its own start.
inline void build()
{
    DataManager *data = Session().data();
    data->reset();
    channel(TimeSeriesData::tsInput, QStringLiteral("U238"));
    channel(TimeSeriesData::tsInput, QStringLiteral("Pb206"));
    channel(TimeSeriesData::tsIntermediate, QStringLiteral("Mid"), QStringLiteral("Other"));
    // A second U238, this time an output: a choice by name has to find both, a choice by kind only
    // one.
    channel(TimeSeriesData::tsOutput, QStringLiteral("U238"));
    channel(TimeSeriesData::tsOutput, QStringLiteral("Out"));
    channel(TimeSeriesData::tsSpline, QStringLiteral("Spline"));
    // Named like the kind word "Inputs" except for the case, so a test can tell a name match from
    // a kind match.
    channel(TimeSeriesData::tsTemp, QStringLiteral("inputs"));

    auto gas = data->createSelectionGroup(QStringLiteral("Gas"), SelectionGroup::sgBaseline);
    auto glass = data->createSelectionGroup(QStringLiteral("NIST610"), SelectionGroup::sgReferenceMaterial);
    auto zircon = data->createSelectionGroup(QStringLiteral("Zircon"), SelectionGroup::sgSample);
    auto apatite = data->createSelectionGroup(QStringLiteral("Apatite"), SelectionGroup::sgSample);
    auto b1 = selection(gas, 10.0, QStringLiteral("b1"));
    selection(glass, 20.0, QStringLiteral("n2"));
    selection(glass, 20.0, QStringLiteral("n1"));
    selection(zircon, 30.0, QStringLiteral("z1"));
    // By its own start of 1000.0 this selection would sort last; through b1 it counts as 10.0 and
    // comes before the glass selections at 20.0.
    auto linked = QSharedPointer<Selection>::create(apatite, 1000.0, 1001.0, true);
    linked->setName(QStringLiteral("L"));
    linked->setLinkedSelections({b1});
    apatite->addSelection(linked);
}

template <typename T> QStringList names(const QList<QSharedPointer<T>> &list)
{
    QStringList out;
    for (const auto &item : list)
        out << item->name();
    return out;
}

// The type prefix keeps channels with the same name apart, as in Input:U238 and Output:U238.
inline QStringList typedNames(const QList<QSharedPointer<TimeSeriesData>> &list)
{
    QStringList out;
    for (const auto &item : list)
        out << TimeSeriesData::typeAsString(item->type()) + QLatin1Char(':') + item->name();
    return out;
}

// The log entries of one type added since a count.
inline QStringList entriesSince(unsigned long count, LogEntry::LogEntryType type)
{
    QStringList out;
    // A count equal to the present message count gives an empty list, so "nothing was logged" can
    // be compared like any other result.
    for (unsigned long i = count; i < MiLog().messageCount(); ++i)
        if (MiLog().entryAt(i)->type() == type)
            out << MiLog().entryAt(i)->message();
    return out;
}

// Records a signal's first argument as text, in the recorder's thread: signals from workers are
// queued to it, so the test reads the record without racing the emitting thread.
class Recorder : public QObject
{
public:
    QStringList values;
    int count() const { return values.size(); }
    // QList::last() must not be called on an empty list, hence the check.
    QString last() const { return values.isEmpty() ? QString() : values.last(); }
};

// Serves signals without arguments: they record an empty text, so count() still grows by one.
inline QString firstText()
{
    return QString();
}

template <typename A, typename... Rest> QString firstText(const A &first, const Rest &...)
{
    return QVariant::fromValue(first).toString();
}

template <typename Sender, typename Object, typename... Args>
void record(Sender *sender, void (Object::*signal)(Args...), Recorder *recorder)
{
    // The recorder is the context object, so the connection ends when it is destroyed and the
    // lambda is not left with a dead pointer.
    QObject::connect(sender, signal, recorder, [recorder](Args... args) { recorder->values << firstText(args...); });
}

} // namespace fixture
