/*
 * Undo command that removes a whole group from the session's data and restores it; both directions
 * return early when the group is already in the wanted state.
 */
#include "browser/deleteselectiongroupcommand.h"

#include "browser/selectioncopy.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

DeleteSelectionGroupCommand::DeleteSelectionGroupCommand(QSharedPointer<SelectionGroup> group, QUndoCommand *parent)
    : QUndoCommand(parent), m_group(std::move(group))
{
}

DeleteSelectionGroupCommand::~DeleteSelectionGroupCommand() = default;

void DeleteSelectionGroupCommand::redo()
{
    DataManager *data = Session().data();
    if (!data->selectionGroups().contains(m_group))
        return;
    // Read afresh on each redo and before the removal, so undo restores what the group held at
    // that moment.
    m_selections = m_group->selections();
    data->removeSelectionGroup(m_group);
}

void DeleteSelectionGroupCommand::undo()
{
    DataManager *data = Session().data();
    if (data->selectionGroups().contains(m_group))
        return;
    data->addSelectionGroup(m_group, true);
    addMissingSelections(m_group, m_selections);
}
