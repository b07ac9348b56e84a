/*
 * Creates the planned selections on the first redo and keeps the objects, so that later redos put
 * back the same ones instead of new copies. Commands further up the stack that point to them
 * therefore stay valid. Both directions sort the selections by group first and then make one call
 * per group.
 */
#include "browser/signalselectionscommand.h"

#include "selections/selection.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QHash>

SignalSelectionsCommand::SignalSelectionsCommand(QList<Planned> planned, QUndoCommand *parent)
    : QUndoCommand(parent), m_planned(std::move(planned))
{
    setText(QObject::tr("Create %n selection(s) from the signal", nullptr, m_planned.size()));
}

SignalSelectionsCommand::~SignalSelectionsCommand() = default;

void SignalSelectionsCommand::redo()
{
    DataManager *data = Session().data();
    QHash<SelectionGroup *, QList<QSharedPointer<Selection>>> added;
    QList<QSharedPointer<SelectionGroup>> receivers;
    // Whether a group exists is decided here, when the command first runs; only groups made by
    // this command enter m_createdGroups, so undo leaves the others in place.
    if (!m_madeOnce) {
        for (const Planned &planned : qAsConst(m_planned)) {
            QSharedPointer<SelectionGroup> group;
            if (data->isSelectionGroup(planned.group)) {
                group = data->selectionGroup(planned.group);
            } else {
                group = data->createSelectionGroup(planned.group, planned.type);
                m_createdGroups << group;
            }
            auto selection = QSharedPointer<Selection>::create(group, planned.start, planned.end, false);
            selection->setName(planned.name);
            m_made << qMakePair(group, selection);
        }
        m_madeOnce = true;
    } else {
        // The groups go back before their selections are added below.
        for (const auto &group : qAsConst(m_createdGroups))
            if (!data->containsSelectionGroup(group))
                data->addSelectionGroup(group, true);
    }
    for (const auto &made : qAsConst(m_made)) {
        // QHash has no fixed order, so receivers records the groups in order of first appearance.
        if (!added.contains(made.first.data()))
            receivers << made.first;
        added[made.first.data()] << made.second;
    }
    for (const auto &group : qAsConst(receivers))
        group->addSelections(added.value(group.data()));
}

void SignalSelectionsCommand::undo()
{
    DataManager *data = Session().data();
    QHash<SelectionGroup *, QList<QSharedPointer<Selection>>> removed;
    QList<QSharedPointer<SelectionGroup>> holders;
    for (const auto &made : qAsConst(m_made)) {
        if (!removed.contains(made.first.data()))
            holders << made.first;
        removed[made.first.data()] << made.second;
    }
    for (const auto &group : qAsConst(holders))
        group->removeSelections(removed.value(group.data()));
    // Groups go last, once their selections are out; one that is already gone from the data
    // manager is skipped.
    for (const auto &group : qAsConst(m_createdGroups))
        if (data->containsSelectionGroup(group))
            data->removeSelectionGroup(group);
}
