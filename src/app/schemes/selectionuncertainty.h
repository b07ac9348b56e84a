#pragma once

#include <QSharedPointer>

class Selection;
class SelectionGroup;
class TimeSeriesData;

// Correlation coefficient of the two channels' values inside the selection, over the points where both are
// finite; 0 with fewer than three such points.
double selectionErrorCorrelation(QSharedPointer<Selection> selection, QSharedPointer<TimeSeriesData> xChannel,
                                 QSharedPointer<TimeSeriesData> yChannel);

// The selection's uncertainty on the channel: 0 internal 1SE, 1 internal 2SE, 2 propagated 1SE, 3 propagated 2SE
// (both stored uncertainties are two standard errors).
double selectionUncertainty(QSharedPointer<Selection> selection, QSharedPointer<TimeSeriesData> channel, int errorType);

// Median of the finite selectionUncertainty values over the group's selections; NaN when none is finite.
double medianSelectionUncertainty(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel,
                                  int errorType);
