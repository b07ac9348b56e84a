/*
 * Moves a selection between groups as an undoable step. The cropped copy is built once, in the
 * constructor; redo() and undo() only exchange it with the original. Shared pointers keep both
 * alive while the command exists, so repeated steps reuse the same objects.
 */
#include "browser/moveselectioncommand.h"

#include "browser/selectioncopy.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

MoveSelectionCommand::MoveSelectionCommand(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> newGroup,
                                           double startCrop, double endCrop, QUndoCommand *parent)
    : QUndoCommand(parent), m_dataManager(Session().data()), m_selection(std::move(selection)),
      m_oldGroup(m_selection->group()), m_newGroup(std::move(newGroup)), m_startCrop(startCrop), m_endCrop(endCrop)
{
    // Reads the members, since the pointer parameters have been moved from.
    m_newSelection = copySelection(m_selection, m_newGroup, m_startCrop, m_endCrop, true);
    m_newSelection->setName(m_selection->name());
    m_newSelection->setComment(m_selection->comment());
}

MoveSelectionCommand::~MoveSelectionCommand() = default;

void MoveSelectionCommand::redo()
{
    // The copy goes in before the original leaves, so a move within one group never empties it.
    m_newGroup->addSelection(m_newSelection);
    if (m_oldGroup)
        m_oldGroup->removeSelection(m_selection);
    emit m_dataManager->selectionGroupChanged(m_newGroup);
    emit m_dataManager->selectionGroupChanged(m_oldGroup);
}

void MoveSelectionCommand::undo()
{
    if (m_oldGroup)
        m_oldGroup->addSelection(m_selection);
    m_newGroup->removeSelection(m_newSelection);
    emit m_dataManager->selectionGroupChanged(m_newGroup);
    emit m_dataManager->selectionGroupChanged(m_oldGroup);
}
