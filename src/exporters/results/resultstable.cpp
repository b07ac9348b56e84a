/*
 * Builds the results table: a header, one row per selection, and summary lines after a group's
 * last row. The constructor fixes the selections and channels, then turns the options into Column
 * entries whose cell functions compute one value each. Every channel keeps the columns that apply
 * to it, and m_kinds records their kinds in the same order, so that appendGroupLines can put its
 * values under the right titles. While the rows are filled, the cells count missing propagated
 * uncertainties, and explainMissingPropagation turns the counts into notes at the end.
 */
#include "resultstable.h"
#include "helpers/notanumber.h"

#include "referencevalue.h"
#include "selectiondescription.h"

#include "channels/timeseriesdata.h"
#include "channels/timeseriesstats.h"
#include "log/log.h"
#include "log/logentry.h"
#include "records/laserlogsample.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"

#include <QHash>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Tells what a column holds without reading its title. The limit columns are filtered by it, and
// the group lines choose their statistic by it; m_kinds stores it as int, and appendGroupLines
// casts it back.
enum class Kind { Mean, Median, SD, SE, SEProp, SEIncl, Points, Outliers, Longerich, Howell, Pettke };

using Cell =
    std::function<QVariant(const Result &, const QSharedPointer<Selection> &, const QSharedPointer<TimeSeriesData> &)>;

// One statistic, repeated for each channel it applies to. The cell function receives the selection
// and channel besides the result, because the median is computed from those two and the propagated
// 2SE counts its gaps by channel name.
struct Column
{
    QString suffix;
    Kind kind;
    Cell cell;
};

// Channel names as column titles; a name that several kinds share carries its kind.
QStringList channelTitles(const QList<QSharedPointer<TimeSeriesData>> &channels)
{
    QStringList titles;
    for (const QSharedPointer<TimeSeriesData> &channel : channels) {
        int sameName = 0;
        // The channel also counts itself, so a name is shared only from a count of 2.
        for (const QSharedPointer<TimeSeriesData> &other : channels)
            sameName += other->name() == channel->name() ? 1 : 0;
        titles << (sameName > 1
                       ? QStringLiteral("%1 (%2)").arg(channel->name(), TimeSeriesData::typeAsString(channel->type()))
                       : channel->name());
    }
    return titles;
}

// Fixed decimals, so 12.5 becomes 12.500. Positions that differ only beyond the last decimal give
// the same text, which selectionCells relies on when it compares start and end.
QString number(double value, int decimals = 3)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

// The leading key stands last in the list: "by group then time" gives time, then group. An unknown
// or empty sorting gives no keys.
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

// Stands in a 2SE(prop) cell that has no propagated value when the fallback to the basic 2SE is
// off.
QString ResultsTable::notPropagatedText()
{
    return QStringLiteral("not propagated");
}

// A key missing from the options reads as false, because an invalid QVariant converts to false.
bool ResultsTable::option(const char *key) const
{
    return m_options.value(QLatin1String(key)).toBool();
}

// Gives the leading cells of a row. Their number and order must follow the header that the
// constructor builds from the same options; a cell more or less here would shift every channel
// value under a wrong title.
QVector<QVariant> ResultsTable::selectionCells(const QSharedPointer<Selection> &selection,
                                               const SelectionDescription &description) const
{
    const QSharedPointer<SelectionGroup> group = selection->group();
    QVector<QVariant> row{group ? group->name() : QString(), description.label(selection)};
    if (option("startTime"))
        row << selection->startDateTime().toString(Qt::ISODateWithMs);
    if (option("endTime"))
        row << selection->endDateTime().toString(Qt::ISODateWithMs);
    if (option("duration"))
        row << selection->duration();
    if (option("comment"))
        row << selection->comment();

    // The spots are looked up once for both the size and the position cells, and only if one of
    // these is asked for.
    const QList<QSharedPointer<LaserLogSample>> spots = option("spotsize") || option("spotxy") || option("spotz")
                                                            ? description.spots(selection)
                                                            : QList<QSharedPointer<LaserLogSample>>();
    if (option("spotsize")) {
        QStringList sizes;
        for (const QSharedPointer<LaserLogSample> &spot : spots) {
            const double w = spot->spotWidth(), h = spot->spotHeight();
            // Equal sides, or no height, give one number: 30 by 30 becomes "30", while 50 by 20
            // becomes "50 x 20". A size is listed once however many spots have it, and a spot
            // without a positive width is left out.
            const QString size = h > 0.0 && h != w ? QStringLiteral("%1 x %2").arg(w).arg(h) : QString::number(w);
            if (w > 0.0 && !sizes.contains(size))
                sizes << size;
        }
        // A single plain size is stored as a number, so a spreadsheet can calculate with it. Sizes
        // of 30 and 50 become the text "30; 50", and no size at all gives an empty text.
        if (sizes.size() == 1 && !sizes.first().contains(QLatin1Char('x')))
            row << sizes.first().toDouble();
        else
            row << sizes.join(QStringLiteral("; "));
    }
    const bool xy = option("spotxy"), z = option("spotz");
    if (xy || z) {
        const QSharedPointer<LaserLogSample> first = spots.isEmpty() ? nullptr : spots.first();
        const QSharedPointer<LaserLogSample> last = spots.isEmpty() ? nullptr : spots.last();
        if (option("spotxyz_cols")) {
            // Without spots the cells are still added, but empty, so the row keeps its width. The
            // start comes from the first spot and the end from the last; spots between them do not
            // show in this form.
            const auto at = [&row](bool present, double value) { row << (present ? QVariant(value) : QVariant()); };
            if (xy) {
                at(!first.isNull(), first ? first->startX() : 0.0);
                at(!first.isNull(), first ? first->startY() : 0.0);
            }
            if (z)
                at(!first.isNull(), first ? first->startZ() : 0.0);
            if (xy) {
                at(!last.isNull(), last ? last->endX() : 0.0);
                at(!last.isNull(), last ? last->endY() : 0.0);
            }
            if (z)
                at(!last.isNull(), last ? last->endZ() : 0.0);
        } else {
            QStringList positions;
            for (const QSharedPointer<LaserLogSample> &spot : spots) {
                QStringList start, end;
                if (xy) {
                    start << number(spot->startX()) << number(spot->startY());
                    end << number(spot->endX()) << number(spot->endY());
                }
                if (z) {
                    start << number(spot->startZ());
                    end << number(spot->endZ());
                }
                positions << QStringLiteral("(%1)").arg(start.join(QStringLiteral(", ")));
                // The rounded texts are compared, so a spot that stays in place is written once,
                // as "(1.000, 2.000)", and one that moves as "(1.000, 2.000) to (1.000, 5.000)".
                if (end != start)
                    positions.last() += QStringLiteral(" to (%1)").arg(end.join(QStringLiteral(", ")));
            }
            row << positions.join(QStringLiteral("; "));
        }
    }
    return row;
}

ResultsTable::ResultsTable(AbstractExporter &exporter, ResultsManager *results, const SelectionDescription &description)
    : m_options(exporter.config().options)
{
    const bool excludeComponents = option("excludeCompSels");
    // The order returned here becomes the order of the rows, and it also decides where the group
    // lines fall.
    for (const QSharedPointer<Selection> &selection :
         exporter.sortSelections(sortKeys(m_options.value(QStringLiteral("sorting")).toString()))) {
        if (selection && !(excludeComponents && selection->hasLinks()))
            m_selections << selection;
    }
    // Without results the channel list stays empty, and that is what keeps the loops below and in
    // appendGroupLines from using a null results pointer. The table then holds the selection cells
    // only.
    m_channels =
        option("stats") && results ? exporter.listOfChannelsToExport() : QList<QSharedPointer<TimeSeriesData>>();

    // Values below the limit of detection: below any reported limit, Longerich's when none is reported.
    // An infinite limit (no sensitivity known) masks nothing.
    const bool mask = option("maskLODs");
    const QString maskText = m_options.value(QStringLiteral("maskLODString")).toString();
    const bool anyLimit = option("longerich") || option("howell") || option("pettke");
    // The highest finite limit counts: with limits of 0.2 and 0.5, a value of 0.3 is masked. If
    // none is finite, the limit stays at minus infinity, and no value is below that.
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

    // Counts, by channel name, the cells without a propagated 2SE. The cell function holds a
    // reference to it, so the columns must not be kept beyond this constructor.
    QHash<QString, int> notPropagated;
    QVector<Column> columns;
    if (option("mean")) {
        columns.append({QString(), Kind::Mean,
                        [mask, maskText, limit](const Result &r, const QSharedPointer<Selection> &,
                                                const QSharedPointer<TimeSeriesData> &) {
                            // A NaN value compares false with the limit, so it is written as NaN
                            // and not as the mask text.
                            return mask && r.value() < limit(r) ? QVariant(maskText) : QVariant(r.value());
                        }});
    }
    if (option("median")) {
        columns.append({QStringLiteral(" Median"), Kind::Median,
                        [](const Result &, const QSharedPointer<Selection> &s,
                           const QSharedPointer<TimeSeriesData> &t) -> QVariant {
                            // The median is computed from the channel's data over the selection,
                            // not read from the result. A std::exception thrown there makes this
                            // one cell NaN, and the export goes on.
                            try {
                                return t->stats(s, TimeSeriesData::smMedianMAD3SDOutlierRejection).value;
                            } catch (const std::exception &) {
                                return kNaN;
                            }
                        }});
    }
    if (option("sd"))
        columns.append({QStringLiteral(" 2SD"), Kind::SD,
                        [](const Result &r, const QSharedPointer<Selection> &, const QSharedPointer<TimeSeriesData> &) {
                            return QVariant(r.uncertainty(Result::Basic, Result::AbsTwoStdDev));
                        }});
    if (option("se")) {
        const bool propagated = option("prop2SE");
        const bool inclusive = option("rmInc2SE");
        const bool fallback = option("seFallback");
        // The basic 2SE also appears when neither of the other two is chosen, so asking for the
        // standard error gives at least one column.
        if (option("basic2SE") || (!propagated && !inclusive))
            columns.append(
                {QStringLiteral(" 2SE"), Kind::SE,
                 [](const Result &r, const QSharedPointer<Selection> &, const QSharedPointer<TimeSeriesData> &) {
                     return QVariant(r.uncertainty(Result::Basic, Result::AbsTwoSE));
                 }});
        if (propagated)
            columns.append({QStringLiteral(" 2SE(prop)"), Kind::SEProp,
                            [fallback, &notPropagated](const Result &r, const QSharedPointer<Selection> &,
                                                       const QSharedPointer<TimeSeriesData> &t) {
                                const double value = r.uncertainty(Result::Propagated, Result::AbsTwoSE);
                                // A finite number is not enough: the result must also report that
                                // it has a propagated uncertainty, or the cell counts as missing.
                                if (std::isfinite(value) && r.hasPropagatedUncertainty())
                                    return QVariant(value);
                                // Counted before the fallback is considered, so the notes also
                                // cover cells that show the basic 2SE in its place.
                                ++notPropagated[t->name()];
                                if (fallback)
                                    return QVariant(r.uncertainty(Result::Basic, Result::AbsTwoSE));
                                return QVariant(notPropagatedText());
                            }});
        if (inclusive)
            columns.append(
                {QStringLiteral(" 2SE(incl. RM)"), Kind::SEIncl,
                 [](const Result &r, const QSharedPointer<Selection> &, const QSharedPointer<TimeSeriesData> &) {
                     return QVariant(r.uncertainty(Result::RMinclusive, Result::AbsTwoSE));
                 }});
    }
    const auto simple = [&columns](const QString &suffix, Kind kind, std::function<QVariant(const Result &)> f) {
        // The function is captured by value because the stored cell runs long after this helper
        // has returned.
        columns.append({suffix, kind,
                        [f](const Result &r, const QSharedPointer<Selection> &,
                            const QSharedPointer<TimeSeriesData> &) { return f(r); }});
    };
    if (option("points"))
        simple(QStringLiteral(" N"), Kind::Points, [](const Result &r) { return QVariant(r.noOfPoints()); });
    if (option("outliers"))
        simple(QStringLiteral(" Outliers"), Kind::Outliers, [](const Result &r) { return QVariant(r.noOfOutliers()); });
    if (option("longerich"))
        simple(QStringLiteral(" LOD (Longerich)"), Kind::Longerich,
               [](const Result &r) { return QVariant(r.LOD_Longerich()); });
    if (option("howell"))
        simple(QStringLiteral(" LOD (Howell)"), Kind::Howell, [](const Result &r) { return QVariant(r.LOD_Howell()); });
    if (option("pettke"))
        simple(QStringLiteral(" LOD (Pettke)"), Kind::Pettke, [](const Result &r) { return QVariant(r.LOD_Pettke()); });

    QVector<QVariant> header{QStringLiteral("Group"), QStringLiteral("Selection")};
    if (option("startTime"))
        header << QStringLiteral("Start Time");
    if (option("endTime"))
        header << QStringLiteral("End Time");
    if (option("duration"))
        header << QStringLiteral("Duration (s)");
    if (option("comment"))
        header << QStringLiteral("Comment");
    if (option("spotsize"))
        header << QStringLiteral("Spot Size");
    if (option("spotxy") || option("spotz")) {
        if (option("spotxyz_cols")) {
            for (const char *end : {"Start", "End"}) {
                if (option("spotxy"))
                    header << QStringLiteral("%1 X").arg(QLatin1String(end))
                           << QStringLiteral("%1 Y").arg(QLatin1String(end));
                if (option("spotz"))
                    header << QStringLiteral("%1 Z").arg(QLatin1String(end));
            }
        } else {
            header << (option("spotxy") && option("spotz") ? QStringLiteral("Spot x,y,z")
                       : option("spotxy")                  ? QStringLiteral("Spot x,y")
                                                           : QStringLiteral("Spot z"));
        }
    }
    // Taken before any channel title is added, this is the index of the first channel column,
    // where appendGroupLines starts counting.
    const int selectionColumns = header.size();
    // Limits of detection belong to concentration channels only.
    QVector<QVector<Column>> channelColumns;
    for (const QSharedPointer<TimeSeriesData> &channel : qAsConst(m_channels)) {
        const bool limits = ResultsManager::hasLimitsOfDetection(channel->name());
        QVector<Column> own;
        QVector<int> kinds;
        for (const Column &column : qAsConst(columns)) {
            // A column dropped here is missing from both lists, which keeps header, rows and group
            // lines equally wide. With mean, 2SD and Longerich's limit asked for, a concentration
            // channel has three columns and another channel two.
            if (!limits &&
                (column.kind == Kind::Longerich || column.kind == Kind::Howell || column.kind == Kind::Pettke))
                continue;
            own << column;
            kinds << int(column.kind);
        }
        channelColumns << own;
        m_kinds << kinds;
    }
    const QStringList titles = channelTitles(m_channels);
    // Titles run channel by channel, then column by column; the row loop below must use the same
    // nesting.
    for (int c = 0; c < titles.size(); ++c)
        for (const Column &column : qAsConst(channelColumns.at(c)))
            header << titles.at(c) + column.suffix;
    m_rows.append(header);

    const bool groupLines = option("groupstats") || option("rmvalues");
    for (int i = 0; i < m_selections.size(); ++i) {
        const QSharedPointer<Selection> &selection = m_selections.at(i);
        QVector<QVariant> row = selectionCells(selection, description);
        for (int c = 0; c < m_channels.size(); ++c) {
            const QSharedPointer<TimeSeriesData> &channel = m_channels.at(c);
            const Result result = results->result(selection, channel);
            for (const Column &column : qAsConst(channelColumns.at(c)))
                row << column.cell(result, selection, channel);
        }
        m_rows.append(row);

        // After the group's last row in this order, its summary lines.
        const QSharedPointer<SelectionGroup> group = selection->group();
        // Looks ahead for another selection of the same group. With rows in the group order A, B,
        // A, the lines for B follow the second row and those for A the third, so each group is
        // summed up once even when groups are mixed.
        bool last = true;
        for (int j = i + 1; last && j < m_selections.size(); ++j)
            last = m_selections.at(j)->group() != group;
        // A selection without a group gets no summary lines.
        if (groupLines && group && last)
            appendGroupLines(group, results, selectionColumns);
    }
    // The counts are complete only once every row is filled. The total passed is the number of
    // selections, since the rows by now may include group lines.
    explainMissingPropagation(notPropagated, m_selections.size());
}

// Adds up to two lines, each as wide as the header. Cells that get no value stay empty variants,
// which keeps the columns in place. The header row must already exist, because the width is taken
// from it.
void ResultsTable::appendGroupLines(const QSharedPointer<SelectionGroup> &group, ResultsManager *results,
                                    int selectionColumns)
{
    const int width = m_rows.first().size();
    if (option("groupstats")) {
        QVector<QVariant> line(width);
        line[0] = group->name();
        line[1] = QStringLiteral("Group mean");
        int at = selectionColumns;
        for (int c = 0; c < m_channels.size(); ++c) {
            const QSharedPointer<TimeSeriesData> &channel = m_channels.at(c);
            // One call gives one kind of uncertainty, so the group is evaluated twice; the mean,
            // the median and the count are taken from the first result.
            const GroupStatsStruct sd = results->groupStats(group, channel, ResultsManager::None, ResultsManager::Mean,
                                                            ResultsManager::TwoSDabsolute, false);
            const GroupStatsStruct se = results->groupStats(group, channel, ResultsManager::None, ResultsManager::Mean,
                                                            ResultsManager::TwoSEabsolute, false);
            for (const int kind : qAsConst(m_kinds.at(c))) {
                switch (Kind(kind)) {
                case Kind::Mean:
                    line[at] = sd.average;
                    break;
                case Kind::Median:
                    line[at] = sd.median;
                    break;
                case Kind::SD:
                    line[at] = sd.uncertainty;
                    break;
                // The basic and the propagated column both show the group's own two standard
                // errors.
                case Kind::SE:
                case Kind::SEProp:
                    line[at] = se.uncertainty;
                    break;
                case Kind::Points:
                    line[at] = sd.numSelections;
                    break;
                // Outliers, the 2SE with the reference material included and the limits of
                // detection have no group figure here, so their cells stay empty.
                default:
                    break;
                }
                // Moves on for the kinds left empty too; otherwise the values after them would
                // slide to the left.
                ++at;
            }
        }
        m_rows.append(line);
    }
    // Needs a group of the reference-material type whose name is a known material's. The group
    // mean has been appended by now, so the early returns below leave out only the accepted
    // values.
    if (option("rmvalues") && group->type() == SelectionGroup::sgReferenceMaterial) {
        ReferenceMaterialManager *materials = Session().RMs();
        if (!materials || !materials->referenceMaterialNames().contains(group->name()))
            return;
        ReferenceMaterial *material = materials->referenceMaterial(group->name());
        if (!material)
            return;
        QVector<QVariant> line(width);
        line[0] = group->name();
        line[1] = QStringLiteral("Accepted values (%1)").arg(material->name());
        int at = selectionColumns;
        for (int c = 0; c < m_channels.size(); ++c) {
            const ReferenceValue accepted = ReferenceValue::of(*material, *m_channels.at(c));
            for (const int kind : qAsConst(m_kinds.at(c))) {
                // The accepted value goes under both mean and median, and its uncertainty under
                // 2SD alone. A channel without an accepted value leaves its cells empty.
                if (accepted.found && (Kind(kind) == Kind::Mean || Kind(kind) == Kind::Median))
                    line[at] = accepted.value;
                else if (accepted.found && Kind(kind) == Kind::SD)
                    line[at] = accepted.uncertainty;
                ++at;
            }
        }
        m_rows.append(line);
    }
}

// Writes one note per channel name that had gaps, giving the count and the likely reason.
// ExportBundle logs these notes and puts them in the log table.
void ResultsTable::explainMissingPropagation(const QHash<QString, int> &missing, int rows)
{
    if (missing.isEmpty())
        return;
    // The last report of the error propagation, if it failed.
    QString failure;
    // Searched from the newest entry back, so the latest failure is the one quoted. The index is
    // unsigned: with three entries i runs 3, 2, 1 and reads 2, 1, 0, never stepping below zero.
    for (unsigned long i = MiLog().messageCount(); i > 0 && failure.isEmpty(); --i) {
        const QString text = MiLog().entryAt(i - 1)->message();
        if (text.startsWith(QLatin1String("Propagate errors failed")))
            failure = text;
    }
    QStringList names = missing.keys();
    // Hash keys come in no fixed order; sorting gives the notes a stable one.
    names.sort();
    for (const QString &name : qAsConst(names)) {
        // The counts carry only a name, so the channel is looked up again for its property; a null
        // result is handled below.
        const QSharedPointer<TimeSeriesData> channel = [&] {
            for (const QSharedPointer<TimeSeriesData> &c : qAsConst(m_channels))
                if (c->name() == name)
                    return c;
            return QSharedPointer<TimeSeriesData>();
        }();
        // This property separates the two reasons: when it is set the gap is put down to the
        // selections, otherwise to the channel as a whole.
        const bool associated = channel && !channel->property("Excess error associated channel").toString().isEmpty();
        QString reason = associated ? QStringLiteral("the excess uncertainty was propagated to the channel, but not "
                                                     "to these selections (no finite 2SE to scale)")
                                    : QStringLiteral("no excess uncertainty was propagated to this channel: only the "
                                                     "U-Pb reduction propagates it, and only with at least 8 "
                                                     "selections of its primary reference material");
        // A logged failure is quoted only where nothing reached the channel, since it would not
        // explain gaps in single selections.
        if (!associated && !failure.isEmpty())
            reason += QStringLiteral(" (last report: %1)").arg(failure);
        // The fourth placeholder is empty unless the fallback is on, so the sentence reads on
        // either way: "for 3 of 40 selections: ..." or "for 3 of 40 selections, which report the
        // basic 2SE instead: ...".
        m_notes << QStringLiteral("2SE(prop) of %1 could not be computed for %2 of %3 selections%4: %5.")
                       .arg(name)
                       .arg(missing.value(name))
                       .arg(rows)
                       .arg(option("seFallback") ? QStringLiteral(", which report the basic 2SE instead") : QString())
                       .arg(reason);
    }
}
