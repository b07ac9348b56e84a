#pragma once

#include <QList>
#include <QSharedPointer>

class Selection;
class SelectionGroup;

// A new, unlinked selection of group with the source's properties and times, its start moved by
// startCrop and its end by -endCrop. keepUuid false gives the copy the fresh UUID it was made with.
QSharedPointer<Selection> copySelection(const QSharedPointer<Selection> &source,
                                        const QSharedPointer<SelectionGroup> &group, double startCrop, double endCrop,
                                        bool keepUuid);

// Puts back into group those of selections that it does not hold now.
void addMissingSelections(const QSharedPointer<SelectionGroup> &group,
                          const QList<QSharedPointer<Selection>> &selections);
