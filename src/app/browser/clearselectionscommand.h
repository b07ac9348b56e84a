#pragma once

#include <QList>
#include <QSharedPointer>
#include <QUndoCommand>

class Selection;
class SelectionGroup;

// Empties a group; undo puts the same selection objects back, their links untouched.
class ClearSelectionsCommand : public QUndoCommand
{
public:
    ClearSelectionsCommand(QSharedPointer<SelectionGroup> group, QUndoCommand *parent);
    ~ClearSelectionsCommand() override;

    void undo() override;
    void redo() override;

private:
    QSharedPointer<SelectionGroup> m_group;
    QList<QSharedPointer<Selection>> m_selections;
};
