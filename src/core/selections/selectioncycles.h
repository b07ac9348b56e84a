#pragma once

#include "mirelocore.h"

#include <QList>
#include <QSharedPointer>

class Selection;
class SelectionGroup;

// A selection holds its group, and a linked selection and its components hold each other. Selections
// leaving a group are given up through here: their links are cut and their connections to the group
// dropped, or none of them (nor the group) is ever freed.
MIRELO_CORE_EXPORT void cutSelectionCycles(const SelectionGroup *group, QList<QSharedPointer<Selection>> held);
