/*
 * Exercises SelectionGroup together with the DataManager that registers it: lookups, ordering,
 * signals, hashing, JSON round trips and use from several threads. Tests create groups through a
 * new store, fill them with addTo() or addSelections(), and compare the resulting lists, signal
 * counts, exception texts or log entries. Some operations find the group by name in its store, so
 * a group made directly must be registered before they work. The threaded tests put off their
 * checks until the worker has been joined. After a test, links between selections are undone
 * before the groups are cleared and the store goes.
 */
#include "selectionkit.h"
#include "thrownmessage.h"
#include "log/log.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using SelectionPtr = QSharedPointer<Selection>;
using GroupPtr = QSharedPointer<SelectionGroup>;
using SelectionList = QList<SelectionPtr>;

namespace {

// Undoes links in both directions, from a linked selection to its components and from a component
// to its linked selection, so they no longer refer to each other when the group is cleared.
void release(const GroupPtr &group)
{
    for (const SelectionPtr &s : group->selections()) {
        s->clearLinkedSelections();
        s->setLinkedSelection({});
    }
    group->clearSelections();
}

} // namespace

class TestSelectionGroup : public QObject
{
    Q_OBJECT

    std::unique_ptr<DataManager> m_store;

private Q_SLOTS:
    void init()
    {
        // Settings outlive a test, so spline entries left by an earlier one are removed before the
        // store is created.
        QSettings().remove(QStringLiteral("Splines"));
        m_store = std::make_unique<DataManager>();
    }

    void cleanup()
    {
        // This reaches the groups registered in m_store and no others. A test that uses a loose
        // group or a second store has to empty those groups itself.
        for (const GroupPtr &g : m_store->selectionGroups())
            release(g);
        m_store.reset();
    }

    void emptyGroupAndLookups()
    {
        const GroupPtr baseline = m_store->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        const GroupPtr sample = m_store->createSelectionGroup(QStringLiteral("S"), SelectionGroup::sgSample);
        QCOMPARE(baseline->count(), 0);
        QCOMPARE(baseline->countWithoutComponents(), 0);
        QVERIFY(baseline->selections().isEmpty());
        // An empty sample group hashes to the hash of its name, while an empty baseline group adds
        // 23 to it. The sums are unsigned 32-bit and may wrap.
        QCOMPARE(baseline->hash(0), quint32(qHash(QStringLiteral("Baseline"), 0)) + 23u);
        QCOMPARE(sample->hash(0), quint32(qHash(QStringLiteral("S"), 0)));
        QCOMPARE(int(sample->splineType()), 0);
        QCOMPARE(SelectionGroup::AllSelectionGroupTypes, SelectionGroup::SelectionGroupTypes(7));

        addTo(sample, 1.0, 2.0);
        // With one selection in the group, 0 is the valid index, and -1 and 1 are the nearest ones
        // outside it.
        for (int index : {-1, 1})
            QCOMPARE(thrownMessage([&] { sample->selection(index); }),
                     QStringLiteral("The specified selection index is out of bounds."));
        const QUuid missing = QUuid::createUuid();
        QCOMPARE(thrownMessage([&] { sample->selection(missing); }),
                 QStringLiteral("A selection with UUID = %1 does not exist.").arg(missing.toString()));
        QCOMPARE(thrownMessage([&] { m_store->selectionGroup(QStringLiteral("Nope")); }),
                 QStringLiteral("[DataManager::selectionGroup] requested group 'Nope' doesn't exist"));
        // Group names are unique within a store: a second group of the same name is refused with
        // an exception, and the existing one is not returned in its place.
        QCOMPARE(thrownMessage([&] { m_store->createSelectionGroup(QStringLiteral("S"), SelectionGroup::sgSample); }),
                 QStringLiteral("[DataManager::createSelectionGroup] a group named S already exists"));
        // Types combine as flags, so this asks for two types at once and must leave out the sample
        // group.
        QCOMPARE(m_store->selectionGroups(SelectionGroup::sgBaseline | SelectionGroup::sgReferenceMaterial),
                 QList<GroupPtr>{baseline});
    }

    void addingOrdersAndRemovingSignals()
    {
        const GroupPtr group = m_store->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
        const SelectionPtr late = addTo(group, 50.0, 60.0);
        const SelectionPtr longest = addTo(group, 10.0, 90.0);
        const SelectionPtr early = addTo(group, 5.0, 20.0);
        // Adding one at a time orders by start: 5, 10, 50. The selection that ends last, at 90,
        // therefore sits in the middle.
        QCOMPARE(group->selections(), (SelectionList{early, longest, late}));

        // The list form sorts by end and gives every selection the store's pointer to the group.
        const auto other = SelectionPtr::create(GroupPtr(), 1.0, 55.0, false);
        // The ends are now 20, 55, 60 and 90. By start, the new selection at 1 would have come
        // first, so the expected list tells the two orders apart.
        QSignalSpy created(group.data(), &SelectionGroup::selectionsCreated);
        group->addSelections({other});
        QCOMPARE(group->selections(), (SelectionList{early, other, late, longest}));
        QCOMPARE(other->group(), group);
        QCOMPARE(created.count(), 1);

        // This selection names the group in its constructor but was never added to it, so naming a
        // group does not make a selection a member.
        const auto stranger = SelectionPtr::create(group, 1.0, 2.0, false);
        // The spies are created after the additions above, so their counts start at zero and cover
        // removals alone.
        QSignalSpy changed(group.data(), &SelectionGroup::changed);
        QSignalSpy deleted(group.data(), &SelectionGroup::selectionsDeleted);
        QVERIFY(!group->removeSelection(stranger));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(deleted.count(), 0);

        // The list form differs from removeSelection(): it emits both signals even for a selection
        // the group does not hold, and passes on the list it was given.
        group->removeSelections({stranger});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.last().first().value<SelectionList>(), SelectionList{stranger});

        QVERIFY(group->removeSelection(other));
        QCOMPARE(group->count(), 3);
        // Removal must also end the relaying of a selection's own changes. The removed selection
        // moves without a signal, then one still in the group moves and gives exactly one.
        QSignalSpy relayed(group.data(), &SelectionGroup::selectionsChanged);
        other->setStartTimestamp(3.0);
        QCOMPARE(relayed.count(), 0); // disconnected
        early->setStartTimestamp(4.0);
        QCOMPARE(relayed.count(), 1);
    }

    // The first selection whose middle is not before the time, else the last; none in an empty group.
    void firstFromMiddle()
    {
        const GroupPtr group = m_store->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        QVERIFY(!group->firstFromMiddle(1.0));
        const SelectionPtr a = addTo(group, 0.0, 2.0);
        const SelectionPtr b = addTo(group, 10.0, 12.0);
        const SelectionPtr c = addTo(group, 20.0, 22.0);
        // The middles are 1, 11 and 21. A time equal to a middle still gives that selection, 1.5
        // is past the first and gives b, and 30 is past the last and falls back to c.
        const std::vector<std::pair<double, SelectionPtr>> cases{
            {-5.0, a}, {1.0, a}, {1.5, b}, {11.0, b}, {11.5, c}, {21.0, c}, {30.0, c}};
        for (const auto &[time, expected] : cases)
            QVERIFY2(group->firstFromMiddle(time) == expected, qPrintable(QString::number(time)));
    }

    void addingSkipsNullEntries()
    {
        const GroupPtr group = m_store->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
        const auto a = SelectionPtr::create(GroupPtr(), 1.0, 5.0, false);
        const auto b = SelectionPtr::create(GroupPtr(), 2.0, 3.0, false);
        QSignalSpy created(group.data(), &SelectionGroup::selectionsCreated);
        group->addSelections({SelectionPtr(), a, SelectionPtr(), b});
        QCOMPARE(group->count(), 2);
        // The group is ordered by end, 3 before 5, but the signal checked below carries the
        // selections in the order they were passed, without the null entries.
        QCOMPARE(group->selections(), (SelectionList{b, a}));
        QCOMPARE(created.count(), 1);
        QCOMPARE(created.first().first().value<SelectionList>(), (SelectionList{a, b}));
    }

    void addingWithoutARegisteredGroupFails()
    {
        auto unregistered = GroupPtr::create(m_store.get(), QStringLiteral("Loose"), SelectionGroup::sgSample);
        const auto s = SelectionPtr::create(GroupPtr(), 1.0, 2.0, false);
        // addSelections() looks the group up by name in the store to get the shared pointer it
        // hands to the selections, so an unregistered group makes it throw.
        QCOMPARE(thrownMessage([&] { unregistered->addSelections({s}); }),
                 QStringLiteral("[DataManager::selectionGroup] requested group 'Loose' doesn't exist"));
        // cleanup() does not see this group, because the store does not know it.
        unregistered->clearSelections();
    }

    void hashFollowsChangesNotProperties()
    {
        const GroupPtr group = m_store->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
        const SelectionPtr s = addTo(group, 10.0, 20.0);
        const quint32 first = group->hash(0);
        // With seed 0 the hash is 1 for the single selection plus the hashes of the name, the
        // start and the end. Start and end are hashed as doubles, so the expected values must be
        // doubles too.
        QCOMPARE(first,
                 1u + quint32(qHash(QStringLiteral("G"), 0)) + quint32(qHash(10.0, 0)) + quint32(qHash(20.0, 0)));
        // Cached: the seed is not part of the cache.
        QCOMPARE(group->hash(5), first);
        // A property does not enter the hash and leaves the cache in place, so the call with seed
        // 5 still returns the value worked out with seed 0.
        s->setProperty(QStringLiteral("Note"), 1);
        QCOMPARE(group->hash(5), first);
        s->setEndTimestamp(21.0);
        const quint32 moved = group->hash(0);
        QVERIFY(moved != first);
        QCOMPARE(moved,
                 1u + quint32(qHash(QStringLiteral("G"), 0)) + quint32(qHash(10.0, 0)) + quint32(qHash(21.0, 0)));
        // Setting the same name again still drops the cache, so seed 5 now takes effect. It enters
        // three times: combined with 1 by exclusive or (5 ^ 1 = 4), in the hash of the name, and
        // as a plain 5. The times are still hashed with seed 0.
        group->setName(QStringLiteral("G"));
        QCOMPARE(group->hash(5), (5u ^ 1u) + quint32(qHash(QStringLiteral("G"), 5)) + 5u + quint32(qHash(10.0, 0)) +
                                     quint32(qHash(21.0, 0)));
    }

    // A caller right after a change gets the new hash even while another thread is working it out.
    void hashIsCurrentWhileAnotherThreadComputesIt()
    {
        const GroupPtr group = m_store->createSelectionGroup(QStringLiteral("H"), SelectionGroup::sgSample);
        const SelectionPtr s = addTo(group, 10.0, 20.0);
        std::atomic<bool> stop{false};
        // Hashes without pause, so that a computation begun before a change can finish after it.
        // Storing such a late result as current would hand the main thread an outdated hash.
        std::thread other([&] {
            while (!stop)
                group->hash(0);
        });
        // Mismatches are counted and checked after join(): a failing QCOMPARE returns from the
        // function, and destroying a thread that is still joinable ends the program.
        int stale = 0;
        for (int i = 0; i < 20000; ++i) {
            // The first pass sets the end it already has, 20. From then on the end grows by 1, so
            // a hash left over from the previous pass differs from the expected one.
            const double end = 20.0 + i;
            s->setEndTimestamp(end);
            const quint32 expected =
                1u + quint32(qHash(QStringLiteral("H"), 0)) + quint32(qHash(10.0, 0)) + quint32(qHash(end, 0));
            if (group->hash(0) != expected)
                ++stale;
        }
        stop = true;
        other.join();
        QCOMPARE(stale, 0);
    }

    void throwingSortLosesNothing()
    {
        const GroupPtr group = m_store->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
        // The starts run from 100 down to 81, so the additions arrive in reverse of the sorted
        // order.
        for (int i = 0; i < 20; ++i)
            addTo(group, 100.0 - i, 200.0);
        // A linked selection whose components were never restored.
        auto hollow = SelectionPtr::create(group, true);
        // Ordering needs the times of the hollow selection, which it takes from its first link, so
        // the comparison throws. A sort interrupted while moving shared pointers could leave an
        // empty slot or lose an entry; the checks below expect 20 + 1 entries and no null among
        // them.
        QCOMPARE(thrownMessage([&] { group->addSelection(hollow); }),
                 QStringLiteral("Tried getting the first link of a selection that has no links."));
        const SelectionList list = group->selections();
        QCOMPARE(list.size(), 21);
        QVERIFY(!list.contains(SelectionPtr()));
        QVERIFY(list.contains(hollow));
    }

    void writeAndReadKeepEverything()
    {
        const GroupPtr group = m_store->createSelectionGroup(QStringLiteral("RM"), SelectionGroup::sgReferenceMaterial);
        group->setProperty("Internal element", QStringLiteral("Ca"));
        const SelectionPtr a = addTo(group, 10.0, 20.0, QStringLiteral("A"));
        const SelectionPtr b = addTo(group, 30.0, 40.0, QStringLiteral("B"));
        const SelectionPtr c = addTo(group, 50.0, 60.0, QStringLiteral("C"));
        const SelectionPtr d = addTo(group, 70.0, 80.0, QStringLiteral("D"));
        a->link(b);
        c->link(d);
        // The result is one linked selection with four components, hence the five entries expected
        // in the JSON.
        a->link(c); // merges the second link into the first
        // A pseudo-property that asks the group for its name while the group is written.
        a->setProperty(QStringLiteral("Group name note"), QStringLiteral("x"));

        QJsonObject json;
        group->write(json);
        // Type and spline are each written under two keys. For the type, one holds the
        // enumerator's name and the other a readable text.
        const QJsonObject props = json.value(QStringLiteral("Properties")).toObject();
        QCOMPARE(props.value(QStringLiteral("Type")).toString(), QStringLiteral("sgReferenceMaterial"));
        QCOMPARE(props.value(QStringLiteral("SplineType")).toString(), QStringLiteral("Spline_AutoSmooth"));
        QCOMPARE(props.value(QStringLiteral("Spline Type")).toString(), QStringLiteral("Spline_AutoSmooth"));
        QCOMPARE(props.value(QStringLiteral("Group Type")).toString(), QStringLiteral("Reference Material"));
        QCOMPARE(json.value(QStringLiteral("Uuid")).toString(), group->uuid().toString());
        const QJsonArray written = json.value(QStringLiteral("Selections")).toArray();
        QCOMPARE(written.size(), 5);
        bool sawNote = false;
        // One of the five selections carries the note, and its place in the array does not matter,
        // so the matches are gathered with |=.
        for (const QJsonValue &v : written)
            sawNote |=
                v.toObject().value(QStringLiteral("Properties")).toObject().value(QStringLiteral("Group name note")) ==
                QJsonValue(QStringLiteral("RM"));
        QVERIFY(sawNote);

        // Read into a fresh group registered under the same name in a second store.
        DataManager other;
        // The copy starts as a sample group, so the reference material type seen later must come
        // from the JSON. It is registered before read(), which looks the group up by name.
        auto copy = GroupPtr::create(&other, QStringLiteral("RM"), SelectionGroup::sgSample);
        other.addSelectionGroup(copy, false);
        const int warnings = logEntriesWith(QStringLiteral("Could not find linked selection"));
        copy->read(json);
        QCOMPARE(copy->type(), SelectionGroup::sgReferenceMaterial);
        QCOMPARE(copy->splineType(), Interpolator::Spline_AutoSmooth);
        QCOMPARE(copy->uuid(), group->uuid());
        QCOMPARE(copy->property("Internal element").toString(), QStringLiteral("Ca"));
        QCOMPARE(copy->count(), 5);
        QCOMPARE(copy->countWithoutComponents(), 1);
        QCOMPARE(logEntriesWith(QStringLiteral("Could not find linked selection")), warnings);

        SelectionPtr linked;
        for (const SelectionPtr &s : copy->selections()) {
            // LinkInfo is an aid for restoring links: once a selection is joined to its partners,
            // the property must be gone.
            QVERIFY(!s->property(QStringLiteral("LinkInfo")).isValid());
            QCOMPARE(s->group(), copy);
            if (s->isLinked())
                linked = s;
        }
        QVERIFY(linked);
        QCOMPARE(linked->linkedSelections().size(), 4);
        for (const SelectionPtr &s : linked->linkedSelections())
            QCOMPARE(s->linkedSelection(), linked);
        // The span runs from the start of A to the end of D and can be worked out only if the
        // components were restored.
        QCOMPARE(linked->startTimestamp(), 10.0);
        QCOMPARE(linked->endTimestamp(), 80.0);
        // The copy lives in a local store that cleanup() does not visit, so its links are undone
        // here.
        release(copy);
    }

    void readHandlesOlderAndOddForms()
    {
        const GroupPtr sample = m_store->createSelectionGroup(QStringLiteral("S"), SelectionGroup::sgSample);
        QJsonObject json;
        sample->write(json);
        const QJsonObject props = json.value(QStringLiteral("Properties")).toObject();
        // Without a spline type, one key is written as null and the other is left out.
        QVERIFY(props.contains(QStringLiteral("Spline Type")));
        QVERIFY(props.value(QStringLiteral("Spline Type")).isNull());
        QVERIFY(!props.contains(QStringLiteral("SplineType")));
        QCOMPARE(props.value(QStringLiteral("Type")).toString(), QStringLiteral("sgSample"));

        const GroupPtr target = m_store->createSelectionGroup(QStringLiteral("T"), SelectionGroup::sgSample);
        const QUuid before = target->uuid();
        // The spy watches the first read() below: loading a spline type from JSON must set it
        // without emitting splineChanged.
        QSignalSpy splineChanged(target.data(), &SelectionGroup::splineChanged);
        // The two type keys disagree on purpose: "Group Type" wins over "Type", so the group stays
        // a sample group. There is no "Uuid" key, so the present one is kept.
        target->read(QJsonObject{
            {QStringLiteral("Properties"), QJsonObject{{QStringLiteral("Name"), QStringLiteral("T")},
                                                       {QStringLiteral("Type"), QStringLiteral("sgBaseline")},
                                                       {QStringLiteral("Group Type"), QStringLiteral("Sample")},
                                                       {QStringLiteral("SplineType"), QStringLiteral("Akima")},
                                                       {QStringLiteral("Spline Type"), QStringLiteral("Akima")}}}});
        QCOMPARE(target->type(), SelectionGroup::sgSample);
        QCOMPARE(int(target->splineType()), 11);
        QCOMPARE(splineChanged.count(), 0);
        QCOMPARE(target->uuid(), before);

        // Without "Group Type" the older key decides, and "Spline Type" is enough without its
        // twin. A UUID that is present but malformed replaces the old one with a null UUID.
        target->read(QJsonObject{
            {QStringLiteral("Properties"), QJsonObject{{QStringLiteral("Name"), QStringLiteral("T")},
                                                       {QStringLiteral("Type"), QStringLiteral("sgBaseline")},
                                                       {QStringLiteral("Spline Type"), QStringLiteral("StepForward")}}},
            {QStringLiteral("Uuid"), QStringLiteral("not a uuid")}});
        QCOMPARE(target->type(), SelectionGroup::sgBaseline);
        QCOMPARE(target->splineType(), Interpolator::StepForward);
        QVERIFY(target->uuid().isNull());

        // A component whose linked selection is missing keeps its link information and is reported.
        const QString ghost = QUuid::createUuid().toString();
        // A component that points to a linked selection absent from the array. Its UUID is random,
        // so the text built below identifies this one in the log.
        QJsonObject orphan{
            {QStringLiteral("StartTime"), 1.0},
            {QStringLiteral("EndTime"), 2.0},
            {QStringLiteral("Properties"), QJsonObject{{QStringLiteral("UUID"), QUuid::createUuid().toString()}}},
            {QStringLiteral("LinkInfo"),
             QJsonObject{{QStringLiteral("IsLinked"), false}, {QStringLiteral("LinkedSelection"), ghost}}}};
        const QString message =
            QStringLiteral("Could not find linked selection %1 for %2")
                .arg(ghost,
                     orphan.value(QStringLiteral("Properties")).toObject().value(QStringLiteral("UUID")).toString());
        const int before2 = logEntriesWith(message);
        target->read(
            QJsonObject{{QStringLiteral("Selections"), QJsonArray{orphan}},
                        {QStringLiteral("Properties"), QJsonObject{{QStringLiteral("Name"), QStringLiteral("T")}}}});
        QCOMPARE(logEntriesWith(message), before2 + 1);
        // The selection is loaded without links, and the information about its partner stays on it
        // as a property.
        QVERIFY(!target->selection(0)->hasLinks());
        QVERIFY(target->selection(0)->property(QStringLiteral("LinkInfo")).isValid());

        auto loose = GroupPtr::create(m_store.get(), QStringLiteral("Loose"), SelectionGroup::sgSample);
        addTo(loose, 1.0, 2.0);
        // read() empties the group before the lookup by name fails, so the selection added above
        // is gone even though nothing was loaded.
        QCOMPARE(thrownMessage([&] { loose->read(json); }),
                 QStringLiteral("[DataManager::selectionGroup] requested group 'Loose' doesn't exist"));
        QCOMPARE(loose->count(), 0);
    }

    void readersOnAWorkerDoNotBlockWriters()
    {
        const GroupPtr group = m_store->createSelectionGroup(QStringLiteral("Busy"), SelectionGroup::sgSample);
        for (int i = 0; i < 10; ++i)
            addTo(group, 10.0 * i, 10.0 * i + 5.0, QStringLiteral("S%1").arg(i));
        std::atomic<bool> stop{false};
        std::atomic<int> rounds{0};
        // Goes through the reading calls while the main thread adds, moves, renames and removes. A
        // deadlock would show up as a test that never ends, not as a failed comparison.
        std::thread reader([&] {
            while (!stop) {
                QJsonObject json;
                group->write(json);
                group->hash(0);
                group->selections(QStringLiteral("Duration > 1; Name = S3"));
                group->countWithoutComponents();
                for (const SelectionPtr &s : group->selections())
                    s->property(QStringLiteral("Group name"));
                ++rounds;
            }
        });
        for (int i = 0; i < 300; ++i) {
            // Dynamic properties are not guarded: the name is set before the reader can see the selection.
            const SelectionPtr s = addTo(group, 200.0 + i, 201.0 + i + 0.5, QStringLiteral("N%1").arg(i));
            // Moving the start by 1 and setting the same name again both make the group discard
            // its cached hash while the reader may be computing one.
            s->setStartTimestamp(199.0 + i);
            group->setName(QStringLiteral("Busy"));
            group->removeSelection(s);
        }
        // The writing loop can end before the reader has got far, so this waits for three complete
        // rounds. The final count is taken after join() and must be back to the first ten.
        while (rounds < 3)
            QThread::yieldCurrentThread();
        stop = true;
        reader.join();
        QCOMPARE(group->count(), 10);
    }

    void readOnAWorkerGivesMainThreadSelections()
    {
        const GroupPtr source = m_store->createSelectionGroup(QStringLiteral("W"), SelectionGroup::sgSample);
        addTo(source, 1.0, 2.0);
        addTo(source, 3.0, 4.0);
        QJsonObject json;
        source->write(json);
        // Empties the group, so the two selections counted later can come only from read().
        release(source);

        QString error;
        // An exception that leaves a thread's function ends the program, so it is turned into text
        // here. The main thread reads that text after join(), when the worker can no longer write
        // it.
        std::thread worker([&] {
            try {
                source->read(json);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
        });
        worker.join();
        QCOMPARE(error, QString());
        QCOMPARE(source->count(), 2);
        // A QObject belongs to the thread that creates it. Left with the finished worker, these
        // selections would get no queued events, so read() must give them to the application's
        // thread.
        for (const SelectionPtr &s : source->selections())
            QCOMPARE(s->thread(), QCoreApplication::instance()->thread());
    }
};

MIRELO_TEST(TestSelectionGroup)
#include "tst_selectiongroup.moc"
