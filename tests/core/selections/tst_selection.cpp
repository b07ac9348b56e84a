/*
 * Tests selections, which are time spans with named properties inside a group, and the links that
 * tie several of them together. Linking adds one more selection to the group; it lists its
 * members, each member points back at it, and its times come from theirs. Tests that link or
 * unlink check both directions, and linkFault() does so for a whole group. init() gives each test
 * a new store and group, and cleanup() undoes the links first, because these objects hold on to
 * each other. The JSON tests read and write the same objects, once while another thread changes
 * the times.
 */
#include "selectionkit.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using SelectionPtr = QSharedPointer<Selection>;
using GroupPtr = QSharedPointer<SelectionGroup>;
using SelectionList = QList<SelectionPtr>;

namespace {

// Turns a list into a set of addresses, so comparisons ignore the order of members. A member
// listed twice would not be noticed.
QSet<Selection *> pointers(const SelectionList &list)
{
    QSet<Selection *> out;
    for (const SelectionPtr &s : list)
        out.insert(s.data());
    return out;
}

// The link invariants: every linked selection of the group lists at least two members of the group, each pointing
// back at it; every component points at a linked selection of the group that lists it.
QString linkFault(const GroupPtr &group)
{
    // One list serves the whole pass, so membership is judged against the same state for each
    // selection.
    const SelectionList all = group->selections();
    for (const SelectionPtr &s : all) {
        if (s->isLinked()) {
            const SelectionList parts = s->linkedSelections();
            if (parts.size() < 2)
                return s->name() + QStringLiteral(" lists fewer than two");
            for (const SelectionPtr &p : parts) {
                if (!all.contains(p))
                    return s->name() + QStringLiteral(" lists a non-member");
                if (p->linkedSelection() != s)
                    return p->name() + QStringLiteral(" does not point back at ") + s->name();
            }
        } else if (SelectionPtr owner = s->linkedSelection()) {
            if (!all.contains(owner))
                return s->name() + QStringLiteral(" points at a linked selection outside the group");
            if (!owner->linkedSelections().contains(s))
                return s->name() + QStringLiteral(" is not listed by what it points at");
        }
    }
    // An empty string means no fault. Tests compare the result with QString(), so a failure prints
    // which selection broke which rule.
    return QString();
}

// isLinked() is true for the selection that holds the members, not for the members themselves;
// those answer to hasLinks().
SelectionList linkedOf(const GroupPtr &group)
{
    SelectionList out;
    for (const SelectionPtr &s : group->selections())
        if (s->isLinked())
            out.append(s);
    return out;
}

} // namespace

class TestSelection : public QObject
{
    Q_OBJECT

    std::unique_ptr<DataManager> m_store;
    GroupPtr m_group;

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<DataManager>();
        m_group = m_store->createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
    }

    void cleanup()
    {
        // Break the group-selection cycles so each test starts clean.
        for (const SelectionPtr &s : m_group->selections()) {
            // Both directions are cut on each selection: the first call empties the list of a
            // linked selection, the second drops a member's pointer to it.
            s->clearLinkedSelections();
            s->setLinkedSelection({});
        }
        // From the inside out: the selections leave the group, then the group handle goes, then
        // the store.
        m_group->clearSelections();
        m_group.reset();
        m_store.reset();
    }

    void timesKeepMillisecondsInStep()
    {
        // With two arguments the flag says whether this is a linked selection. The timestamps
        // start at 0.0 while the date-times are invalid, so on a fresh selection 0.0 does not mean
        // the epoch.
        Selection fresh(m_group, false);
        QCOMPARE(fresh.startTimestamp(), 0.0);
        QCOMPARE(fresh.endTimestamp(), 0.0);
        QVERIFY(!fresh.startDateTime().isValid());
        QVERIFY(!fresh.endDateTime().isValid());
        QVERIFY(fresh.name().isEmpty());
        QVERIFY(fresh.comment().isEmpty());
        QVERIFY(!QUuid(fresh.property(QStringLiteral("UUID")).toString()).isNull());
        QCOMPARE(fresh.errorStatus(), Selection::sesOK);

        Selection s(m_group, 0.0, 0.0, false);
        // 0.0015 s is 1.5 ms: the date-time is cut to 1 ms while the timestamp keeps its full
        // value. The two can differ by less than a millisecond.
        s.setStartTimestamp(0.0015);
        QCOMPARE(s.startDateTime().toMSecsSinceEpoch(), qint64(1));
        QCOMPARE(s.startTimestamp(), 0.0015);
        s.setStartDateTime(QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
        QCOMPARE(s.startTimestamp(), 1.5);
        QCOMPARE(s.startDateTime().toMSecsSinceEpoch(), qint64(1500));
        // 1001 ms is 1.001 s, which a double holds only approximately. Cutting the product with
        // 1000 could give 1000, so this checks that the exact millisecond comes back.
        s.setEndDateTime(QDateTime::fromMSecsSinceEpoch(1001));
        QCOMPARE(s.endDateTime().toMSecsSinceEpoch(), qint64(1001));
        // Truncated toward zero on both sides of the epoch.
        s.setEndTimestamp(-0.0015);
        // -1.5 ms becomes -1; rounding down would give -2.
        QCOMPARE(s.endDateTime().toMSecsSinceEpoch(), qint64(-1));
        // NaN and infinity have no millisecond value, and converting them to an integer would be
        // undefined, so the date-time has to turn invalid. The midpoint depends on the end and
        // becomes invalid with it.
        s.setEndTimestamp(std::numeric_limits<double>::quiet_NaN());
        QVERIFY(!s.endDateTime().isValid());
        s.setEndTimestamp(std::numeric_limits<double>::infinity());
        QVERIFY(!s.endDateTime().isValid());
        QVERIFY(!s.midDateTime().isValid());
    }

    void propertyResolvesPseudoNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("expected");
        // The expected text is built in local time at run time, so the test passes in any time
        // zone.
        const QString start = QDateTime::fromMSecsSinceEpoch(100000).toString(Qt::TextDate);
        // 130.5 - 100 = 30.5 seconds. Case doesn't matter, nor does the text after the word
        // duration.
        QTest::newRow("Duration (s)") << "Duration (s)" << QVariant(30.5);
        QTest::newRow("DURATION") << "DURATION" << QVariant(30.5);
        QTest::newRow("Start Time") << "Start Time" << QVariant(start);
        // Start time is matched more strictly: with a trailing blank it is an unknown name, and
        // the result is an invalid QVariant.
        QTest::newRow("start time plus blank") << "start time " << QVariant();
        QTest::newRow("End time") << "End time"
                                  << QVariant(QDateTime::fromMSecsSinceEpoch(130500).toString(Qt::TextDate));
        // The midpoint, (100 + 130.5) / 2 = 115.25, comes back as a number of seconds, whereas the
        // start and end times come back as text.
        QTest::newRow("Mid time of day") << "Mid time of day" << QVariant(115.25);
        QTest::newRow("group name") << "Group Name" << QVariant(QStringLiteral("Zircons"));
        QTest::newRow("unknown") << "no such thing" << QVariant();
    }

    void propertyResolvesPseudoNames()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        Selection s(m_group, 100.0, 130.5, false);
        const QVariant got = s.property(name);
        // Validity is compared first because an invalid QVariant also converts to an empty string,
        // which would hide the difference.
        QCOMPARE(got.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(got.toString(), expected.toString());
    }

    void pseudoNamesHideDynamicProperties()
    {
        Selection s(m_group, 100.0, 130.5, false);
        // The 7 really is stored as a dynamic property, but both property() and properties()
        // answer with the computed 130.5 - 100 = 30.5.
        s.setProperty(QStringLiteral("duration"), 7);
        QVERIFY(s.dynamicPropertyNames().contains("duration"));
        QCOMPARE(s.property(QStringLiteral("duration")).toDouble(), 30.5);
        QCOMPARE(s.properties().value(QStringLiteral("duration")).toDouble(), 30.5);

        // Without a group, the group name is an empty string and the lookup must not dereference
        // the null pointer.
        Selection orphan(GroupPtr(), 1.0, 2.0, false);
        QCOMPARE(orphan.property(QStringLiteral("group name")).toString(), QString());

        // The declared property "name" goes through setName.
        QSignalSpy spy(&s, &Selection::propertyChanged);
        s.setProperty(QStringLiteral("name"), QStringLiteral("Z1"));
        QCOMPARE(s.name(), QStringLiteral("Z1"));
        // setName() emits propertyChanged twice by itself, and setProperty() adds one more.
        QCOMPARE(spy.count(), 3);
    }

    void settersEmitTheirSignals()
    {
        Selection s(m_group, 1.0, 2.0, false);
        QSignalSpy changed(&s, &Selection::changed);
        QSignalSpy props(&s, &Selection::propertyChanged);

        s.setName(QStringLiteral("A"));
        // Name and comment each emit propertyChanged twice and leave changed alone, which is kept
        // for the times.
        QCOMPARE(props.count(), 2);
        QCOMPARE(changed.count(), 0);
        s.setComment(QStringLiteral("c"));
        QCOMPARE(props.count(), 4);

        s.setStartTimestamp(1.5);
        QCOMPARE(changed.count(), 1);
        // Neither the error fields nor setLinked() with an unchanged value announce anything, so
        // both counts stay as they were.
        s.setErrorStatus(Selection::sesERROR);
        s.setErrorMessage(QStringLiteral("bad"));
        s.setLinked(false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(props.count(), 4);
        // Setting the group counts as a property change, with a single signal, even when the group
        // is the same.
        s.setGroup(m_group);
        QCOMPARE(props.count(), 5);
        QCOMPARE(changed.count(), 1);

        s.setProperty(QStringLiteral("Extra"), 3);
        props.clear();
        // Name, Comment, Extra and UUID: one signal each, nothing left.
        s.setProperties({});
        QCOMPARE(props.count(), 4);
        QVERIFY(s.dynamicPropertyNames().isEmpty());
        QVERIFY(!s.property(QStringLiteral("UUID")).isValid());

        props.clear();
        // Replaces the whole set of properties. Only UUID-free new entries are left, which is why
        // keys() below shows nothing but B.
        s.setProperties({{QStringLiteral("B"), 1}, {QStringLiteral("A"), 2}});
        QCOMPARE(props.count(), 2);
        // removeProperty() emits two signals, unlike the removals inside setProperties(), which
        // cost one each.
        s.removeProperty(QStringLiteral("A"));
        QCOMPARE(props.count(), 4);
        QCOMPARE(s.properties().keys(), QStringList{QStringLiteral("B")});
    }

    void nameSignalsComeAfterUnlocking()
    {
        // The selection has to be in the group, because the handler below listens to the group,
        // which passes the signal on.
        const SelectionPtr s = addTo(m_group, 1.0, 2.0);
        QStringList seen;
        QObject context;
        // The handler calls name() from within setName(), as a direct connection runs inside the
        // emitting call. If the signal were sent with the lock held, this read could wait for a
        // lock its own thread owns.
        connect(
            m_group.data(), &SelectionGroup::selectionPropertiesChanged, &context, [&] { seen.append(s->name()); },
            Qt::DirectConnection);
        s->setName(QStringLiteral("A"));
        // Seeing A both times shows that the new name was stored before the first of the two
        // signals.
        QCOMPARE(seen, (QStringList{QStringLiteral("A"), QStringLiteral("A")}));
        s->setComment(QStringLiteral("c"));
        QCOMPARE(seen.size(), 4);
    }

    void comparatorsOrder()
    {
        const auto make = [this](double start, double end, const QString &name) {
            auto s = SelectionPtr::create(m_group, start, end, false);
            s->setName(name);
            return s;
        };
        // The spans last 1, 8 and 1 seconds, and two share the name B, so the sorts below meet
        // ties.
        SelectionList list{make(5, 6, QStringLiteral("b")), make(1, 9, QStringLiteral("B")),
                           make(3, 4, QStringLiteral("B"))};
        std::sort(list.begin(), list.end(), &Selection::lessThanForSortByStart);
        QCOMPARE(list.at(0)->startTimestamp(), 1.0);
        QCOMPARE(list.at(1)->startTimestamp(), 3.0);
        QCOMPARE(list.at(2)->startTimestamp(), 5.0);

        std::sort(list.begin(), list.end(), &Selection::lessThanForSortByNameThenByTime);
        QCOMPARE(list.at(0)->startTimestamp(), 1.0);
        // Both are named B, so the start time decides: 1 before 3.
        QCOMPARE(list.at(1)->startTimestamp(), 3.0);
        QCOMPARE(list.at(2)->name(), QStringLiteral("b")); // lower case after upper case

        std::sort(list.begin(), list.end(), &Selection::lessThanForSortByDuration);
        // Two spans tie at 1 second and std::sort keeps no order among equals, so only the
        // duration is checked, not which selection comes first.
        QCOMPARE(list.first()->duration(), 1.0);
        std::sort(list.begin(), list.end(), &Selection::lessThanForSortByEnd);
        QCOMPARE(list.last()->endTimestamp(), 9.0);

        const SelectionPtr a = list.first();
        const SelectionPtr null;
        for (auto less : {&Selection::lessThanForSortByName, &Selection::lessThanForSortByComment,
                          &Selection::lessThanForSortByStart, &Selection::lessThanForSortByEnd,
                          &Selection::lessThanForSortByDuration, &Selection::lessThanForSortByNameThenByTime}) {
            // A null on either side gives false instead of a crash. The last check, that nothing
            // is less than itself, is something std::sort requires of a comparator.
            QVERIFY(!less(a, null));
            QVERIFY(!less(null, a));
            QVERIFY(!less(a, a));
        }
    }

    void linkingTwoMakesALinkedSelection()
    {
        // A starts first but ends last: the span ends where the later-starting B ends.
        const SelectionPtr a = addTo(m_group, 10.0, 50.0, QStringLiteral("A"));
        const SelectionPtr b = addTo(m_group, 20.0, 30.0);
        QSignalSpy created(m_group.data(), &SelectionGroup::selectionsCreated);
        a->link(b);

        const SelectionList linked = linkedOf(m_group);
        QCOMPARE(linked.size(), 1);
        const SelectionPtr l = linked.first();
        QCOMPARE(l->name(), QStringLiteral("A with links"));
        QCOMPARE(a->linkedSelection(), l);
        QCOMPARE(b->linkedSelection(), l);
        // The two questions exclude each other here: members have links, while the selection that
        // lists them is linked and has none of its own.
        QVERIFY(a->hasLinks() && b->hasLinks() && !l->hasLinks());
        QCOMPARE(pointers(l->linkedSelections()), pointers({a, b}));
        // Asked of a member, the list is that of the whole link and includes the member itself.
        QCOMPARE(pointers(a->linkedSelections()), pointers({a, b}));
        QCOMPARE(l->startTimestamp(), 10.0);
        QCOMPARE(l->endTimestamp(), 30.0);
        // Everything follows from the span 10 to 30: the duration is 20 and the midpoint (10 + 30)
        // / 2 = 20. A's end at 50 plays no part.
        QCOMPARE(l->duration(), 20.0);
        QCOMPARE(l->midTimestamp(), 20.0);
        QCOMPARE(l->property(QStringLiteral("mid time")).toDouble(), 20.0);
        QCOMPARE(l->startDateTime().toMSecsSinceEpoch(), qint64(10000));
        QCOMPARE(created.count(), 1);
        // A, B and the linked selection make three. Leaving out components takes away A and B, so
        // one remains.
        QCOMPARE(m_group->count(), 3);
        QCOMPARE(m_group->countWithoutComponents(), 1);

        // A third joins and the name follows A again.
        const SelectionPtr c = addTo(m_group, 60.0, 70.0);
        a->setName(QStringLiteral("A2"));
        a->link(c);
        // The existing linked selection takes in the newcomer; no second one is made.
        QCOMPARE(c->linkedSelection(), l);
        QCOMPARE(pointers(l->linkedSelections()), pointers({a, b, c}));
        QCOMPARE(l->name(), QStringLiteral("A2 with links"));
        // C starts last, so its end at 70 is now the end of the span.
        QCOMPARE(l->endTimestamp(), 70.0);
        QCOMPARE(linkFault(m_group), QString());
    }

    void linkingUnnamedAndRefusedLinks()
    {
        const SelectionPtr a = addTo(m_group, 10.0, 20.0);
        const SelectionPtr b = addTo(m_group, 30.0, 40.0);
        a->link(b);
        const SelectionPtr l = a->linkedSelection();
        QCOMPARE(l->name(), QStringLiteral("Linked selection"));
        // From the start of A to the end of B: (10 + 40) / 2 = 25.
        QCOMPARE(l->linkedMidTimestamp(), 25.0);
        QCOMPARE(l->linkedMidDateTime().toMSecsSinceEpoch(), qint64(25000));

        const GroupPtr otherGroup = m_store->createSelectionGroup(QStringLiteral("Other"), SelectionGroup::sgSample);
        const SelectionPtr foreign = addTo(otherGroup, 50.0, 60.0);
        QSignalSpy onA(a.data(), &Selection::changed);
        QSignalSpy onGroup(m_group.data(), &SelectionGroup::changed);
        // Four links that must be refused without any signal: to null, to a selection of another
        // group, to a member of the same link, and to itself.
        for (const SelectionPtr &other : {SelectionPtr(), foreign, b, a})
            a->link(other);
        QCOMPARE(onA.count(), 0);
        QCOMPARE(onGroup.count(), 0);
        QCOMPARE(pointers(l->linkedSelections()), pointers({a, b}));
        QVERIFY(!foreign->hasLinks());
        // cleanup() only empties m_group, so this group has to be emptied here.
        otherGroup->clearSelections();
    }

    void linkCasesKeepBackPointers_data()
    {
        // The letter picks a branch in the test below, while the row name says what is linked with
        // what.
        QTest::addColumn<QString>("kind");
        QTest::newRow("a: linked with linked") << "a";
        QTest::newRow("b: linked with plain") << "b";
        QTest::newRow("b: linked with a member of another") << "b2";
        QTest::newRow("c: plain with linked") << "c";
        QTest::newRow("c: member of another with linked") << "c2";
        QTest::newRow("d: members of two linked selections") << "d";
    }

    void linkCasesKeepBackPointers()
    {
        QFETCH(QString, kind);
        const SelectionPtr a = addTo(m_group, 10.0, 20.0, QStringLiteral("A"));
        const SelectionPtr b = addTo(m_group, 30.0, 40.0, QStringLiteral("B"));
        const SelectionPtr d = addTo(m_group, 50.0, 60.0, QStringLiteral("D"));
        const SelectionPtr e = addTo(m_group, 70.0, 80.0, QStringLiteral("E"));
        const SelectionPtr x = addTo(m_group, 90.0, 95.0, QStringLiteral("X"));
        // Every case starts from two links, {A, B} held by l1 and {D, E} held by l2, with X on its
        // own.
        a->link(b);
        d->link(e);
        const SelectionPtr l1 = a->linkedSelection();
        const SelectionPtr l2 = d->linkedSelection();
        QCOMPARE(linkFault(m_group), QString());

        SelectionList expected;
        if (kind == QLatin1String("a")) {
            // Two linked selections merge: the one link() is called on takes over the members of
            // the other.
            l1->link(l2);
            expected = {a, b, d, e};
        } else if (kind == QLatin1String("b")) {
            l1->link(x);
            expected = {a, b, x};
        } else if (kind == QLatin1String("b2")) {
            // D moves to l1, which leaves E alone in l2, and a link with one member is dissolved.
            l1->link(d);
            expected = {a, b, d};
        } else if (kind == QLatin1String("c")) {
            x->link(l1);
            expected = {a, b, x};
        } else if (kind == QLatin1String("c2")) {
            // The call goes the other way round, but l1 still survives and D leaves l2, just as in
            // case b2.
            d->link(l1);
            expected = {a, b, d};
        } else {
            // Linking two members joins their whole links, so E comes along although it was not
            // named.
            a->link(d);
            expected = {a, b, d, e};
        }
        QCOMPARE(linkFault(m_group), QString());
        QCOMPARE(pointers(l1->linkedSelections()), pointers(expected));
        for (const SelectionPtr &s : expected)
            QCOMPARE(s->linkedSelection(), l1);
        // A linked selection that was merged away or left with one member is out of the group.
        if (kind != QLatin1String("b") && kind != QLatin1String("c")) {
            QVERIFY(!m_group->selections().contains(l2));
            // E is either free, after D moved away alone, or has been taken over by l1. It must
            // not still point at l2.
            QVERIFY(!e->hasLinks() || e->linkedSelection() == l1);
        }
        if (kind == QLatin1String("a") || kind == QLatin1String("d"))
            QVERIFY(l2->linkedSelections().isEmpty());
        // Once out of the group, l2 is beyond the reach of cleanup(), so any members it still
        // lists are released here.
        l2->clearLinkedSelections();
    }

    void failedLookupChangesNothing()
    {
        const SelectionPtr a = addTo(m_group, 10.0, 20.0);
        auto stray = SelectionPtr::create(m_group, 30.0, 40.0, false); // never added
        // The group finds selections by UUID, and the error text names the one it could not find.
        const QString uuid = stray->property(QStringLiteral("UUID")).toString();
        try {
            stray->link(a);
            QFAIL("no error");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("A selection with UUID = %1 does not exist.").arg(uuid));
        }
        // The lookup has to fail before anything is changed; otherwise one side could be left
        // pointing at a link that was never completed.
        QVERIFY(!a->hasLinks());
        QVERIFY(!stray->hasLinks());
        QCOMPARE(m_group->count(), 1);
    }

    void emptyComponentListsThrow()
    {
        Selection plain(m_group, 1.0, 2.0, false);
        QVERIFY_EXCEPTION_THROWN(plain.firstLink(), std::runtime_error);
        try {
            plain.firstLink();
        } catch (const std::runtime_error &e) {
            QCOMPARE(e.what(), "Tried getting the first link of a selection that has no links.");
        }
        try {
            plain.lastLink();
        } catch (const std::runtime_error &e) {
            QCOMPARE(e.what(), "Tried getting the last link of a selection that has no links.");
        }
        // Flagged as linked but without members. Its times come from its members, so each time
        // query throws, including the one made through a property name.
        Selection empty(m_group, true);
        QVERIFY_EXCEPTION_THROWN(empty.startTimestamp(), std::runtime_error);
        QVERIFY_EXCEPTION_THROWN(empty.duration(), std::runtime_error);
        QVERIFY_EXCEPTION_THROWN(empty.property(QStringLiteral("Start time")), std::runtime_error);
        // The lock was released on the way out.
        QVERIFY(empty.isLinked());

        // Ignored while the flag is false, but still announced.
        QSignalSpy changed(&plain, &Selection::changed);
        // The list belongs to linked selections only, so a plain one drops it, but changed is
        // emitted all the same.
        plain.setLinkedSelections({SelectionPtr::create(m_group, 1.0, 2.0, false)});
        QVERIFY(plain.linkedSelections().isEmpty());
        QCOMPARE(changed.count(), 1);
    }

    void unlinkDissolvesATwoMemberLink()
    {
        const SelectionPtr a = addTo(m_group, 10.0, 20.0, QStringLiteral("A"));
        const SelectionPtr b = addTo(m_group, 30.0, 40.0, QStringLiteral("B"));
        a->link(b);
        const SelectionPtr l = a->linkedSelection();
        // A short name, so that the recorded order below is easy to read.
        l->setName(QStringLiteral("L"));

        QStringList order;
        QObject context;
        for (const SelectionPtr &s : {a, b, l}) {
            // The lambda keeps a plain pointer: a shared one would be held by the connection and
            // keep the selection alive. The context object ends the connections when the test
            // returns.
            Selection *raw = s.data();
            connect(raw, &Selection::changed, &context, [&order, raw] { order.append(raw->name()); });
        }
        a->unlink(b);
        // One signal each, in a fixed order: the linked selection, then B, which was unlinked,
        // then A, which is freed because a link needs two members.
        QCOMPARE(order, (QStringList{QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("A")}));
        QVERIFY(!m_group->selections().contains(l));
        QVERIFY(!a->hasLinks());
        QVERIFY(!b->hasLinks());
        // The dissolved linked selection still lists A although A no longer points back. That is
        // allowed, since the link rules cover only what is in the group.
        QCOMPARE(l->linkedSelections(), SelectionList{a});

        // Has to be set before the call that logs. If the message never comes, Qt Test fails the
        // test.
        QTest::ignoreMessage(QtDebugMsg, "Tried unlinking a selection from itself...");
        a->unlink(a);
    }

    void unlinkKeepsALargerLink()
    {
        const SelectionPtr a = addTo(m_group, 10.0, 20.0);
        const SelectionPtr b = addTo(m_group, 30.0, 40.0);
        const SelectionPtr c = addTo(m_group, 50.0, 60.0);
        a->link(b);
        a->link(c);
        const SelectionPtr l = a->linkedSelection();
        // Two of three members remain, which is enough for the link to stay, unlike in the
        // two-member case.
        a->unlink(c);
        QVERIFY(!c->hasLinks());
        QVERIFY(m_group->selections().contains(l));
        QCOMPARE(pointers(l->linkedSelections()), pointers({a, b}));
        QCOMPARE(linkFault(m_group), QString());
        // A plain selection has nothing to unlink from.
        QSignalSpy changed(c.data(), &Selection::changed);
        c->unlink(a);
        QCOMPARE(changed.count(), 0);
    }

    void releasingAnUnlistedComponentEndsCleanly()
    {
        const SelectionPtr a = addTo(m_group, 10.0, 20.0);
        // Put together by hand, because link() always starts with two members and this case needs
        // a linked selection that lists just one.
        auto l = SelectionPtr::create(m_group, true);
        l->setLinkedSelections({a});
        a->setLinkedSelection(l);
        m_group->addSelection(l);
        {
            auto b = SelectionPtr::create(m_group, 30.0, 40.0, false);
            b->setLinkedSelection(l); // points at L, but L does not list it
        }
        // The end of the block destroyed B, which still pointed at L. L lists fewer than two
        // members, so it is dissolved: it leaves the group and A is freed.
        QVERIFY(!m_group->selections().contains(l));
        QVERIFY(!a->hasLinks());

        // With two listed, releasing an unlisted one leaves L alone.
        const SelectionPtr c = addTo(m_group, 50.0, 60.0);
        a->link(c);
        const SelectionPtr l2 = a->linkedSelection();
        {
            auto d = SelectionPtr::create(m_group, 70.0, 80.0, false);
            d->setLinkedSelection(l2);
        }
        QVERIFY(m_group->selections().contains(l2));
        QCOMPARE(linkFault(m_group), QString());

        // The group itself drops the last reference while it reads a new form.
        const SelectionPtr e = addTo(m_group, 90.0, 95.0);
        auto l3 = SelectionPtr::create(m_group, true);
        l3->setLinkedSelections({e});
        e->setLinkedSelection(l3);
        m_group->addSelection(l3);
        {
            // Once added, F is kept alive only by the group after this block ends, so it will be
            // destroyed while the group is at work.
            auto f = SelectionPtr::create(m_group, 96.0, 97.0, false);
            f->setLinkedSelection(l3);
            m_group->addSelection(f);
        }
        // The new form holds no selections, so the old ones are dropped inside read(). Releasing F
        // dissolves its link, which reaches back into the group in the middle of that work and
        // must neither hang nor bring anything back.
        m_group->read(QJsonObject{
            {QStringLiteral("Properties"), QJsonObject{{QStringLiteral("Name"), QStringLiteral("Zircons")}}}});
        QCOMPARE(m_group->count(), 0);
        QVERIFY(!e->hasLinks());
    }

    void jsonReadsSecondsOrMilliseconds_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("seconds");
        // Large values are taken as milliseconds and divided by 1000: 1.7e12 becomes 1.7e9
        // seconds.
        QTest::newRow("milliseconds") << 1.7e12 << 1.7e9;
        QTest::newRow("seconds") << 1.7e9 << 1.7e9;
        // A value of exactly 5e11 is still read as seconds and left as it is.
        QTest::newRow("boundary stays seconds") << 5e11 << 5e11;
    }

    void jsonReadsSecondsOrMilliseconds()
    {
        QFETCH(double, stored);
        QFETCH(double, seconds);
        Selection s(m_group, false);
        s.read(QJsonObject{{QStringLiteral("StartTime"), stored}, {QStringLiteral("EndTime"), stored}});
        QCOMPARE(s.startTimestamp(), seconds);
        QCOMPARE(s.endTimestamp(), seconds);
    }

    void jsonCoordsAreSinglePrecisionPairs()
    {
        Selection s(m_group, false);
        // Only arrays of exactly two numbers count. The entries with one and three are dropped,
        // which leaves three of the five.
        const QJsonArray coords{QJsonArray{1.5, 2.25}, QJsonArray{3}, QJsonArray{4, 5, 6}, QJsonArray{7, 8},
                                QJsonArray{0.1, -0.1}};
        s.read(QJsonObject{{QStringLiteral("Properties"), QJsonObject{{QStringLiteral("Coords"), coords}}}});
        const QList<QPointF> points = s.property(QStringLiteral("Coords")).value<QList<QPointF>>();
        QCOMPARE(points.size(), 3);
        QCOMPARE(points.at(0), QPointF(1.5, 2.25));
        QCOMPARE(points.at(1), QPointF(7, 8));
        // Coordinates pass through float, and 0.1 as a float is about 0.1000000015. The next check
        // makes sure that this precision loss really happens.
        QCOMPARE(points.at(2).x(), double(0.1f));
        QVERIFY(points.at(2).x() != 0.1);
        // No UUID stored: none afterwards.
        QVERIFY(!s.property(QStringLiteral("UUID")).isValid());

        QJsonObject out;
        s.write(out);
        const QJsonArray written =
            out.value(QStringLiteral("Properties")).toObject().value(QStringLiteral("Coords")).toArray();
        // Dropped entries don't return: what is written is the list as it was read, not the
        // original array.
        QCOMPARE(written.size(), 3);
        QCOMPARE(written.at(1).toArray(), (QJsonArray{7.0, 8.0}));
    }

    // The JSON form reads the times under the lock their setters take on another thread (a race that
    // ThreadSanitizer reports otherwise); every written pair is one the setter left.
    void writeOnAWorkerWhileTimesChange()
    {
        // The starting pair already fits the pattern tested below, a whole start and an end on the
        // half, so a write before the first change passes too.
        const SelectionPtr s = addTo(m_group, 0.0, 0.5);
        std::atomic<bool> stop{false};
        std::thread setter([&] {
            for (int i = 1; i <= 2000; ++i) {
                // Start and end are set by two separate calls, so a write may see the new start
                // with the old end, such as 7 and 6.5. The check below therefore looks at each
                // number alone.
                s->setStartTimestamp(double(i));
                s->setEndTimestamp(i + 0.5);
            }
            stop = true;
        });
        int rounds = 0;
        int torn = 0;
        // Runs at least once, even if the setter thread finishes before the first write.
        do {
            QJsonObject json;
            s->write(json);
            const double start = json.value(QStringLiteral("StartTime")).toDouble();
            const double end = json.value(QStringLiteral("EndTime")).toDouble();
            // Exact comparison is fine here, because whole numbers and halves up to 2000.5 have
            // exact doubles.
            torn += start != std::floor(start) || end - std::floor(end) != 0.5 ? 1 : 0;
            ++rounds;
        } while (!stop);
        // The thread uses s and stop by reference, so it has to end before they go out of scope.
        setter.join();
        QCOMPARE(torn, 0);
        QVERIFY(rounds > 0);
        // Signals emitted on the setter thread are queued for receivers that live in this one;
        // they are delivered here, not during a later test.
        QCoreApplication::processEvents();
    }

    void jsonRoundTrip()
    {
        const SelectionPtr s = addTo(m_group, 10.5, 12.5, QStringLiteral("Z1"));
        s->setComment(QStringLiteral("rim"));
        s->setProperty(QStringLiteral("Spot"), 3);
        // The name starts with duration, so the stored text is hidden and the computed length is
        // written: 12.5 - 10.5 = 2.0.
        s->setProperty(QStringLiteral("Duration note"), QStringLiteral("ignored"));
        s->setErrorStatus(Selection::sesERROR);
        QJsonObject json;
        s->write(json);
        QCOMPARE(json.value(QStringLiteral("StartTime")).toDouble(), 10.5);
        QCOMPARE(json.value(QStringLiteral("EndTime")).toDouble(), 12.5);
        const QJsonObject props = json.value(QStringLiteral("Properties")).toObject();
        QCOMPARE(props.value(QStringLiteral("Duration note")).toDouble(), 2.0);
        QCOMPARE(props.value(QStringLiteral("UUID")).toString(), s->property(QStringLiteral("UUID")).toString());
        const QJsonObject info = json.value(QStringLiteral("LinkInfo")).toObject();
        // The defaults true here and "x" below differ from the expected values, so a missing key
        // fails instead of passing as false or empty.
        QCOMPARE(info.value(QStringLiteral("IsLinked")).toBool(true), false);
        QCOMPARE(info.value(QStringLiteral("LinkedSelection")).toString(QStringLiteral("x")), QString());
        QCOMPARE(info.value(QStringLiteral("Links")).toArray(), QJsonArray());

        // Takes on the same UUID but is never added to the group, so lookups by UUID still find
        // just one selection.
        Selection copy(m_group, false);
        copy.read(json);
        QCOMPARE(copy.property(QStringLiteral("UUID")), s->property(QStringLiteral("UUID")));
        QCOMPARE(copy.name(), QStringLiteral("Z1"));
        QCOMPARE(copy.comment(), QStringLiteral("rim"));
        QCOMPARE(copy.startTimestamp(), 10.5);
        QCOMPARE(copy.endTimestamp(), 12.5);
        QCOMPARE(copy.property(QStringLiteral("Spot")).toDouble(), 3.0);
        // The error status is not carried over: it was sesERROR when written and is sesOK after
        // reading.
        QCOMPARE(copy.errorStatus(), Selection::sesOK);
        // Links are not resolved while reading; the link data stays on the selection as a map
        // property.
        QVERIFY(copy.property(QStringLiteral("LinkInfo")).canConvert<QVariantMap>());

        // Links are written by UUID.
        const SelectionPtr other = addTo(m_group, 20.0, 30.0);
        s->link(other);
        QJsonObject linked;
        s->linkedSelection()->write(linked);
        QJsonObject member;
        s->write(member);
        const QJsonObject linkedInfo = linked.value(QStringLiteral("LinkInfo")).toObject();
        QCOMPARE(linkedInfo.value(QStringLiteral("IsLinked")).toBool(), true);
        // The linked selection would answer 10.5 when asked for its start, but its stored time is
        // 0.0, because its times are derived from the members.
        QCOMPARE(linked.value(QStringLiteral("StartTime")).toDouble(), 0.0);
        QCOMPARE(linkedInfo.value(QStringLiteral("Links")).toArray().size(), 2);
        // The reference goes both ways in the JSON: the linked selection lists its members, and
        // each member names the linked selection by UUID.
        QCOMPARE(
            member.value(QStringLiteral("LinkInfo")).toObject().value(QStringLiteral("LinkedSelection")).toString(),
            s->linkedSelection()->property(QStringLiteral("UUID")).toString());
    }
};

MIRELO_TEST(TestSelection)
#include "tst_selection.moc"
