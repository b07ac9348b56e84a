/*
 * Checks what the session object and the core data classes promise: one session for the whole
 * process, the defaults of selection groups, and the computed properties of selections. The groups
 * are built on the data manager that Session() returns but are not added to it. A group whose
 * selections point back to it therefore has to be emptied by the test itself. The defaults test
 * also writes to the application's persistent settings and removes those keys again.
 */
#include "channels/timeseriesdata.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectioncycles.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <QThread>
#include <cmath>

#include <memory>

class TestStandIns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionIsOneObjectAcrossThreads()
    {
        // Each thread writes only its own element and both are joined before the first read, so
        // the array needs no lock.
        SessionManager *seen[2] = {nullptr, nullptr};
        std::unique_ptr<QThread> a(QThread::create([&] { seen[0] = &Session(); }));
        std::unique_ptr<QThread> b(QThread::create([&] { seen[1] = &Session(); }));
        a->start();
        b->start();
        a->wait();
        b->wait();
        QVERIFY(seen[0] != nullptr);
        QCOMPARE(seen[0], seen[1]);
        QCOMPARE(seen[0], &Session());

        // The data manager is a QObject child of the session, whereas the results manager has no
        // parent, so QObject parentage will not delete it.
        DataManager *data = Session().data();
        QVERIFY(data != nullptr);
        QCOMPARE(data->parent(), static_cast<QObject *>(&Session()));
        QVERIFY(Session().results() != nullptr);
        QCOMPARE(Session().results()->parent(), static_cast<QObject *>(nullptr));

        TimeSeriesData channel(QStringLiteral("Ca44"), TimeSeriesData::tsInput, TimeSeriesData::ColumnPtr::create(),
                               TimeSeriesData::ColumnPtr::create());
        QCOMPARE(channel.dataManager(), data);

        // Lookup by name gives UnknownType until a type has been registered under exactly this
        // spelling.
        QVERIFY(QMetaType::type("QSharedPointer<Selection>") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("QSharedPointer<SelectionGroup>") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("QSharedPointer<MireloImportedFile>") != QMetaType::UnknownType);
    }

    // An invalid QVariant stands for a setting that was not stored, and both configurable types
    // then fall back to 23. A stored 11 or 4 replaces that default, while a sample group gives 0
    // even with 11 stored.
    void namedGroupHasItsDefaults_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<int>("splineType");
        QTest::newRow("baseline, no setting") << int(SelectionGroup::sgBaseline) << QVariant() << 23;
        QTest::newRow("reference, no setting") << int(SelectionGroup::sgReferenceMaterial) << QVariant() << 23;
        QTest::newRow("baseline, setting") << int(SelectionGroup::sgBaseline) << QVariant(11) << 11;
        QTest::newRow("reference, setting") << int(SelectionGroup::sgReferenceMaterial) << QVariant(4) << 4;
        QTest::newRow("sample ignores settings") << int(SelectionGroup::sgSample) << QVariant(11) << 0;
    }

    void namedGroupHasItsDefaults()
    {
        QFETCH(int, type);
        QFETCH(QVariant, setting);
        QFETCH(int, splineType);
        {
            // Removing the whole section first keeps an earlier row's values out of this one. The
            // block ends the life of the QSettings object, which writes its pending changes,
            // before the group below is built.
            QSettings settings;
            settings.remove(QStringLiteral("Splines"));
            if (setting.isValid()) {
                settings.setValue(QStringLiteral("Splines/BaselineDefault"), setting);
                settings.setValue(QStringLiteral("Splines/ReferenceMaterialDefault"), setting);
            }
        }
        SelectionGroup group(Session().data(), QStringLiteral("G1"), SelectionGroup::SelectionGroupType(type));
        QCOMPARE(group.name(), QStringLiteral("G1"));
        QCOMPARE(int(group.type()), type);
        QCOMPARE(int(group.splineType()), splineType);
        QCOMPARE(group.property("Internal element").toString(), QStringLiteral("--"));
        QCOMPARE(group.property("Internal units").toString(), QStringLiteral("--"));
        // A missing property would convert to 0.0, so NaN also shows that the value was really
        // set.
        QVERIFY(std::isnan(group.property("Internal value").toDouble()));
        QVERIFY(!group.uuid().isNull());
        QCOMPARE(group.count(), 0);
        // A failed check above returns before this line, so the removal at the top of the slot is
        // still needed.
        QSettings().remove(QStringLiteral("Splines"));
    }

    void blankGroupHasNothing()
    {
        // Without a name the group lacks the named group's defaults: Internal value is absent
        // here, not NaN. It still gets a uuid of its own.
        SelectionGroup group(Session().data());
        QVERIFY(group.name().isEmpty());
        QCOMPARE(int(group.type()), 0);
        QCOMPARE(int(group.splineType()), 0);
        QVERIFY(!group.property("Internal value").isValid());
        QVERIFY(group.uuid() != SelectionGroup(Session().data()).uuid());
    }

    void addSelectionSortsAndRelays()
    {
        auto group =
            QSharedPointer<SelectionGroup>::create(Session().data(), QStringLiteral("S"), SelectionGroup::sgSample);
        // The later selection is added first, so finding early at the front shows that the group
        // orders by time and not by insertion.
        auto late = QSharedPointer<Selection>::create(group, 50.0, 60.0, false);
        auto early = QSharedPointer<Selection>::create(group, 10.0, 20.0, false);
        QSignalSpy changed(group.data(), &SelectionGroup::changed);
        QSignalSpy created(group.data(), &SelectionGroup::selectionsCreated);
        group->addSelection(late);
        group->addSelection(early);
        QCOMPARE(group->count(), 2);
        QCOMPARE(group->selections().first(), early);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(created.count(), 2);
        QCOMPARE(created.last().first().value<QList<QSharedPointer<Selection>>>(), {early});

        QSignalSpy relayed(group.data(), &SelectionGroup::selectionPropertiesChanged);
        early->setProperty(QStringLiteral("Comment"), QStringLiteral("x"));
        QCOMPARE(relayed.count(), 1);

        // The group's connections must not keep its selections alive.
        {
            auto other =
                QSharedPointer<SelectionGroup>::create(Session().data(), QStringLiteral("T"), SelectionGroup::sgSample);
            // With a null group, lone holds no reference to other, so resetting other really
            // destroys that group. Once both pointers are gone, only something left behind by
            // addSelection could keep the selection alive.
            auto lone = QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), 1.0, 2.0, false);
            QWeakPointer<Selection> loneWeak = lone;
            other->addSelection(lone);
            lone.reset();
            other.reset();
            QVERIFY(loneWeak.isNull());
        }
        // The group is not in the store: it gives up its selections here, as the store would.
        cutSelectionCycles(group.data(), group->selections());
        // The selections hold the group while its list holds them, a loop of shared pointers that
        // would free neither. The cut above takes the list as its argument, so it has to run
        // before the list is emptied.
        group->clearSelections();
    }

    void selectionAnswersPseudoNames()
    {
        auto group = QSharedPointer<SelectionGroup>::create(Session().data(), QStringLiteral("Zircons"),
                                                            SelectionGroup::sgSample);
        // Times are seconds since the epoch. From 100 and 130.5 follow a duration of 30.5, a
        // middle of (100 + 130.5) / 2 = 115.25 and an end of 130500 ms.
        Selection selection(group, 100.0, 130.5, false);
        QCOMPARE(selection.property(QStringLiteral("Duration")).toDouble(), 30.5);
        QCOMPARE(selection.property(QStringLiteral("DURATION (s)")).toDouble(), 30.5);
        QCOMPARE(selection.property(QStringLiteral("start time")).toString(),
                 QDateTime::fromMSecsSinceEpoch(100000).toString(Qt::TextDate));
        QCOMPARE(selection.property(QStringLiteral("End Time")).toString(),
                 QDateTime::fromMSecsSinceEpoch(130500).toString(Qt::TextDate));
        QCOMPARE(selection.property(QStringLiteral("Mid time of day")).toDouble(), 115.25);
        QCOMPARE(selection.property(QStringLiteral("group name")).toString(), QStringLiteral("Zircons"));
        QVERIFY(!selection.property(QStringLiteral("no such thing")).isValid());
        // Lookup ignores case but not spaces: the trailing one makes this an unknown name, which
        // gives an invalid QVariant.
        QVERIFY(!selection.property(QStringLiteral("start time ")).isValid());
        QVERIFY(!selection.property(QStringLiteral("UUID")).toString().isEmpty());
        QVERIFY(selection.name().isEmpty());
        QCOMPARE(selection.errorStatus(), Selection::sesOK);
        QCOMPARE(selection.startDateTime().toMSecsSinceEpoch(), qint64(100000));
        QVERIFY(!selection.isLinked());
        QVERIFY(selection.linkedSelections().isEmpty());

        QSignalSpy propertyChanged(&selection, &Selection::propertyChanged);
        selection.setProperty(QStringLiteral("Name"), QStringLiteral("Z1"));
        QCOMPARE(propertyChanged.count(), 1);
        QCOMPARE(selection.name(), QStringLiteral("Z1"));
    }

    void resultsManagerTakesItsParent()
    {
        QObject parent;
        // The parent on the stack owns the manager and deletes it when the slot ends.
        auto *results = new ResultsManager(&parent);
        QCOMPARE(results->parent(), &parent);
    }
};

MIRELO_TEST(TestStandIns)
#include "tst_standins.moc"
