#pragma once

#include <QSharedPointer>
#include <QUndoCommand>

class DataManager;
class Selection;
class SelectionGroup;

// Adds a copy of a selection, with a UUID of its own, to a group; the source stays where it is.
class CopySelectionCommand : public QUndoCommand
{
public:
    CopySelectionCommand(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> newGroup, double startCrop,
                         double endCrop, QUndoCommand *parent);
    ~CopySelectionCommand() override;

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
