/*
 * Builds the group statistics, reference values, QA/QC and log tables as plain rows of QVariant
 * cells. Each function starts its table with a header row and appends data rows in the same column
 * order, so a table without data still has its header. The group statistics work on the groups,
 * channels and results manager passed in, while the others read the session or the application log
 * directly. The functions share no state and can be called in any order.
 */
#include "summarytables.h"

#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "log/logentry.h"
#include "plugins/qaqcmodule.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"

#include <QDateTime>
#include <QMetaEnum>

namespace SummaryTables {

namespace {

// valueToKey() returns null for a value without an enumerator, and the bare number is then written
// so that the cell still tells values apart.
QString enumText(const QMetaEnum &meta, int value)
{
    const char *key = meta.valueToKey(value);
    return key ? QString::fromLatin1(key) : QString::number(value);
}

// These words are part of the exported table and independent of the enumerator names; an entry
// type without a case of its own is written as "Other".
QString logType(LogEntry::LogEntryType type)
{
    switch (type) {
    case LogEntry::leInformation:
        return QStringLiteral("Information");
    case LogEntry::leDebug:
        return QStringLiteral("Debug");
    case LogEntry::leWarning:
        return QStringLiteral("Warning");
    case LogEntry::leError:
        return QStringLiteral("Error");
    case LogEntry::leCriticalError:
        return QStringLiteral("Critical");
    default:
        return QStringLiteral("Other");
    }
}

} // namespace

// Rows run group by group and, within a group, in channel order. Null groups and baseline groups
// are left out, so two ordinary groups, one baseline group and three channels give six rows below
// the header.
ExportTable groupStatistics(const QList<QSharedPointer<SelectionGroup>> &groups,
                            const QList<QSharedPointer<TimeSeriesData>> &channels, ResultsManager *results)
{
    ExportTable table{QStringLiteral("groupstats"), QStringLiteral("Group statistics"), {}};
    table.rows << QVector<QVariant>{QStringLiteral("Group"),  QStringLiteral("Channel"), QStringLiteral("N"),
                                    QStringLiteral("Mean"),   QStringLiteral("2SD"),     QStringLiteral("2SE"),
                                    QStringLiteral("Median"), QStringLiteral("Minimum"), QStringLiteral("Maximum")};
    for (const QSharedPointer<SelectionGroup> &group : groups) {
        if (!group || group->type() == SelectionGroup::sgBaseline)
            continue;
        for (const QSharedPointer<TimeSeriesData> &channel : channels) {
            // A groupStats() call returns one kind of uncertainty, so the 2SD and the 2SE need a
            // call each. Apart from that kind the arguments must stay identical, or the two
            // uncertainties in a row would describe different statistics.
            const GroupStatsStruct sd = results->groupStats(group, channel, ResultsManager::None, ResultsManager::Mean,
                                                            ResultsManager::TwoSDabsolute, false);
            const GroupStatsStruct se = results->groupStats(group, channel, ResultsManager::None, ResultsManager::Mean,
                                                            ResultsManager::TwoSEabsolute, false);
            // Only the 2SE is taken from the second call; the count, mean, median and extremes
            // come from the first. The cells must follow the header's order, since nothing else
            // ties a figure to its column.
            table.rows << QVector<QVariant>{group->name(), channel->name(), sd.numSelections,
                                            sd.average,    sd.uncertainty,  se.uncertainty,
                                            sd.median,     sd.minimum,      sd.maximum};
        }
    }
    return table;
}

ExportTable referenceValues()
{
    ExportTable table{QStringLiteral("rmvalues"), QStringLiteral("RM values"), {}};
    table.rows << QVector<QVariant>{QStringLiteral("Material"), QStringLiteral("Quantity"), QStringLiteral("Value"),
                                    QStringLiteral("Uncertainty"), QStringLiteral("Units")};
    // Without a reference material manager the table is returned with its header alone.
    ReferenceMaterialManager *materials = Session().RMs();
    if (!materials)
        return table;
    for (ReferenceMaterial *material : materials->referenceMaterials_sorted()) {
        if (!material)
            continue;
        // A material whose result list is empty adds no row, so it does not appear in the table at
        // all.
        for (const Result *result : *material->results())
            table.rows << QVector<QVariant>{material->name(), result->name(), result->value(), result->uncertainty(),
                                            result->unitsAsString()};
    }
    return table;
}

ExportTable qaqc()
{
    ExportTable table{QStringLiteral("qaqc"), QStringLiteral("QAQC"), {}};
    table.rows << QVector<QVariant>{QStringLiteral("Module"),  QStringLiteral("Status"),    QStringLiteral("Level"),
                                    QStringLiteral("Group"),   QStringLiteral("Selection"), QStringLiteral("Channel"),
                                    QStringLiteral("Message"), QStringLiteral("Time")};
    // The texts come from Qt's meta-object data, so renaming an enumerator of either enum also
    // changes what is exported.
    const QMetaEnum status = QMetaEnum::fromType<QAQCModule::Status>();
    const QMetaEnum level = QMetaEnum::fromType<QAQCModule::MessageLevel>();
    for (QAQCModule *module : Session().qaqcModules()) {
        if (!module)
            continue;
        const QString name = module->name();
        const QString state = enumText(status, module->status());
        // This row has no message, so its last six cells are blank. It keeps a module without
        // messages visible; a module with two messages takes three rows.
        table.rows << QVector<QVariant>{name, state, QString(), QString(), QString(), QString(), QString(), QString()};
        // A message may refer to a group, a selection or a channel, or to none of them; a null
        // reference becomes a blank cell so that the later columns stay in place. The module's
        // status is repeated on each of its message rows.
        for (const QAQCModule::QAQCMessage &message : module->messages())
            table.rows << QVector<QVariant>{name,
                                            state,
                                            enumText(level, message.level),
                                            message.group ? message.group->name() : QString(),
                                            message.selection ? message.selection->name() : QString(),
                                            message.channel ? message.channel->name() : QString(),
                                            message.text,
                                            message.time.toString(Qt::ISODateWithMs)};
    }
    return table;
}

// The notes come first and are written whether or not the application log is wanted, so reasons
// for missing figures reach the export in both cases.
ExportTable log(const QStringList &notes, bool withLog)
{
    ExportTable table{QStringLiteral("log"), QStringLiteral("Log"), {}};
    table.rows << QVector<QVariant>{QStringLiteral("Time"), QStringLiteral("Type"), QStringLiteral("Origin"),
                                    QStringLiteral("Message")};
    // Taken once, so the notes of an export all carry the same time: that of building this table,
    // not of the event a note describes.
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    for (const QString &note : notes)
        table.rows << QVector<QVariant>{now, QStringLiteral("Export"), QStringLiteral("Result export"), note};
    if (!withLog)
        return table;
    // The count is fixed before the loop, so entries logged while the rows are being built do not
    // lengthen it.
    const unsigned long count = MiLog().messageCount();
    for (unsigned long i = 0; i < count; ++i) {
        const auto entry = MiLog().entryAt(i);
        // An index may yield no entry; it is skipped, and the table can then have fewer log rows
        // than the count.
        if (!entry)
            continue;
        table.rows << QVector<QVariant>{entry->time().toString(Qt::ISODateWithMs), logType(entry->type()),
                                        entry->origin(), entry->message()};
    }
    return table;
}

} // namespace SummaryTables
