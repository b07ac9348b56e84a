/*
 * Carries out and reverts the adding of one selection by calling the group, with the same
 * selection object each time.
 */
#include "browser/addselectioncommand.h"

#include "selections/selection.h"
#include "selections/selectiongroup.h"

AddSelectionCommand::AddSelectionCommand(QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection,
                                         QUndoCommand *parent)
    : QUndoCommand(parent), m_selection(std::move(selection)), m_group(std::move(group))
{
    // The arguments have been moved from, so the members are read; neither pointer may be null.
    setText(QStringLiteral("Add selection %1 to group %2").arg(m_selection->name(), m_group->name()));
}

AddSelectionCommand::~AddSelectionCommand() = default;

void AddSelectionCommand::redo()
{
    m_group->addSelection(m_selection);
}

void AddSelectionCommand::undo()
{
    m_group->removeSelection(m_selection);
}
