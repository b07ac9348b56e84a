#pragma once

#include <QSharedPointer>
#include <QUndoCommand>

class DataManager;
class Selection;
class SelectionGroup;

// Replaces a selection by a copy in another group (or its own); the copy keeps the source's UUID,
// cropped by startCrop at the start and endCrop at the end.
class MoveSelectionCommand : public QUndoCommand
{
public:
    MoveSelectionCommand(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> newGroup, double startCrop,
                         double endCrop, QUndoCommand *parent);
    ~MoveSelectionCommand() override;

    void undo() override;
    void redo() override;

    QSharedPointer<Selection> newSelection() const { return m_newSelection; }

private:
    DataManager *m_dataManager;
    QSharedPointer<Selection> m_selection;
    QSharedPointer<Selection> m_newSelection;
    QSharedPointer<SelectionGroup> m_oldGroup;
    QSharedPointer<SelectionGroup> m_newGroup;
    double m_startCrop;
    double m_endCrop;
};
