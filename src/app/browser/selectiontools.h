#pragma once

#include <QSharedPointer>

class QComboBox;
class QLineEdit;
class QWidget;
class Selection;
class SelectionGroup;

// The data tree's selection tools. Each works on the given selection, or, when it is null, on every
// selection of the given group; windows they open are children of the view.

// Shifts the selections by a number of seconds asked for in a dialog; not undoable.
void nudgeSelections(QWidget *view, QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> group);
// Moves each selection onto the best match of a box of its length with the total beam, and its
// laser-log sample with it; not undoable.
void syncSamples(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> group);
// After a question: deletes the selection, or without one the whole group, as an undo command.
void deleteSelections(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> group);
// Moves or copies the selections to a group chosen in a dialog, as one undo entry.
void moveOrCopySelections(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> group, QWidget *view,
                          bool move);
// Makes the group the trace-elements scheme's primary reference material.
void useAsTraceElementsPrimary(QSharedPointer<SelectionGroup> group);
// Sets channel, value and units of the internal standard on the selections from a dialog.
void setInternalStandard(QWidget *view, QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection);
// For a reference-material group: the material's value of the chosen channel's element in the chosen units.
void fillInternalStandardValue(QSharedPointer<SelectionGroup> group, QComboBox *channels, QComboBox *units,
                               QLineEdit *value);
