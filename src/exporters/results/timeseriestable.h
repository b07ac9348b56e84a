#pragma once

#include "exporttable.h"

#include <QList>
#include <QSharedPointer>

class Selection;
class TimeSeriesData;

// The points of the channels within one selection: its time in seconds from the selection's start, the
// time of day, then one column per channel. Channels on another time base are interpolated onto the
// first channel's times.
ExportTable timeSeriesTable(const QSharedPointer<Selection> &selection,
                            const QList<QSharedPointer<TimeSeriesData>> &channels);
