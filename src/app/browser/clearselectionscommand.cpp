#include "browser/clearselectionscommand.h"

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
    const QList<QSharedPointer<Selection>> current = m_group->selections();
    QList<QSharedPointer<Selection>> missing;
    for (const QSharedPointer<Selection> &s : qAsConst(m_selections))
        if (!current.contains(s))
            missing.append(s);
    if (!missing.isEmpty())
        m_group->addSelections(missing);
}
