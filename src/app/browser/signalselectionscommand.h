#pragma once

#include "selections/selectiongroup.h"

#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QUndoCommand>

class Selection;

// Adds selections found in the signal to their groups, making the groups that are not there;
// undo takes them away again with the groups it made.
class SignalSelectionsCommand : public QUndoCommand
{
public:
    struct Planned
    {
        QString group;
        SelectionGroup::SelectionGroupType type = SelectionGroup::sgSample;
        QString name;
        double start = 0.0;
        double end = 0.0;
    };

    explicit SignalSelectionsCommand(QList<Planned> planned, QUndoCommand *parent = nullptr);
    ~SignalSelectionsCommand() override;

    void redo() override;
    void undo() override;

private:
    QList<Planned> m_planned;
    QList<QSharedPointer<SelectionGroup>> m_createdGroups;
    QList<QPair<QSharedPointer<SelectionGroup>, QSharedPointer<Selection>>> m_made;
    bool m_madeOnce = false;
};
