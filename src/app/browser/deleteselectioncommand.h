#pragma once

#include <QList>
#include <QSharedPointer>
#include <QUndoCommand>

class Selection;
class SelectionGroup;

// Takes a selection out of its group and out of its link chain; undo puts both back.
class DeleteSelectionCommand : public QUndoCommand
{
public:
    DeleteSelectionCommand(QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection,
                           QUndoCommand *parent);
    ~DeleteSelectionCommand() override;

    void undo() override;
    void redo() override;

    // Every selection that a delete took out and no undo has put back yet.
    static const QList<QSharedPointer<Selection>> &deletedSelections();

private:
    QSharedPointer<SelectionGroup> m_group;
    QSharedPointer<Selection> m_selection;
    QList<QSharedPointer<Selection>> m_linkedSelections;
};
