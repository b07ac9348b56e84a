#pragma once

#include "exporttable.h"

#include <QList>
#include <QString>

class AbstractExporter;
class ResultsManager;

// Every table an export configuration asks for, built once and written by either format: the results,
// then as asked the group statistics, the U-Pb tables, the reference-material values, the QA/QC results
// and the log; the time series one table per selection.
class ExportBundle
{
public:
    ExportBundle(AbstractExporter &exporter, ResultsManager *results);

    const QList<ExportTable> &tables() const { return m_tables; }
    // One table per selection, each keyed by the selection's label; empty unless "timeseries" is asked.
    const QList<ExportTable> &timeSeries() const { return m_timeSeries; }
    // The time series stacked in one table, each row led by its group and selection.
    ExportTable stackedTimeSeries() const;

private:
    QList<ExportTable> m_tables;
    QList<ExportTable> m_timeSeries;
    QStringList m_groups;
};
