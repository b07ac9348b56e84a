/*
 * Checks how the session reacts when its data store or its settings announce a change. The cases
 * emit the signals by hand, or call the methods that lead to them, and read the outcome from the
 * session's two modified flags, from the updateStart signals of the results and spline managers,
 * and from the identity of cached splines. An unchanged spline pointer means the cache was left
 * alone; a new one means the entry was dropped and computed again. The session is shared, so cases
 * that read the flags reset them just before the change.
 */
#include "channels/timeseriesdata.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QSignalSpy>
#include <QtTest>

#include <thread>

namespace {

using GroupPtr = QSharedPointer<SelectionGroup>;
using ChannelPtr = QSharedPointer<TimeSeriesData>;

// Ten points, times 0 to 9 and values 100 to 190, so that time 3 holds 130.
ChannelPtr channel(const QString &name)
{
    auto time = TimeSeriesData::ColumnPtr::create(arma::linspace<arma::vec>(0.0, 9.0, 10));
    auto data = TimeSeriesData::ColumnPtr::create(arma::linspace<arma::vec>(100.0, 190.0, 10));
    return ChannelPtr::create(name, TimeSeriesData::tsInput, time, data);
}

GroupPtr group(const QString &name, SelectionGroup::SelectionGroupType type)
{
    return GroupPtr::create(Session().data(), name, type);
}

// Splines are evaluated on the session's index time: give the session one.
void ensureIndexTime()
{
    DataManager *data = Session().data();
    // Nothing removes this channel again, so later calls find the index time filled and skip the
    // block.
    if (data->indexTime()->is_empty()) {
        data->registerTimeSeries(TimeSeriesData::tsInput, channel(QStringLiteral("IndexSource")), true);
        data->calculateTotalBeam();
    }
}

// The cases make their calibrationModified spies before calling this and count from 0, so clearing
// the flags must not emit that signal.
void resetFlags()
{
    Session().setSessionModified(false);
    Session().setCalibrationModified(false);
}

} // namespace

class TestWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectionAndGroupChanges_data()
    {
        QTest::addColumn<int>("type");
        // Of the three types, only a sample leaves the calibration flag down.
        QTest::addColumn<bool>("calibration");
        QTest::newRow("sample") << int(SelectionGroup::sgSample) << false;
        QTest::newRow("baseline") << int(SelectionGroup::sgBaseline) << true;
        QTest::newRow("reference material") << int(SelectionGroup::sgReferenceMaterial) << true;
    }

    void selectionAndGroupChanges()
    {
        QFETCH(int, type);
        QFETCH(bool, calibration);
        SessionManager &session = Session();
        DataManager *data = session.data();
        const GroupPtr g = group(QStringLiteral("G"), SelectionGroup::SelectionGroupType(type));
        const auto selection = QSharedPointer<Selection>::create(g, 1.0e9, 1.0e9 + 30.0, false);

        QSignalSpy calibrationSignal(&session, &SessionManager::calibrationModified);
        QSignalSpy resultsUpdate(session.results(), &ResultsManager::updateStart);

        resetFlags();
        emit data->selectionChanged(selection);
        QCOMPARE(resultsUpdate.count(), 1);
        QVERIFY(session.sessionModified());
        QCOMPARE(session.isCalibrationModified(), calibration);
        QCOMPARE(calibrationSignal.count(), calibration ? 1 : 0);

        resetFlags();
        emit data->selectionGroupChanged(g);
        // The spies run on through both emissions. The count of 1 is still that of the selection:
        // a changed group marks the session but starts no results update, while
        // calibrationModified goes from 1 to 2 for a baseline.
        QCOMPARE(resultsUpdate.count(), 1);
        QVERIFY(session.sessionModified());
        QCOMPARE(session.isCalibrationModified(), calibration);
        QCOMPARE(calibrationSignal.count(), calibration ? 2 : 0);
    }

    void dataManagerChangesMarkTheSessionModified_data()
    {
        QTest::addColumn<QByteArray>("signal");
        // The names only select a branch in the test; a name without a branch would emit nothing
        // and fail on the session flag. The two with a blank stand for real calls that create or
        // remove a group.
        for (const char *name :
             {"channelCreated", "channelDeleted", "dataChanged", "drsFinishedSuccessfully", "logsChanged",
              "objectNameChanged", "selectionPropertiesChanged", "selectionsChanged", "notesChanged", "group created",
              "group removed", "selectionsCreated", "selectionsDeleted"})
            QTest::newRow(name) << QByteArray(name);
    }

    void dataManagerChangesMarkTheSessionModified()
    {
        QFETCH(QByteArray, signal);
        SessionManager &session = Session();
        DataManager *data = session.data();
        QSignalSpy calibrationSignal(&session, &SessionManager::calibrationModified);
        resetFlags();
        // Two branches need a word: setObjectName() emits only when the name differs, hence the
        // added x, and setNotes() must count as a change even with the text unchanged.
        if (signal == "channelCreated")
            emit data->channelCreated(QStringLiteral("Sr88"));
        else if (signal == "channelDeleted")
            emit data->channelDeleted(QStringLiteral("Sr88"));
        else if (signal == "dataChanged")
            emit data->dataChanged();
        else if (signal == "drsFinishedSuccessfully")
            emit data->drsFinishedSuccessfully();
        else if (signal == "logsChanged")
            emit data->logsChanged();
        else if (signal == "objectNameChanged")
            data->setObjectName(data->objectName() + QStringLiteral("x"));
        else if (signal == "selectionPropertiesChanged")
            emit data->selectionPropertiesChanged();
        else if (signal == "selectionsChanged")
            emit data->selectionsChanged();
        else if (signal == "notesChanged")
            session.setNotes(session.notes());
        else if (signal == "group created")
            data->createSelectionGroup(QStringLiteral("Made"), SelectionGroup::sgSample);
        else if (signal == "group removed") {
            // Creating the group marks the session as modified already. Without the second reset
            // the row would pass even if the removal did nothing.
            const GroupPtr made = data->createSelectionGroup(QStringLiteral("Removed"), SelectionGroup::sgSample);
            resetFlags();
            data->removeSelectionGroup(made);
        } else if (signal == "selectionsCreated")
            emit data->selectionsCreated(group(QStringLiteral("G"), SelectionGroup::sgSample), {});
        else if (signal == "selectionsDeleted")
            emit data->selectionsDeleted(group(QStringLiteral("G"), SelectionGroup::sgSample), {});
        QVERIFY(session.sessionModified());
        QVERIFY(!session.isCalibrationModified());
        QCOMPARE(calibrationSignal.count(), 0);
    }

    void channelChangeWithoutActiveGroupChangesNothing()
    {
        SessionManager &session = Session();
        DataManager *data = session.data();
        data->setActiveSelectionGroup(GroupPtr());
        QSignalSpy splineUpdate(session.splines(), &SplineManager::updateStart);
        resetFlags();
        // Not a held channel either: without an active group it is never looked up.
        emit data->channelChanged(QStringLiteral("Sr88"));
        // A handler that was queued gets its chance to run before the zero is checked.
        QCoreApplication::processEvents();
        QCOMPARE(splineUpdate.count(), 0);
        QVERIFY(!session.sessionModified());
    }

    // The handler runs on the emitting thread: the refit is done before the worker's emit returns.
    void channelChangeRefitsTheActiveGroupsSpline()
    {
        SessionManager &session = Session();
        DataManager *data = session.data();
        SplineManager *splines = session.splines();
        const GroupPtr active = group(QStringLiteral("NIST614"), SelectionGroup::sgReferenceMaterial);
        const GroupPtr other = group(QStringLiteral("Baseline_2"), SelectionGroup::sgBaseline);
        const ChannelPtr sr = channel(QStringLiteral("Sr86"));
        const ChannelPtr ba = channel(QStringLiteral("Ba138"));
        // channelChanged carries only a name, so the channels have to be in the store for the
        // handler to find them.
        data->registerTimeSeries(TimeSeriesData::tsInput, sr, false);
        data->registerTimeSeries(TimeSeriesData::tsInput, ba, false);
        ensureIndexTime();
        // Holding the old pointers matters: as long as they live, a new spline cannot get the same
        // address, and the comparisons below stay conclusive.
        const ChannelPtr activeSr = splines->spline(active, sr);
        const ChannelPtr activeBa = splines->spline(active, ba);
        const ChannelPtr otherSr = splines->spline(other, sr);
        data->setActiveSelectionGroup(active);

        QSignalSpy splineUpdate(splines, &SplineManager::updateStart);
        resetFlags();
        // No events are processed between join() and the checks, so a handler queued to this
        // thread would show as a count of 0.
        std::thread([data] { emit data->channelChanged(QStringLiteral("Sr86")); }).join();
        QCOMPARE(splineUpdate.count(), 1);
        QVERIFY(session.sessionModified());
        // Only the pair of active group and changed channel is computed anew: Ba138 of the same
        // group and Sr86 of the other group keep their splines.
        QVERIFY(splines->spline(active, sr) != activeSr);
        QCOMPARE(splines->spline(active, ba), activeBa);
        QCOMPARE(splines->spline(other, sr), otherSr);

        // The store and the active group outlive the case, so both are put back for the next one.
        data->setActiveSelectionGroup(GroupPtr());
        data->removeTimeSeries(sr);
        data->removeTimeSeries(ba);
    }

    void deletedChannelsAndGroupsArePruned()
    {
        SessionManager &session = Session();
        DataManager *data = session.data();
        SplineManager *splines = session.splines();
        ResultsManager *results = session.results();
        const GroupPtr baseline = group(QStringLiteral("Baseline_1"), SelectionGroup::sgBaseline);
        const GroupPtr nist = group(QStringLiteral("NIST610"), SelectionGroup::sgReferenceMaterial);
        const auto spot = QSharedPointer<Selection>::create(nist, 1.0e9, 1.0e9 + 30.0, false);
        const ChannelPtr sr = channel(QStringLiteral("Sr88"));
        const ChannelPtr ba = channel(QStringLiteral("Ba137"));
        ensureIndexTime();

        const ChannelPtr baselineSr = splines->spline(baseline, sr);
        const ChannelPtr baselineBa = splines->spline(baseline, ba);
        const ChannelPtr nistSr = splines->spline(nist, sr);
        const ChannelPtr nistBa = splines->spline(nist, ba);
        QVERIFY(baselineSr && baselineBa && nistSr && nistBa);
        // Asking twice gives the same pointer; without this cache hit the inequalities below would
        // prove nothing.
        QCOMPARE(splines->spline(baseline, sr), baselineSr);
        *results->result_ptr(spot, sr) = Result(42.0, 1.0);
        *results->result_ptr(spot, ba) = Result(7.0, 1.0);

        emit data->channelDeleted(QStringLiteral("Sr88"));
        QCoreApplication::processEvents();
        // One channel name prunes across both groups: the two Sr88 splines are new, the two Ba137
        // splines stay, and the result of 42 is gone while 7 is kept.
        QVERIFY(splines->spline(baseline, sr) != baselineSr);
        QVERIFY(splines->spline(nist, sr) != nistSr);
        QCOMPARE(splines->spline(baseline, ba), baselineBa);
        QCOMPARE(splines->spline(nist, ba), nistBa);
        QVERIFY(results->result_ptr(spot, sr)->value() != 42.0);
        QCOMPARE(results->result_ptr(spot, ba)->value(), 7.0);

        // Ba137 of the baseline is still cached from before, which makes it the witness for the
        // removal of its group.
        emit data->selectionGroupDeleted(baseline);
        QCoreApplication::processEvents();
        QVERIFY(splines->spline(baseline, ba) != baselineBa);
        QCOMPARE(splines->spline(nist, ba), nistBa);
    }

    void settingsChangeDropsEverySpline()
    {
        SessionManager &session = Session();
        DataManager *data = session.data();
        SplineManager *splines = session.splines();
        const GroupPtr nist = group(QStringLiteral("NIST612"), SelectionGroup::sgReferenceMaterial);
        const ChannelPtr sr = channel(QStringLiteral("Sr88"));
        ensureIndexTime();
        const ChannelPtr cached = splines->spline(nist, sr);

        QSignalSpy selections(data, &DataManager::selectionsChanged);
        resetFlags();
        emit session.settingsChanged();
        QCoreApplication::processEvents();
        // The change of settings comes out of the store as exactly one selectionsChanged.
        QCOMPARE(selections.count(), 1);
        QVERIFY(session.sessionModified());
        QVERIFY(splines->spline(nist, sr) != cached);
    }
};

MIRELO_TEST(TestWiring)
#include "tst_wiring.moc"
