/*
 * Declares an undo command whose constructor leaves the group unchanged; pushing it on a
 * QUndoStack calls redo, which does the adding.
 */
#pragma once

#include <QSharedPointer>
#include <QUndoCommand>

class Selection;
class SelectionGroup;

// Adds a selection to a group.
class AddSelectionCommand : public QUndoCommand
{
public:
    AddSelectionCommand(QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection,
                        QUndoCommand *parent);
    ~AddSelectionCommand() override;

    void undo() override;
    void redo() override;

private:
    // Shared ownership keeps the selection alive while it is undone.
    QSharedPointer<Selection> m_selection;
    QSharedPointer<SelectionGroup> m_group;
};
