/*
 * An undo command that holds one selection with its old and new span; undo and redo both go
 * through apply and differ only in the pair they pass. The shared pointer keeps the selection
 * alive as long as the command.
 */
#include "browser/selectionspancommand.h"

#include "selections/selection.h"

SelectionSpanCommand::SelectionSpanCommand(QSharedPointer<Selection> selection, double oldStart, double oldEnd,
                                           double newStart, double newEnd, QUndoCommand *parent)
    : QUndoCommand(parent), m_selection(std::move(selection)), m_oldStart(oldStart), m_oldEnd(oldEnd),
      m_newStart(newStart), m_newEnd(newEnd)
{
    setText(QObject::tr("Move selection %1").arg(m_selection->name()));
}

void SelectionSpanCommand::apply(double start, double end)
{
    // The order keeps start before end at every step.
    if (start < m_selection->endTimestamp()) {
        m_selection->setStartTimestamp(start);
        m_selection->setEndTimestamp(end);
    } else {
        // From 10 to 20 towards 30 to 40, the new start 30 is not below the present end 20, so the
        // end goes first: 10 to 40, then 30 to 40.
        m_selection->setEndTimestamp(end);
        m_selection->setStartTimestamp(start);
    }
}

void SelectionSpanCommand::undo()
{
    apply(m_oldStart, m_oldEnd);
}

void SelectionSpanCommand::redo()
{
    apply(m_newStart, m_newEnd);
}
