/*
 * Takes its snapshot of the group in redo(), right before emptying it, so undo() needs a redo()
 * first; a repeated redo() takes the snapshot afresh.
 */
#include "browser/clearselectionscommand.h"

#include "browser/selectioncopy.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"

ClearSelectionsCommand::ClearSelectionsCommand(QSharedPointer<SelectionGroup> group, QUndoCommand *parent)
    : QUndoCommand(parent), m_group(std::move(group))
{
}

ClearSelectionsCommand::~ClearSelectionsCommand() = default;

void ClearSelectionsCommand::redo()
{
    m_selections = m_group->selections();
    m_group->clearSelections();
}

void ClearSelectionsCommand::undo()
{
    addMissingSelections(m_group, m_selections);
}
