#include "resultstable.h"

#include "channels/timeseriesdata.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Cell = std::function<QVariant(const Result &)>;

struct Column
{
    QString suffix;
    Cell cell;
};

QVariant number(double value)
{
    return std::isnan(value) ? QVariant() : QVariant(value);
}

// Channel names as column titles; a name that several kinds share carries its kind.
QStringList channelTitles(const QList<QSharedPointer<TimeSeriesData>> &channels)
{
    QStringList titles;
    for (const QSharedPointer<TimeSeriesData> &channel : channels) {
        int sameName = 0;
        for (const QSharedPointer<TimeSeriesData> &other : channels)
            sameName += other->name() == channel->name() ? 1 : 0;
        titles << (sameName > 1
                       ? QStringLiteral("%1 (%2)").arg(channel->name(), TimeSeriesData::typeAsString(channel->type()))
                       : channel->name());
    }
    return titles;
}

} // namespace

QList<AbstractExporter::SortOption> ResultsTable::sortKeys(const QString &sorting)
{
    if (sorting == QLatin1String("by time"))
        return {AbstractExporter::soTime};
    if (sorting == QLatin1String("by group then time"))
        return {AbstractExporter::soTime, AbstractExporter::soGroup};
    if (sorting == QLatin1String("by label then time"))
        return {AbstractExporter::soTime, AbstractExporter::soName};
    if (sorting == QLatin1String("by group then label then time"))
        return {AbstractExporter::soTime, AbstractExporter::soName, AbstractExporter::soGroup};
    return {};
}

bool ResultsTable::option(const char *key) const
{
    return m_options.value(QLatin1String(key)).toBool();
}

ResultsTable::ResultsTable(AbstractExporter &exporter, ResultsManager *results) : m_options(exporter.config().options)
{
    const QList<QSharedPointer<Selection>> selections =
        exporter.sortSelections(sortKeys(m_options.value(QStringLiteral("sorting")).toString()));
    const QList<QSharedPointer<TimeSeriesData>> channels =
        option("stats") && results ? exporter.listOfChannelsToExport() : QList<QSharedPointer<TimeSeriesData>>();

    // Values below the limit of detection: below any reported limit, Longerich's when none is reported.
    // An infinite limit (no sensitivity known) masks nothing.
    const bool mask = option("maskLODs");
    const QString maskText = m_options.value(QStringLiteral("maskLODString")).toString();
    const bool anyLimit = option("longerich") || option("howell") || option("pettke");
    const auto limit = [this, anyLimit](const Result &r) {
        double highest = -std::numeric_limits<double>::infinity();
        const auto consider = [&highest](double lod) {
            if (std::isfinite(lod))
                highest = std::fmax(highest, lod);
        };
        if (option("longerich") || !anyLimit)
            consider(r.LOD_Longerich());
        if (option("howell"))
            consider(r.LOD_Howell());
        if (option("pettke"))
            consider(r.LOD_Pettke());
        return highest;
    };

    QVector<Column> columns;
    if (option("mean")) {
        columns.append({QString(), [mask, maskText, limit](const Result &r) {
                            return mask && r.value() < limit(r) ? QVariant(maskText) : number(r.value());
                        }});
    }
    if (option("sd"))
        columns.append({QStringLiteral(" 2SD"),
                        [](const Result &r) { return number(r.uncertainty(Result::Basic, Result::AbsTwoStdDev)); }});
    if (option("se")) {
        const bool propagated = option("prop2SE");
        const bool inclusive = option("rmInc2SE");
        const bool fallback = option("seFallback");
        if (option("basic2SE") || (!propagated && !inclusive))
            columns.append({QStringLiteral(" 2SE"),
                            [](const Result &r) { return number(r.uncertainty(Result::Basic, Result::AbsTwoSE)); }});
        if (propagated)
            columns.append({QStringLiteral(" 2SE(prop)"), [fallback](const Result &r) {
                                const bool basic = fallback && !r.hasPropagatedUncertainty();
                                return number(
                                    r.uncertainty(basic ? Result::Basic : Result::Propagated, Result::AbsTwoSE));
                            }});
        if (inclusive)
            columns.append({QStringLiteral(" 2SE(incl. RM)"), [](const Result &r) {
                                return number(r.uncertainty(Result::RMinclusive, Result::AbsTwoSE));
                            }});
    }
    if (option("points"))
        columns.append({QStringLiteral(" N"), [](const Result &r) { return QVariant(r.noOfPoints()); }});
    if (option("outliers"))
        columns.append({QStringLiteral(" Outliers"), [](const Result &r) { return QVariant(r.noOfOutliers()); }});
    if (option("longerich"))
        columns.append({QStringLiteral(" LOD (Longerich)"), [](const Result &r) { return number(r.LOD_Longerich()); }});
    if (option("howell"))
        columns.append({QStringLiteral(" LOD (Howell)"), [](const Result &r) { return number(r.LOD_Howell()); }});
    if (option("pettke"))
        columns.append({QStringLiteral(" LOD (Pettke)"), [](const Result &r) { return number(r.LOD_Pettke()); }});

    QVector<QVariant> header{QStringLiteral("Group"), QStringLiteral("Selection")};
    const bool start = option("startTime");
    const bool end = option("endTime");
    const bool duration = option("duration");
    const bool comment = option("comment");
    if (start)
        header << QStringLiteral("Start Time");
    if (end)
        header << QStringLiteral("End Time");
    if (duration)
        header << QStringLiteral("Duration (s)");
    if (comment)
        header << QStringLiteral("Comment");
    for (const QString &title : channelTitles(channels))
        for (const Column &column : qAsConst(columns))
            header << title + column.suffix;
    m_rows.append(header);

    for (const QSharedPointer<Selection> &selection : selections) {
        const QSharedPointer<SelectionGroup> group = selection->group();
        QVector<QVariant> row{group ? group->name() : QString(), selection->name()};
        if (start)
            row << selection->startDateTime().toString(Qt::ISODateWithMs);
        if (end)
            row << selection->endDateTime().toString(Qt::ISODateWithMs);
        if (duration)
            row << number(selection->duration());
        if (comment)
            row << selection->comment();
        for (const QSharedPointer<TimeSeriesData> &channel : channels) {
            const Result result = results->result(selection, channel);
            for (const Column &column : qAsConst(columns))
                row << column.cell(result);
        }
        m_rows.append(row);
    }
}
