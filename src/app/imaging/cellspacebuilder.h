#pragma once

#include "cellspace.h"
#include "mireloimaging.h"

#include <QSharedPointer>

class SelectionGroup;
class TimeSeriesData;

// Works out a new cell space from the session's laser logs and index time, or the selection grid
// of maps made from selections. Builds into a copy of the current space and returns it: a build
// that throws leaves nothing half-changed.
class CellSpaceBuilder
{
public:
    // The laser's cell space over the group's selections.
    static CellSpace cellSpace(const CellSpace &current, const QSharedPointer<SelectionGroup> &group);
    // One row (or, transposed, column) per selection, the reference channel's points along it.
    static CellSpace selectionGrid(const CellSpace &current, const QSharedPointer<SelectionGroup> &group,
                                   const QSharedPointer<TimeSeriesData> &reference,
                                   MireloImaging::SelectionMapType mapType, bool transpose);
};
