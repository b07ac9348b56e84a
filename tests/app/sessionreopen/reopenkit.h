#pragma once

#include "browser/datamodel.h"
#include "channels/timeseriesdata.h"
#include "dataprocessor.h"
#include "plugins/qaqcmodule.h"
#include "qaqc/qaqcconcordiaage.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionioevents.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

// Save, open and compare a whole session as the session window would.
namespace reopen {

// Saves through the session manager; true when the writer finished without failing.
inline bool save(const QString &path)
{
    QSignalSpy done(&Session(), &SessionManager::finishedSessionExport);
    QSignalSpy failed(Session().events(), &SessionIoEvents::saveFailed);
    Session().saveSession(path);
    return QTest::qWaitFor([&] { return done.count() > 0; }, 120000) && failed.isEmpty();
}

// A new session, then the file opened into it; true when the reader did not refuse it.
inline bool reopen(const QString &path)
{
    Session().newSession();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The reset's queued handlers (a data tree follows the new data manager) before the open.
    QCoreApplication::processEvents();
    QSignalSpy done(&Session(), &SessionManager::finishedSessionImport);
    QSignalSpy failed(Session().events(), &SessionIoEvents::openFailed);
    Session().loadSession(path);
    const bool finished = QTest::qWaitFor([&] { return done.count() > 0; }, 120000);
    QCoreApplication::processEvents();
    return finished && failed.isEmpty();
}

inline QString json(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// Every setting of the held schemes and QA/QC modules, in their JSON form (the file's).
inline QMap<QString, QString> heldSettings()
{
    DataProcessor *holder = DataProcessor::instance();
    QMap<QString, QString> all;
    for (DataReductionScheme *scheme : {static_cast<DataReductionScheme *>(holder->traceElements()),
                                        static_cast<DataReductionScheme *>(holder->uPbGeochronology())})
        all.insert(scheme->drsName(), json(scheme->settings()));
    for (QAQCModule *module :
         {static_cast<QAQCModule *>(holder->secondaryCheck()), static_cast<QAQCModule *>(holder->concordiaAge())}) {
        all.insert(module->name(), json(module->settings()));
        all.insert(module->name() + QStringLiteral(" enabled"),
                   module->isEnabled() ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    return all;
}

// The label of the group's row in the data tree, as the user sees it. The tree must have been made
// before the session was opened: it learns of groups as they are created.
inline QString treeLabel(const DataModel &model, const QString &group)
{
    QCoreApplication::processEvents();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString label = model.data(model.index(row, 0)).toString();
        if (label == group || label.startsWith(group + QLatin1Char(' ')))
            return label;
    }
    return QString();
}

struct Snapshot
{
    QStringList channels;                         // "type name", sorted
    QMap<QString, QVector<double>> outputs;       // each output's values
    QMap<QString, QPair<double, double>> results; // "group/selection/channel" -> value, uncertainty
};

// Empty when the held settings equal these; else each that differs, "key: was | now".
inline QString settingsDifference(const QMap<QString, QString> &before)
{
    const QMap<QString, QString> now = heldSettings();
    QStringList lines;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (now.value(it.key()) != it.value())
            lines << it.key() + QStringLiteral(": ") + it.value() + QStringLiteral(" | ") + now.value(it.key());
    return lines.join(QLatin1Char('\n'));
}

// Empty when the tree marks the primary group's label with the mark and the other group's with no
// primary mark; else the two labels.
inline QString primaryMarkProblem(const DataModel &tree, const QString &primary, const QString &mark,
                                  const QString &other)
{
    const QString marked = treeLabel(tree, primary);
    const QString plain = treeLabel(tree, other);
    if (marked.contains(mark) && !plain.isEmpty() && !plain.contains(QStringLiteral("Primary")))
        return QString();
    return marked + QStringLiteral(" | ") + plain;
}

inline QString typeName(TimeSeriesData::TimeSeriesType type)
{
    return QString::number(int(type));
}

// The channels, the outputs' values and the results manager's value and uncertainty of every selection
// and channel.
inline Snapshot snapshot()
{
    Snapshot s;
    DataManager *data = Session().data();
    ResultsManager *results = Session().results();
    const auto channels = data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap());
    for (const auto &channel : channels) {
        s.channels << typeName(channel->type()) + QLatin1Char(' ') + channel->name();
        if (channel->type() == TimeSeriesData::tsOutput && channel->data()) {
            const auto &values = *channel->data();
            s.outputs.insert(channel->name(), QVector<double>(values.begin(), values.end()));
        }
    }
    s.channels.sort();
    for (const auto &group : data->selectionGroups())
        for (const auto &selection : group->selections())
            for (const auto &channel : channels) {
                if (channel->type() == TimeSeriesData::tsSpline)
                    continue;
                const QString key = QStringLiteral("%1/%2/%3").arg(group->name(), selection->name(), channel->name());
                s.results.insert(
                    key, qMakePair(results->value(selection, channel), results->uncertainty(selection, channel)));
            }
    // The associated results (ages, ratios of the schemes), with their propagated uncertainties.
    for (const auto &group : data->selectionGroups())
        for (const auto &selection : group->selections())
            for (const QString &name : results->associatedResultNames()) {
                const Result r = results->associatedResult(selection, name);
                s.results.insert(QStringLiteral("%1/%2/associated %3").arg(group->name(), selection->name(), name),
                                 qMakePair(r.value(), r.propagatedUncertainty()));
            }
    return s;
}

inline bool same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Empty when both are equal value for value, else the first difference.
inline QString difference(const Snapshot &a, const Snapshot &b)
{
    if (a.channels != b.channels)
        return QStringLiteral("channels: %1 | %2")
            .arg(a.channels.join(QLatin1Char(',')), b.channels.join(QLatin1Char(',')));
    const auto firstMissing = [](const QStringList &from, const QStringList &in) {
        for (const QString &key : from)
            if (!in.contains(key))
                return key;
        return QString();
    };
    if (a.outputs.keys() != b.outputs.keys())
        return QStringLiteral("outputs: %1 | %2")
            .arg(firstMissing(a.outputs.keys(), b.outputs.keys()), firstMissing(b.outputs.keys(), a.outputs.keys()));
    if (a.results.keys() != b.results.keys())
        return QStringLiteral("results: %1 | %2")
            .arg(firstMissing(a.results.keys(), b.results.keys()), firstMissing(b.results.keys(), a.results.keys()));
    for (auto it = a.outputs.cbegin(); it != a.outputs.cend(); ++it) {
        const QVector<double> &other = b.outputs.value(it.key());
        if (other.size() != it.value().size())
            return it.key() + QStringLiteral(": sizes differ");
        for (int i = 0; i < other.size(); ++i)
            if (!same(it.value().at(i), other.at(i)))
                return QStringLiteral("%1[%2]: %3 | %4")
                    .arg(it.key())
                    .arg(i)
                    .arg(it.value().at(i), 0, 'g', 17)
                    .arg(other.at(i), 0, 'g', 17);
    }
    int finite = 0;
    for (auto it = a.results.cbegin(); it != a.results.cend(); ++it) {
        const auto other = b.results.value(it.key());
        if (!same(it.value().first, other.first) || !same(it.value().second, other.second))
            return QStringLiteral("%1: %2 ± %3 | %4 ± %5")
                .arg(it.key())
                .arg(it.value().first, 0, 'g', 17)
                .arg(it.value().second, 0, 'g', 17)
                .arg(other.first, 0, 'g', 17)
                .arg(other.second, 0, 'g', 17);
        finite += std::isfinite(it.value().first) ? 1 : 0;
    }
    if (finite == 0)
        return QStringLiteral("no finite result to compare");
    return QString();
}

// What an independent reader sees of a session file: every object and attribute with its value
// (h5dump), without the user block's checksum line and the addresses h5dump prints.
inline QString dump(const QString &path, QString *error = nullptr)
{
    QProcess h5dump;
    h5dump.start(QStringLiteral("h5dump"), {QStringLiteral("--width=1"), path});
    if (!h5dump.waitForFinished(120000) || h5dump.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(h5dump.readAllStandardError());
        return QString();
    }
    QStringList lines = QString::fromUtf8(h5dump.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeFirst(); // HDF5 "<path>" {
    return lines.join(QLatin1Char('\n'));
}

} // namespace reopen
