#pragma once

#include "mirelocore.h"
#include "results/groupstatsstruct.h"
#include "results/resultsmanager.h"

#include <vector>

// The arithmetic of the group statistics, on plain per-selection figures.
namespace GroupStatistics {

// One selection's result: value, two-standard-error figure, finite points and propagated uncertainty.
struct Row
{
    double value;
    double twoSE;
    double finitePoints;
    double propagated;
};

struct Outcome
{
    GroupStatsStruct stats;
    // False for the records that are not kept (no usable selection, no finite value).
    bool cacheable = false;
};

MIRELO_CORE_EXPORT Outcome compute(const std::vector<Row> &rows, ResultsManager::OutlierRejectionType rejection,
                                   ResultsManager::AverageType average, ResultsManager::UncertaintyType form,
                                   bool usePropagated);

// Average and uncertainty as texts rounded to each other; A is the absolute figure behind the uncertainty.
MIRELO_CORE_EXPORT void formatTexts(GroupStatsStruct &stats, double absoluteFigure);

} // namespace GroupStatistics
