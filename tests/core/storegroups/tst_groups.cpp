/*
 * Tests how the data manager keeps its selection groups: unique names, lookup by type, forwarding
 * of group signals, the active group and selection, the checks on selections, and the release of
 * groups that leave. Most slots share the session's store, which init() empties beforehand. A
 * Recorder connected to the store notes its signals as text, so that tests can compare both their
 * order and their number. The test of freed groups makes a data manager of its own, because one of
 * its rows destroys it.
 */
#include "storefixture.h"
#include "testregistry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace fx;

namespace {

using GroupPtr = QSharedPointer<SelectionGroup>;

// The data manager's group signals in the order they arrive.
struct Recorder : QObject
{
    // The recorder is the context of each connection, so they end with it and no lambda runs on a
    // dead object, although the store lives on. Signals sent from the test's own thread arrive at
    // once, which makes the list a true record of their order.
    explicit Recorder(DataManager &store)
    {
        connect(&store, &DataManager::selectionGroupsChanged, this, [this] { events << "groupsChanged"; });
        connect(&store, &DataManager::selectionGroupChanged, this,
                [this](GroupPtr g) { events << "groupChanged " + g->name(); });
        connect(&store, &DataManager::selectionGroupCreated, this,
                [this](GroupPtr g) { events << "created " + g->name(); });
        connect(&store, &DataManager::selectionGroupDeleted, this,
                [this](GroupPtr g) { events << "deleted " + g->name(); });
        connect(&store, &DataManager::activeSelectionChanged, this, [this] { events << "activeSelection"; });
        connect(&store, &DataManager::activeSelectionGroupChanged, this, [this] { events << "activeGroup"; });
        connect(&store, &DataManager::selectionsCreated, this, [this](GroupPtr g, QList<QSharedPointer<Selection>> l) {
            events << QStringLiteral("selectionsCreated %1 %2").arg(g->name()).arg(l.size());
        });
    }
    // Empties the list as it returns it, so the next check sees only what happened since. A call
    // whose result is dropped discards the signals of a setup step.
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
    QStringList events;
};

} // namespace

class TestStoreGroups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. Without it, a group left by
    // an earlier test would make the next creation under the same name throw.
    void init() { Session().data()->reset(); }

    void refusesBadNames()
    {
        DataManager &store = *Session().data();
        store.createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
        // Connected after the first group exists, so an empty list shows that the refused calls
        // sent no signal.
        Recorder recorder(store);
        QCOMPARE(thrownText([&] { store.createSelectionGroup("Baseline", SelectionGroup::sgSample); }),
                 QStringLiteral("[DataManager::createSelectionGroup] a group named Baseline already exists"));
        QCOMPARE(
            thrownText([&] { store.addSelectionGroup(GroupPtr::create(&store, "", SelectionGroup::sgSample), true); }),
            QStringLiteral("[DataManager] selection group name cannot be blank"));
        QCOMPARE(thrownText([&] {
                     store.addSelectionGroup(GroupPtr::create(&store, "Baseline", SelectionGroup::sgSample), true);
                 }),
                 QStringLiteral("[DataManager] selection group named Baseline already exists"));
        QCOMPARE(thrownText([&] { store.selectionGroup("Zircon"); }),
                 QStringLiteral("[DataManager::selectionGroup] requested group 'Zircon' doesn't exist"));
        QCOMPARE(store.selectionGroupNames(), QStringList{"Baseline"});
        QVERIFY(recorder.events.isEmpty());

        // With false as the second argument, the group is added without any of the recorded
        // signals.
        auto quiet = GroupPtr::create(&store, "Quiet", SelectionGroup::sgSample);
        store.addSelectionGroup(quiet, false);
        QVERIFY(recorder.events.isEmpty());
        QVERIFY(store.containsSelectionGroup(quiet));
        // Membership goes by the object and not by its name: a second group called Quiet is not
        // contained. Names are compared with case.
        QVERIFY(!store.containsSelectionGroup(GroupPtr::create(&store, "Quiet", SelectionGroup::sgSample)));
        QVERIFY(store.isSelectionGroup("Quiet") && !store.isSelectionGroup("quiet"));
    }

    void lookupsByType()
    {
        DataManager &store = *Session().data();
        QVERIFY(!store.haveBaselineGroup() && store.firstBaselineGroup().isNull());
        auto rm = store.createSelectionGroup("NIST610", SelectionGroup::sgReferenceMaterial);
        auto sample = store.createSelectionGroup("Zircon", SelectionGroup::sgSample);
        auto gas = store.createSelectionGroup("Gas", SelectionGroup::sgBaseline);
        store.createSelectionGroup("Gas2", SelectionGroup::sgBaseline);
        QCOMPARE(store.selectionGroups(SelectionGroup::sgBaseline | SelectionGroup::sgSample).size(), 3);
        // Results keep the order of creation and not that of the flags, so the sample comes before
        // the two baselines made after it.
        QCOMPARE(store.selectionGroups(SelectionGroup::sgBaseline | SelectionGroup::sgSample).first(), sample);
        QCOMPARE(store.firstBaselineGroup(), gas);
        QVERIFY(store.haveBaselineGroup());
        QCOMPARE(store.selectionGroup("NIST610"), rm);
    }

    // Two threads racing to create the same name: the test and the append are one step.
    void concurrentCreateMakesOneGroup()
    {
        DataManager &store = *Session().data();
        for (int round = 0; round < 40; ++round) {
            // Each round starts from an empty store; otherwise both threads would fail from the
            // second round on.
            store.reset();
            std::atomic<int> errors{0};
            std::atomic<bool> go{false};
            const auto worker = [&] {
                // Both threads wait here until go is set, so that their calls fall as close
                // together as possible.
                while (!go)
                    std::this_thread::yield();
                try {
                    // The exception has to be caught inside the worker, because one that leaves a
                    // std::thread function ends the program. One thread has to win and the other
                    // to throw, hence one group and one error in each round.
                    store.createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
                } catch (const std::runtime_error &) {
                    ++errors;
                }
            };
            std::thread a(worker), b(worker);
            go = true;
            a.join();
            b.join();
            QCOMPARE(store.selectionGroups().size(), 1);
            QCOMPARE(errors.load(), 1);
        }
        // Handles whatever the workers have queued for this thread now, and not in the middle of a
        // later test.
        QCoreApplication::processEvents();
    }

    void forwardsGroupSignals()
    {
        DataManager &store = *Session().data();
        auto made = store.createSelectionGroup("Made", SelectionGroup::sgSample);
        auto adopted = GroupPtr::create(&store, "Adopted", SelectionGroup::sgSample);
        store.addSelectionGroup(adopted, true);
        // The manager's own group lives on the session's thread.
        QCOMPARE(made->thread(), Session().thread());
        Recorder recorder(store);
        // A changed signal and a splineChanged signal give the same pair, for groups made by the
        // store as well as for adopted ones.
        Q_EMIT made->changed();
        Q_EMIT adopted->splineChanged();
        QCOMPARE(recorder.take(),
                 (QStringList{"groupsChanged", "groupChanged Made", "groupsChanged", "groupChanged Adopted"}));
        addSelection(made, 1.0, 2.0);
        // Adding a selection sends other signals too, so this looks for one entry and does not
        // compare the whole list.
        QVERIFY(recorder.take().contains("selectionsCreated Made 1"));

        // A removed group is no longer heard; adopted again it is heard once.
        store.removeSelectionGroup(adopted);
        recorder.take();
        Q_EMIT adopted->changed();
        QVERIFY(recorder.take().isEmpty());
        // Adopting quietly still connects the group. A single pair of events afterwards shows that
        // the earlier connections were dropped on removal and did not add up.
        store.addSelectionGroup(adopted, false);
        Q_EMIT adopted->changed();
        QCOMPARE(recorder.take(), (QStringList{"groupsChanged", "groupChanged Adopted"}));
    }

    void activeGroupAndSelection()
    {
        DataManager &store = *Session().data();
        auto a = store.createSelectionGroup("A", SelectionGroup::sgSample);
        auto b = store.createSelectionGroup("B", SelectionGroup::sgSample);
        QVERIFY(store.activeSelectionGroupIsNull() && store.activeSelectionIsNull());
        Recorder recorder(store);
        store.setActiveSelectionGroup(a);
        QCOMPARE(recorder.take(), (QStringList{"activeSelection", "activeGroup"}));
        // Setting the same group again is silent, whereas setting the same selection again, below,
        // signals each time.
        store.setActiveSelectionGroup(a);
        QVERIFY(recorder.take().isEmpty());
        auto s = addSelection(a, 1.0, 2.0);
        recorder.take();
        store.setActiveSelection(s);
        store.setActiveSelection(s);
        QCOMPARE(recorder.take(), (QStringList{"activeSelection", "activeSelection"}));

        store.removeSelectionGroup(a);
        // Removing the active group clears it and says so first, then reports the removal. The
        // active selection stays as it was, without a signal, until another group becomes active.
        QCOMPARE(recorder.take(), (QStringList{"activeGroup", "groupsChanged", "deleted A"}));
        QVERIFY(store.activeSelectionGroupIsNull());
        QCOMPARE(store.activeSelection(), s);
        store.setActiveSelectionGroup(b);
        QVERIFY(store.activeSelectionIsNull());
        QCOMPARE(store.selectionGroupNames(), QStringList{"B"});
    }

    // Each point is a span, with the start in x and the end in y, in seconds over data with one
    // point per second from 0 to 100. Touching spans do not overlap, and of two nested spans only
    // the outer one is warned about.
    void checkSelections_data()
    {
        QTest::addColumn<QList<QPointF>>("spans");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QStringList>("messageStarts");
        QTest::addColumn<int>("worst");
        const int ok = Selection::sesOK, warn = Selection::sesWARNING, err = Selection::sesERROR;
        QTest::newRow("equal spans") << QList<QPointF>{{10, 20}, {10, 20}} << QList<int>{err, err}
                                     << QStringList{"Selection overlaps exactly with another selection in this group "
                                                    "\"s1\" that starts at 1970-01-01 00:00:10.000.",
                                                    "Selection overlaps exactly"}
                                     << err;
        QTest::newRow("touching") << QList<QPointF>{{10, 20}, {20, 30}} << QList<int>{ok, ok} << QStringList{"", ""}
                                  << ok;
        QTest::newRow("nested") << QList<QPointF>{{10, 30}, {15, 20}} << QList<int>{warn, ok}
                                << QStringList{"Selection end overlaps with another selection in this group \"s1\"", ""}
                                << warn;
        // From 10 to 12.5 s lie the points 10, 11 and 12. The warning about them replaces the
        // overlap error on both selections, yet the returned status is still the error, so it can
        // be worse than any status left on a selection.
        QTest::newRow("few points replace an exact overlap")
            << QList<QPointF>{{10, 12.5}, {10, 12.5}} << QList<int>{warn, warn}
            << QStringList{"Selection encompasses only a few data points (3)",
                           "Selection encompasses only a few data points (3)"}
            << err;
        QTest::newRow("outside the data") << QList<QPointF>{{200, 210}} << QList<int>{err}
                                          << QStringList{"Selection does not overlap data (based on TotalBeam)"} << err;
    }

    void checkSelections()
    {
        QFETCH(QList<QPointF>, spans);
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, messageStarts);
        QFETCH(int, worst);
        DataManager &store = storeWithInput(arma::regspace<Column>(0, 100));
        auto group = store.createSelectionGroup("G", SelectionGroup::sgSample);
        QList<QSharedPointer<Selection>> made;
        for (int i = 0; i < spans.size(); ++i)
            made << addSelection(group, spans[i].x(), spans[i].y(), QStringLiteral("s%1").arg(i));
        // A linked selection is never checked itself.
        auto elsewhere = addSelection(store.createSelectionGroup("Other", SelectionGroup::sgSample), 500.0, 501.0);
        // Its span lies outside the data and would be an error if it were checked. The group that
        // holds its component is not passed to the check either.
        auto linked = QSharedPointer<Selection>::create(group, 500.0, 501.0, true);
        linked->setLinkedSelections({elsewhere});
        group->addSelection(linked);
        QString error;
        int status = 0;
        // An exception is kept as text, so that a failure shows its message.
        try {
            status = int(store.checkSelections({group}));
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        QCOMPARE(error, QString());
        QCOMPARE(status, worst);
        for (int i = 0; i < made.size(); ++i) {
            QCOMPARE(int(made[i]->errorStatus()), statuses[i]);
            // An empty expectation needs its own branch: startsWith is true for an empty text, so
            // a message that should not be there would pass.
            if (messageStarts[i].isEmpty())
                QVERIFY2(made[i]->errorMessage().isEmpty(), qPrintable(made[i]->errorMessage()));
            else
                QVERIFY2(made[i]->errorMessage().startsWith(messageStarts[i]), qPrintable(made[i]->errorMessage()));
        }
        QCOMPARE(linked->errorStatus(), Selection::sesOK);
    }

    // With nothing to check, the worst status is OK.
    void checkWithoutGroupsIsOk() { QCOMPARE(Session().data()->checkSelections({}), Selection::sesOK); }

    void groupsLeavingTheStoreAreFreed_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : {"reset", "removal", "destruction", "read"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }

    // Selections hold their group and linked selections and their components hold each other;
    // nothing of a group that left the store may outlive it, nor selections a group dropped to read a new form.
    void groupsLeavingTheStoreAreFreed()
    {
        QFETCH(QString, way);
        // A manager of its own, because the destruction row deletes it, which must not happen to
        // the session's.
        auto store = std::make_unique<DataManager>();
        QWeakPointer<SelectionGroup> group;
        QList<QWeakPointer<Selection>> selections;
        {
            // The block drops all of the test's strong pointers at its end. After that only the
            // store, or pointers that hold each other, can keep these objects alive.
            const GroupPtr g = store->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
            const auto a = addSelection(g, 1.0, 2.0, QStringLiteral("a"));
            const auto b = addSelection(g, 3.0, 4.0, QStringLiteral("b"));
            const auto e = addSelection(g, 5.0, 6.0, QStringLiteral("e"));
            addSelection(g, 7.0, 8.0, QStringLiteral("plain"));
            a->link(b);
            // The second link extends the linked selection made by the first instead of making
            // another, so it has the three components a, b and e. With the four plain selections
            // the group holds five.
            a->link(e);
            const QSharedPointer<Selection> linked = a->linkedSelection();
            QVERIFY(linked && linked == e->linkedSelection() && linked->linkedSelections().size() == 3);
            for (const QSharedPointer<Selection> &s : g->selections())
                selections << s;
            // A linked selection and one of its components taken out of the group still hold each other.
            g->removeSelections({linked, e});
            // Three are left: a, b and plain. The weak pointers were collected before the removal,
            // so they also watch the two that were taken out.
            QCOMPARE(g->count(), 3);
            QCOMPARE(selections.size(), 5);
            group = g;
        }
        // The first branch empties the manager through its own reset(), while the last one resets
        // the unique_ptr and so deletes the manager.
        if (way == QLatin1String("reset"))
            store->reset();
        else if (way == QLatin1String("removal"))
            store->removeSelectionGroup(store->selectionGroup(QStringLiteral("G")));
        else if (way == QLatin1String("read"))
            store->selectionGroup(QStringLiteral("G"))->read(QJsonObject());
        else
            store.reset();
        // Reading leaves the group in the store, so only in that row does it live on. Its former
        // selections have to be gone in all four rows.
        QCOMPARE(group.isNull(), way != QLatin1String("read"));
        for (const QWeakPointer<Selection> &s : qAsConst(selections))
            QVERIFY(s.isNull());
    }
};

MIRELO_TEST(TestStoreGroups)
#include "tst_groups.moc"
