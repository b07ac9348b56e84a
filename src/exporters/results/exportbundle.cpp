/*
 * Gathers the whole export in the constructor. The results table is built first because the rest
 * draws on it: the group statistics use its channels, the U-Pb tables and time series its
 * selections, the log its notes. m_timeSeries and m_groups grow in step, and stackedTimeSeries
 * pairs them by index.
 */
#include "exportbundle.h"

#include "resultstable.h"
#include "selectiondescription.h"
#include "summarytables.h"
#include "timeseriestable.h"
#include "upbtables.h"

#include "log/log.h"
#include "plugins/abstractexporter.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

ExportBundle::ExportBundle(AbstractExporter &exporter, ResultsManager *results)
{
    const QVariantMap options = exporter.config().options;
    const auto option = [&options](const char *key) { return options.value(QLatin1String(key)).toBool(); };
    const SelectionDescription description(*Session().data());

    const ResultsTable table(exporter, results, description);
    m_tables << ExportTable{QStringLiteral("results"), QStringLiteral("Results"), table.rows()};
    if (option("stats") && option("groupstats") && results)
        m_tables << SummaryTables::groupStatistics(exporter.listOfGroupsToExport(), table.channels(), results);
    if (option("stats") && results && UPbTables::available()) {
        const UPbTables upb(table.selections(), results, description, option("prop2SE"));
        m_tables << upb.wetherill() << upb.teraWasserburg();
    }
    if (option("reportRMVals"))
        m_tables << SummaryTables::referenceValues();
    if (option("qaqc"))
        m_tables << SummaryTables::qaqc();
    for (const QString &note : table.notes())
        MiLog().warning(note);
    // Notes bring in the log table even when the log was not asked for, so the export itself
    // explains its gaps; the second argument tells the two cases apart.
    if (option("log") || !table.notes().isEmpty())
        m_tables << SummaryTables::log(table.notes(), option("log"));

    if (option("timeseries")) {
        const QList<QSharedPointer<TimeSeriesData>> channels = exporter.listOfChannelsToExport();
        for (const QSharedPointer<Selection> &selection : table.selections()) {
            ExportTable series = timeSeriesTable(selection, channels);
            series.key = description.label(selection);
            m_timeSeries << series;
            // A selection without a group still adds an empty name, which keeps the indices of
            // both lists aligned.
            m_groups << (selection->group() ? selection->group()->name() : QString());
        }
    }
}

ExportTable ExportBundle::stackedTimeSeries() const
{
    ExportTable stacked{QStringLiteral("timeseries"), QStringLiteral("Time series"), {}};
    for (int i = 0; i < m_timeSeries.size(); ++i) {
        const ExportTable &series = m_timeSeries.at(i);
        for (int r = 0; r < series.rows.size(); ++r) {
            // Row 0 of a series is its header, and only the first is kept: two series of three
            // rows each give 1 + 2 + 2 = 5 rows.
            if (r == 0 && !stacked.rows.isEmpty())
                continue;
            const QVector<QVariant> lead = r == 0
                                               ? QVector<QVariant>{QStringLiteral("Group"), QStringLiteral("Selection")}
                                               : QVector<QVariant>{m_groups.at(i), series.key};
            stacked.rows << lead + series.rows.at(r);
        }
    }
    return stacked;
}
