/*
 * Runs the selection commands and checks groups, links and the list of deleted selections after
 * redo and undo. Most commands are pushed on undoStack(), which calls redo() at once and takes
 * ownership; two tests call redo() by hand, where the timing matters or the command is a local
 * object. The session and the stack are shared by all the tests, hence the resetSession() before
 * and after each one.
 */
#include "browserkit.h"
#include "testregistry.h"

#include "browser/addselectioncommand.h"
#include "browser/copyselectioncommand.h"
#include "browser/deleteselectioncommand.h"
#include "browser/deleteselectiongroupcommand.h"
#include "browser/moveselectioncommand.h"

#include <QSignalSpy>
#include <QtTest>

using namespace browserkit;

// The selection commands on the undo stack, and the stack's life with the session.
class TestSelectionCommands : public QObject
{
    Q_OBJECT

private slots:
    void init() { resetSession(); }
    void cleanup() { resetSession(); }

    void moveKeepsTheSourceIdentityAndCrops()
    {
        const GroupPtr from = addGroup("From", SelectionGroup::sgSample);
        const GroupPtr to = addGroup("To", SelectionGroup::sgSample);
        auto source = QSharedPointer<Selection>::create(from, 100, 200, false);
        source->setName("s");
        source->setComment("c");
        source->setProperty("Extra", 7);
        from->addSelection(source);
        // Crops of 2 and 3 turn 100 to 200 into 102 to 197. They apply to the replacement; the
        // source keeps its times, so undo can simply put it back.
        auto *move = new MoveSelectionCommand(source, to, 2, 3, nullptr);
        // The replacement exists before redo() runs. Its pointer is compared again after undo and
        // redo, which must bring back this same object and not build another, since later commands
        // may hold it.
        const SelectionPtr replacement = move->newSelection();
        undoStack()->push(move);
        QCOMPARE(to->selections(), QList<SelectionPtr>{replacement});
        QVERIFY(from->selections().isEmpty());
        QCOMPARE(replacement->startTimestamp(), 102.0);
        QCOMPARE(replacement->endTimestamp(), 197.0);
        QCOMPARE(source->startTimestamp(), 100.0);
        QCOMPARE(source->endTimestamp(), 200.0);
        QCOMPARE(replacement->name(), QStringLiteral("s"));
        QCOMPARE(replacement->comment(), QStringLiteral("c"));
        QCOMPARE(replacement->property("Extra").toInt(), 7);
        // A move keeps the UUID because it is the same selection in another place; a copy gets a
        // new one, as the next test checks.
        QCOMPARE(replacement->property("UUID"), source->property("UUID"));
        QVERIFY(!replacement->isLinked() && !replacement->hasLinks());
        undoStack()->undo();
        QCOMPARE(from->selections(), QList<SelectionPtr>{source});
        QVERIFY(to->selections().isEmpty());
        undoStack()->redo();
        QCOMPARE(to->selections().first().data(), replacement.data());
    }

    void moveIntoOwnGroupAndCopy()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{10, 20}});
        const SelectionPtr source = group->selections().first();
        // Source and destination are the same group: the source leaves, the replacement enters,
        // and the count stays 1.
        auto *move = new MoveSelectionCommand(source, group, 0, 0, nullptr);
        undoStack()->push(move);
        QCOMPARE(group->selections(), QList<SelectionPtr>{move->newSelection()});
        // The stack owns the move command now, but the pointer stays valid as long as the command
        // is on the stack.
        auto *copy = new CopySelectionCommand(move->newSelection(), group, 0, 0, nullptr);
        undoStack()->push(copy);
        QCOMPARE(group->count(), 2);
        QVERIFY(copy->newSelection()->property("UUID") != move->newSelection()->property("UUID"));
        QCOMPARE(copy->newSelection()->name(), move->newSelection()->name());
        // Undo takes back the copy alone, from 2 selections to 1; the move under it stays done.
        undoStack()->undo();
        QCOMPARE(group->count(), 1);
    }

    void deleteRelinksOnUndo()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{10, 20}, {20, 30}});
        const SelectionPtr a = group->selections().at(0);
        const SelectionPtr b = group->selections().at(1);
        a->link(b);
        QVERIFY(b->hasLinks());
        // Read after link(), so the comparison after undo does not depend on what linking does to
        // the count.
        const int linkedCount = group->count();
        // Deleting takes b out of the group, removes its links and enters it in the static
        // deletedSelections(). Undo has to reverse all three.
        undoStack()->push(new DeleteSelectionCommand(group, b, nullptr));
        QVERIFY(!group->selections().contains(b));
        QVERIFY(!b->hasLinks());
        QVERIFY(DeleteSelectionCommand::deletedSelections().contains(b));
        undoStack()->undo();
        QCOMPARE(group->count(), linkedCount);
        QVERIFY(group->selections().contains(b));
        QVERIFY(b->hasLinks());
        QVERIFY(!DeleteSelectionCommand::deletedSelections().contains(b));
        // An undo whose selection is already back changes nothing.
        undoStack()->redo();
        // The redo has deleted b, and this line puts it back behind the command's back. The undo
        // must then not add it a second time, and b also stays in deletedSelections().
        group->addSelection(b);
        undoStack()->undo();
        QCOMPARE(group->selections().count(b), 1);
        QVERIFY(DeleteSelectionCommand::deletedSelections().contains(b));
    }

    void deleteRestoresARemovedGroupFirst()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{10, 20}, {30, 40}});
        const SelectionPtr s = group->selections().at(1);
        // Not pushed, because push() would run redo() before the group is removed below. The test
        // therefore owns the command and deletes it at the end.
        auto *command = new DeleteSelectionCommand(group, s, nullptr);
        Session().data()->removeSelectionGroup(group);
        // The group is out of the session but alive through this pointer. Adding s makes sure that
        // redo() finds it there.
        group->addSelection(s);
        // redo() first returns the group to the session and then deletes s from it.
        command->redo();
        QVERIFY(Session().data()->selectionGroups().contains(group));
        QVERIFY(!group->selections().contains(s));
        delete command;
    }

    void deletedGroupReturnsWithItsSelections()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{10, 20}, {30, 40}});
        // A copy of the list from before the deletion: after undo the same objects must be back in
        // the same order.
        const QList<SelectionPtr> selections = group->selections();
        QSignalSpy deleted(Session().data(), &DataManager::selectionGroupDeleted);
        QSignalSpy created(Session().data(), &DataManager::selectionGroupCreated);
        undoStack()->push(new DeleteSelectionGroupCommand(group, nullptr));
        QCOMPARE(deleted.count(), 1);
        QVERIFY(!Session().data()->selectionGroups().contains(group));
        undoStack()->undo();
        QCOMPARE(created.count(), 1);
        QVERIFY(Session().data()->selectionGroups().contains(group));
        QCOMPARE(group->selections(), selections);
    }

    void addTextTakesNamesAtConstruction()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample);
        auto s = QSharedPointer<Selection>::create(group, 1, 2, false);
        s->setName("one");
        // A local object that never goes on the stack, so redo() and undo() are called directly
        // and no ownership passes.
        AddSelectionCommand add(group, s, nullptr);
        // The text was built in the constructor, so it still says G after the group becomes H.
        group->setName("H");
        QCOMPARE(add.text(), QStringLiteral("Add selection one to group G"));
        add.redo();
        QCOMPARE(group->count(), 1);
        add.undo();
        QCOMPARE(group->count(), 0);
    }

    // Commands of a session that is gone hold its objects: a new session empties the stack.
    void newSessionEmptiesTheStack()
    {
        const GroupPtr from = addGroup("From", SelectionGroup::sgSample, {{10, 20}});
        const GroupPtr to = addGroup("To", SelectionGroup::sgSample);
        undoStack()->push(new MoveSelectionCommand(from->selections().first(), to, 0, 0, nullptr));
        QCOMPARE(undoStack()->count(), 1);
        Session().newSession();
        QCOMPARE(undoStack()->count(), 0);
        // Any command will do here, since the stack is emptied whatever it holds.
        undoStack()->push(new QUndoCommand("x"));
        // The signal is emitted without a real import: the stack must be empty as soon as an
        // import begins, not when it ends.
        emit Session().beginSessionImport();
        QCOMPARE(undoStack()->count(), 0);
    }
};

MIRELO_TEST(TestSelectionCommands)
#include "tst_commands.moc"
