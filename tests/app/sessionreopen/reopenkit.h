#pragma once

#include "browser/datamodel.h"
#include "channels/timeseriesdata.h"
#include "dataprocessor.h"
#include "plugins/abstractexporter.h"
#include "plugins/exportconfig.h"
#include "plugins/exportoptions.h"
#include "plugins/pluginmanager.h"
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
#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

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

// A number as text to the last digit; NaN and the infinities by name.
inline QString exact(double value)
{
    return QString::number(value, 'g', 17);
}

inline QString cellText(const QVariant &cell)
{
    if (cell.userType() == QMetaType::Double || cell.userType() == QMetaType::Float)
        return QStringLiteral("%1 (number)").arg(exact(cell.toDouble()));
    return cell.toString();
}

// Every cell of the tree as the user sees it, text and tool tip, one line per cell:
// "row path | column header | text | tool tip".
inline QStringList treeCells(const DataModel &model)
{
    QCoreApplication::processEvents();
    QStringList lines;
    const int columns = model.columnCount();
    std::function<void(const QModelIndex &, const QString &)> walk = [&](const QModelIndex &parent,
                                                                         const QString &path) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QString here = path + QLatin1Char('/') + model.index(row, 0, parent).data().toString();
            for (int column = 0; column < columns; ++column) {
                const QModelIndex cell = model.index(row, column, parent);
                lines << QStringList{here, model.headerData(column, Qt::Horizontal).toString(),
                                     cellText(cell.data(Qt::DisplayRole)), cellText(cell.data(Qt::ToolTipRole))}
                             .join(QStringLiteral(" | "));
            }
            walk(model.index(row, 0, parent), here);
        }
    };
    walk(QModelIndex(), QString());
    return lines;
}

// Every result the session holds, one line each, to the last digit: of every selection and channel
// its value, uncertainties, counts and limits of detection, the associated results, and a checksum
// of each channel's points.
inline QStringList resultLines()
{
    QStringList lines;
    DataManager *data = Session().data();
    ResultsManager *results = Session().results();
    const auto channels = data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap());
    for (const auto &channel : channels) {
        QCryptographicHash sum(QCryptographicHash::Sha1);
        for (const auto &column : {channel->data(), channel->time()})
            if (column)
                sum.addData(reinterpret_cast<const char *>(column->memptr()), int(column->n_elem * sizeof(double)));
        lines << QStringLiteral("points %1 %2 %3")
                     .arg(typeName(channel->type()), channel->name(), QString::fromLatin1(sum.result().toHex()));
    }
    for (const auto &group : data->selectionGroups())
        for (const auto &selection : group->selections()) {
            const QString where = group->name() + QLatin1Char('/') + selection->name();
            for (const auto &channel : channels) {
                if (channel->type() == TimeSeriesData::tsSpline)
                    continue;
                const Result r = results->result(selection, channel);
                lines << QStringList{where,
                                     channel->name(),
                                     exact(r.value()),
                                     exact(r.uncertainty()),
                                     r.hasPropagatedUncertainty() ? exact(r.propagatedUncertainty()) : QString(),
                                     r.hasTotalUncertainty() ? exact(r.totalUncertainty()) : QString(),
                                     QString::number(r.noOfPoints()),
                                     QString::number(r.noOfOutliers()),
                                     QString::number(r.numFinitePoints()),
                                     exact(r.LOD_Longerich()),
                                     exact(r.LOD_Howell()),
                                     exact(r.LOD_Pettke()),
                                     r.unitsAsString()}
                             .join(QStringLiteral(" | "));
            }
            QStringList associated = results->associatedResultNames();
            associated.sort();
            for (const QString &name : qAsConst(associated)) {
                const Result r = results->associatedResult(selection, name);
                lines << QStringList{where, QStringLiteral("associated ") + name, exact(r.value()),
                                     exact(r.uncertainty()), exact(r.propagatedUncertainty())}
                             .join(QStringLiteral(" | "));
            }
        }
    return lines;
}

// The export options of every table the form offers, every channel and group; no log (the log of a
// reopened session is another).
inline QVariantMap everyTable()
{
    QVariantMap options{{QStringLiteral("groups"), QStringLiteral("All")},
                        {QStringLiteral("channels"), QStringLiteral("All")},
                        {QStringLiteral("maskLODString"), QStringLiteral("BelowLOD")},
                        {QStringLiteral("sorting"), QStringLiteral("by group then time")}};
    for (const char *key : {"stats",    "mean",         "median",   "points",    "se",      "sd",       "basic2SE",
                            "prop2SE",  "rmInc2SE",     "outliers", "longerich", "howell",  "pettke",   "groupstats",
                            "rmvalues", "reportRMVals", "qaqc",     "startTime", "endTime", "duration", "comment"})
        options.insert(QLatin1String(key), true);
    return options;
}

// The results as workbooks and csv files, with every table (folder/every.xlsx, folder/csv/every_*.csv)
// and with the form's first options (default.xlsx, csv/default_*.csv); empty, or what failed.
inline QString exportResults(const QString &folder)
{
    const QDir dir(folder);
    dir.mkpath(QStringLiteral("csv"));
    const QList<QPair<QString, QVariantMap>> sets{{QStringLiteral("every"), everyTable()},
                                                  {QStringLiteral("default"), ExportOptions::recommended()}};
    for (const auto &set : sets)
        for (const QString &kind : {QStringLiteral("ExcelExporter"), QStringLiteral("TextExporter")}) {
            std::unique_ptr<AbstractExporter> exporter(Plugins().createExporter(kind));
            if (!exporter)
                return QStringLiteral("no ") + kind;
            const QDateTime now = QDateTime::currentDateTime();
            exporter->setFileName(kind == QLatin1String("ExcelExporter")
                                      ? dir.filePath(set.first + QStringLiteral(".xlsx"))
                                      : dir.filePath(QStringLiteral("csv/") + set.first));
            exporter->setConfig(ExportConfig(QStringLiteral("reopen"), now, now, 1, set.second));
            exporter->exportDataAsync();
            exporter->waitForFinished();
            if (exporter->failed())
                return QStringLiteral("%1 of %2 failed").arg(kind, set.first);
        }
    return QString();
}

// The tree's cells and the results, then the exports into the folder: what a session shows and
// writes, written to folder/state.txt. Empty, or what failed.
inline QString writeState(const DataModel &tree, const QString &folder)
{
    const QString exported = exportResults(folder);
    if (!exported.isEmpty())
        return exported;
    QFile file(QDir(folder).filePath(QStringLiteral("state.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return QStringLiteral("cannot write ") + file.fileName();
    file.write((QStringList{QStringLiteral("[tree]")} + treeCells(tree) + QStringList{QStringLiteral("[results]")} +
                resultLines())
                   .join(QLatin1Char('\n'))
                   .toUtf8());
    return QString();
}

} // namespace reopen
