#pragma once

#include <QList>
#include <QSharedPointer>
#include <QUndoCommand>

class Selection;
class SelectionGroup;

// Takes a group out of the session's data manager; undo puts it back with the selections it had.
class DeleteSelectionGroupCommand : public QUndoCommand
{
public:
    DeleteSelectionGroupCommand(QSharedPointer<SelectionGroup> group, QUndoCommand *parent);
    ~DeleteSelectionGroupCommand() override;

    void undo() override;
    void redo() override;

private:
    QSharedPointer<SelectionGroup> m_group;
    // The data manager empties a group that leaves it.
    QList<QSharedPointer<Selection>> m_selections;
};
