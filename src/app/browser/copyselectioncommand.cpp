/*
 * Makes the copy once, in the constructor, and afterwards only adds it to the target group or
 * removes it, so repeated undo and redo handle the same object. Each step then has the data
 * manager announce the target group.
 */
#include "browser/copyselectioncommand.h"

#include "browser/selectioncopy.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

// The selection must not be null. Its group is read from m_selection, which is declared before
// m_oldGroup and so already holds the moved pointer.
CopySelectionCommand::CopySelectionCommand(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> newGroup,
                                           double startCrop, double endCrop, QUndoCommand *parent)
    : QUndoCommand(parent), m_dataManager(Session().data()), m_selection(std::move(selection)),
      m_oldGroup(m_selection->group()), m_newGroup(std::move(newGroup)), m_startCrop(startCrop), m_endCrop(endCrop)
{
    // A copy is a selection of its own: it keeps the UUID it was made with.
    m_newSelection = copySelection(m_selection, m_newGroup, m_startCrop, m_endCrop, false);
}

CopySelectionCommand::~CopySelectionCommand() = default;

void CopySelectionCommand::redo()
{
    m_newGroup->addSelection(m_newSelection);
    emit m_dataManager->selectionGroupChanged(m_newGroup);
}

void CopySelectionCommand::undo()
{
    m_newGroup->removeSelection(m_newSelection);
    emit m_dataManager->selectionGroupChanged(m_newGroup);
}
