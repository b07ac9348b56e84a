#pragma once

#include "exporttable.h"

#include <QList>
#include <QSharedPointer>
#include <QStringList>

class ResultsManager;
class SelectionGroup;
class TimeSeriesData;

// The tables of an export beside the per-selection results.
namespace SummaryTables {

// Per group and channel: the mean of the selections' results without outlier rejection, its 2SD and 2SE,
// the number of selections, the median, the extremes.
ExportTable groupStatistics(const QList<QSharedPointer<SelectionGroup>> &groups,
                            const QList<QSharedPointer<TimeSeriesData>> &channels, ResultsManager *results);
// Every value of every reference material the session knows, material by material.
ExportTable referenceValues();
// Each QA/QC module with its status, then its messages.
ExportTable qaqc();
// The notes of this export, then (when `withLog`) the whole application log.
ExportTable log(const QStringList &notes, bool withLog);

} // namespace SummaryTables
