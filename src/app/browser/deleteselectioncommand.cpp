/*
 * Undo command that moves one selection out of its group and back. redo and undo mirror each
 * other: each returns early if the group is already in the wanted state, then changes the group,
 * one sibling's link and a function-static list that deletedSelections exposes.
 */
#include "browser/deleteselectioncommand.h"

#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

namespace {
QList<QSharedPointer<Selection>> &deletedList()
{
    static QList<QSharedPointer<Selection>> list;
    return list;
}
} // namespace

// The links are read through m_selection because the parameter has been moved from by then; the
// selection must not be null. Taken here, before redo unlinks anything, the list still names the
// siblings that undo needs.
DeleteSelectionCommand::DeleteSelectionCommand(QSharedPointer<SelectionGroup> group,
                                               QSharedPointer<Selection> selection, QUndoCommand *parent)
    : QUndoCommand(parent), m_group(std::move(group)), m_selection(std::move(selection)),
      m_linkedSelections(m_selection->linkedSelections())
{
}

DeleteSelectionCommand::~DeleteSelectionCommand() = default;

const QList<QSharedPointer<Selection>> &DeleteSelectionCommand::deletedSelections()
{
    return deletedList();
}

void DeleteSelectionCommand::redo()
{
    DataManager *data = Session().data();
    if (!data->selectionGroups().contains(m_group))
        data->addSelectionGroup(m_group, true);
    if (!m_group->selections().contains(m_selection))
        return;
    m_group->removeSelection(m_selection);
    for (const QSharedPointer<Selection> &sibling : qAsConst(m_linkedSelections)) {
        if (sibling != m_selection) {
            sibling->unlink(m_selection);
            break;
        }
    }
    deletedList().append(m_selection);
}

void DeleteSelectionCommand::undo()
{
    if (m_group->selections().contains(m_selection))
        return;
    m_group->addSelection(m_selection);
    for (const QSharedPointer<Selection> &sibling : qAsConst(m_linkedSelections)) {
        if (sibling != m_selection) {
            sibling->link(m_selection);
            break;
        }
    }
    deletedList().removeOne(m_selection);
}
