/*
 * Drives the spline manager through the global session and checks what it computes, caches, logs
 * and refuses. Each case builds groups and selections with the helpers below, hands a synthetic or
 * recorded channel to the manager and reads the result back at chosen times on the session's index
 * time. The session is shared by all cases, so channels, file records and log entries left by one
 * are still there for the next. That makes the declaration order matter: the second case registers
 * the channel that gives the session its index time, and later cases build on it. Preferences go
 * through QSettings and are taken back when their scope ends.
 */
#include "splinetesthelpers.h"
#include "testpaths.h"
#include "testregistry.h"

#include "channels/timeseriesdata.h"
#include "records/importedmassspecfile.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectioncycles.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/newsplineinterpolator.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

using namespace splinetest;

namespace {

using Column = arma::Col<double>;
using ColumnPtr = QSharedPointer<Column>;
using I = Interpolator;

// The session's time axis in these tests: three hours at one-second steps from this epoch second.
constexpr double kT0 = 1418671414.0; // 2014-12-15 19:23:34 UTC, the acquisition of the zircon export
// The extra point makes both ends part of the axis: offsets 0 to 10800 s, 10801 points in all.
constexpr arma::uword kAxisPoints = 3 * 3600 + 1;

// Both columns are copied into new shared ones, so the returned channel does not depend on the
// arguments and no two test channels share a column.
QSharedPointer<TimeSeriesData> channel(const QString &name, const Column &time, const Column &data)
{
    return QSharedPointer<TimeSeriesData>(
        new TimeSeriesData(name, TimeSeriesData::tsInput, ColumnPtr(new Column(time)), ColumnPtr(new Column(data))));
}

// A channel on the axis whose value is level(t).
QSharedPointer<TimeSeriesData> axisChannel(const QString &name, const std::function<double(double)> &level)
{
    // Whole-second offsets on a whole-second epoch are exact in a double, so a comparison such as
    // t < kT0 + 1000 switches at precisely that point and selection edges fall on axis points.
    const Column t = kT0 + arma::regspace<Column>(0, double(kAxisPoints - 1));
    Column v(t.n_elem);
    for (arma::uword i = 0; i < t.n_elem; ++i)
        v[i] = level(t[i]);
    return channel(name, t, v);
}

// Groups made outside the store; each case gives them up at its end, as the store does with its own.
QList<QSharedPointer<SelectionGroup>> &madeGroups()
{
    // A function-local static, so the list outlives the single case and cleanup() can reach groups
    // even when a failed check has left the case early.
    static QList<QSharedPointer<SelectionGroup>> groups;
    return groups;
}

// The group is only created and remembered, not registered with the DataManager, which is why
// several cases can each make a group called G1. Use createSelectionGroup() where a case needs the
// store to know the group, as updateOfEverything() does.
QSharedPointer<SelectionGroup> group(const QString &name, I::InterpolatorType type)
{
    auto g = QSharedPointer<SelectionGroup>::create(Session().data(), name, SelectionGroup::sgReferenceMaterial);
    g->setSplineType(type);
    madeGroups().append(g);
    return g;
}

// The selection is built with its group and then added to it, so the two refer to each other until
// cleanup() cuts the links. Start and end are epoch seconds, hence the kT0 in the callers.
QSharedPointer<Selection> select(const QSharedPointer<SelectionGroup> &g, double start, double end)
{
    auto s = QSharedPointer<Selection>::create(g, start, end, false);
    g->addSelection(s);
    return s;
}

SplineManager *splines()
{
    return Session().splines();
}

// Asked for anew at each call because the session can put another column in place; a pointer kept
// from before a total-beam calculation might be the old one.
ColumnPtr indexTime()
{
    return Session().data()->indexTime();
}

// Value of the spline channel at the index time nearest to t.
double at(const QSharedPointer<TimeSeriesData> &spline, double t)
{
    // The lookup finds the first index time that is not before t, so a time between two points
    // reads the later one: 1399.5 s after kT0 gives the value at 1400. A time past the end is
    // clamped to the last point. The time column has to be sorted and hold at least one point.
    const Column &time = *spline->time();
    const arma::uword i = arma::uword(std::lower_bound(time.begin(), time.end(), t) - time.begin());
    return (*spline->data())[std::min(i, time.n_elem - 1)];
}

// The zircon export: the Pb206 column against acquisition time.
QSharedPointer<TimeSeriesData> realPb206()
{
    // The fourth line of the export holds the column names and the rows start on the fifth. A file
    // that cannot be opened gives a null channel, which the caller checks before it goes on.
    QFile file(testPath(MIRELO_TEST_DATA_DIR "/splines/117.csv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList header = lines.value(3).split(QLatin1Char(','));
    // Without such a column the index is -1; value(-1) then yields an empty cell, no row converts
    // and the channel comes out empty instead of reading a wrong column.
    const int column = header.indexOf(QStringLiteral("Pb206"));
    std::vector<double> t, v;
    for (int i = 4; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char(','));
        bool okT = false, okV = false;
        const double time = cells.value(0).toDouble(&okT);
        const double value = cells.value(column).toDouble(&okV);
        // A row counts only if both cells are numbers. This drops trailing lines and text and
        // keeps the two vectors equally long.
        if (okT && okV) {
            // The export counts seconds from its own start; adding kT0 puts the rows on the same
            // epoch scale as the session's axis and the selections.
            t.push_back(kT0 + time);
            v.push_back(value);
        }
    }
    return channel(QStringLiteral("Pb206"), Column(t), Column(v));
}

// Sets the discontinuity preferences for one block and removes them at its end, also when a failed
// check returns early. It does not bring back earlier values: after the scope the keys are gone
// and the defaults apply. Scopes must therefore not be nested, since the inner one would wipe the
// settings of the outer.
class SettingsScope
{
public:
    SettingsScope(const QString &mode, double gap)
    {
        QSettings s;
        s.setValue(QStringLiteral("Splines/Discontinuities/Mode"), mode);
        s.setValue(QStringLiteral("Splines/Discontinuities/Gap"), gap);
    }
    // Removing the parent key takes Mode and Gap with it.
    ~SettingsScope()
    {
        QSettings s;
        s.remove(QStringLiteral("Splines/Discontinuities"));
    }
};

} // namespace

// The slots run in declaration order: the first two need a session without an index time.
class TestSplineManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function, passed or failed. The exchange empties the
    // shared list first, so the next case starts with none; then the references between each group
    // and its selections are cut, without which they would keep one another alive.
    void cleanup()
    {
        for (const auto &g : std::exchange(madeGroups(), {})) {
            cutSelectionCycles(g.data(), g->selections());
            g->clearSelections();
        }
    }

    void emptyIndexTimeIsReported()
    {
        // An Input channel without points: the total-beam calculation finds no longest channel and leaves
        // the index time empty (with no Input channel at all it would make one zero point).
        Session().data()->registerTimeSeries(TimeSeriesData::tsInput,
                                             channel(QStringLiteral("NoPoints"), Column(), Column()), true);
        QVERIFY(indexTime()->is_empty());
        auto g = group(QStringLiteral("G1"), I::MeanMean);
        select(g, kT0 + 10, kT0 + 20);
        // This channel has a full axis of points and the group has a selection, so the empty index
        // time is the one thing left that can stop the spline.
        const auto pb = axisChannel(QStringLiteral("Pb206"), [](double) { return 5.0; });
        const auto spline = splines()->spline(g, pb);
        QVERIFY(spline.isNull());
        const auto entry = MiLog().entries().back();
        QCOMPARE(entry->message(),
                 QStringLiteral("Could not compute spline \"Pb206_G1\" due to an IndexTime issue (no points)"));
        QCOMPARE(entry->type(), LogEntry::leWarning);
        splines()->clear();
    }

    // A slot on dataChanged changes the group while its spline is computed: the stored hash is the
    // one from before, so the next request computes anew.
    void changeDuringComputationIsNotStoredAsCurrent()
    {
        // As the longest Input channel this one supplies the index time for this case and for
        // those after it. It stays registered under the name Axis, and updateOfEverything() looks
        // it up again.
        Session().data()->registerTimeSeries(TimeSeriesData::tsInput,
                                             axisChannel(QStringLiteral("Axis"), [](double) { return 1.0; }), true);
        auto g = group(QStringLiteral("Changing"), I::MeanMean);
        select(g, kT0 + 100, kT0 + 200);
        select(g, kT0 + 1000, kT0 + 1100);
        const auto ch = axisChannel(QStringLiteral("Ramp"), [](double t) { return t - kT0; });
        int emitted = 0;
        // The first spline request makes the session work out its index time and emit dataChanged,
        // which lands here in the middle of the computation. The slot switches the group from
        // MeanMean to StepLinear at that moment.
        const auto connection = connect(Session().data(), &DataManager::dataChanged, this, [&] {
            ++emitted;
            g->setSplineType(I::StepLinear);
        });
        const auto first = splines()->spline(g, ch);
        // Disconnected before the next request, because the slot refers to local variables and a
        // further change would blur what the second request shows.
        disconnect(connection);
        // One emission proves that the change really happened during the first computation; with
        // none, the checks below would say nothing about the stored hash.
        QCOMPARE(emitted, 1);
        QVERIFY(!indexTime()->is_empty());
        QVERIFY(first);
        const auto second = splines()->spline(g, ch);
        // The ramp averages about 150 in the first selection and 1050 in the second. MeanMean
        // would be flat near 600, while the step-linear spline passes about 150 at 150 s and 600
        // at 600 s.
        QVERIFY(second != first);
        // The new spline is the step-linear one: between the two selections it rises.
        QVERIFY(at(second, kT0 + 600) > at(second, kT0 + 150) + 1.0);
        QCOMPARE(splines()->spline(g, ch), second);
    }

    void realSessionSpline()
    {
        const auto pb = realPb206();
        QVERIFY(pb);
        auto g = group(QStringLiteral("G1"), I::Spline_AutoSmooth);
        // Eight selections over the 66 s of the export.
        std::vector<QSharedPointer<Selection>> members;
        // Each selection is 6 s long with 2 s between neighbours: the first covers 2 to 8 s, the
        // last 58 to 64 s.
        for (int i = 0; i < 8; ++i)
            members.push_back(select(g, kT0 + 2 + 8 * i, kT0 + 8 + 8 * i));
        const auto spline = splines()->spline(g, pb);
        QVERIFY(spline);
        QCOMPARE(spline->name(), QStringLiteral("Pb206_G1"));
        QCOMPARE(spline->type(), TimeSeriesData::tsSpline);
        // The spline holds the very index time column of the session, not an equal copy, so the
        // pointers are compared.
        QVERIFY(spline->time().data() == indexTime().data());
        QCOMPARE(spline->data()->n_elem, indexTime()->n_elem);
        QVERIFY(spline->data()->is_finite());
        // The stored hash is the sum of the channel's and the group's, wrapping as unsigned
        // numbers do. A request compares against it to decide between the cached spline and a new
        // computation, so whatever should make a spline stale has to enter one of the two hashes.
        QCOMPARE(spline->property("SplineHash").toUInt(), pb->hash(0) + g->hash(0));
        // The same pair again: served from the cache.
        QCOMPARE(splines()->spline(g, pb), spline);

        // Shortens the fourth selection from 26–32 s to 26–29 s. Editing a member has to reach the
        // group's hash even though the group object itself was not touched.
        members[3]->setEndTimestamp(members[3]->endTimestamp() - 3);
        const auto afterMember = splines()->spline(g, pb);
        QVERIFY(afterMember && afterMember != spline);

        g->setSplineType(I::MeanMean);
        const auto afterType = splines()->spline(g, pb);
        QVERIFY(afterType && afterType != afterMember);
        QVERIFY(arma::all(*afterType->data() == (*afterType->data())[0]));
    }

    void duplicatesGapsAndStepPositions()
    {
        // Duplicate mid times: the first stays, the message counts the others.
        {
            // The first three selections differ in length but are all centred on 150 s; the fourth
            // is centred on 550 s. Had the duplicates stayed in, the mean would be (2 + 2 + 2 + 6)
            // / 4 = 3 and not 4.
            auto g = group(QStringLiteral("G1"), I::MeanMean);
            select(g, kT0 + 100, kT0 + 200);
            select(g, kT0 + 140, kT0 + 160);
            select(g, kT0 + 120, kT0 + 180);
            select(g, kT0 + 500, kT0 + 600);
            const auto pb = axisChannel(QStringLiteral("Pb206"), [](double t) { return t < kT0 + 300 ? 2.0 : 6.0; });
            splines()->updateSpline(g, pb);
            // The whole log is searched and not just its last entry, so the check does not depend
            // on whether the update writes anything after the message.
            const auto entries = MiLog().entries();
            bool found = false;
            for (const auto &e : entries)
                found = found ||
                        e->message() ==
                            QStringLiteral("Removed 2 duplicate selections for Pb206 spline calculation for group G1");
            QVERIFY(found);
            // Two rows are left: means 2 and 6 average to 4.
            QCOMPARE(at(splines()->spline(g, pb), kT0 + 50), 4.0);
        }
        // Gaps of 59 and 61 minutes with breaks by selection time gaps of 60 minutes.
        {
            SettingsScope settings(QStringLiteral("By selection time gaps"), 60);
            auto g = group(QStringLiteral("Gaps"), I::StepLinear);
            // The middles lie at 600, 4140 and 7800 s. The first gap of 3540 s stays under the
            // limit of 60 minutes and the second of 3660 s exceeds it, so one break is expected,
            // halfway at 5970 s.
            const double a = kT0 + 600, b = a + 59 * 60, c = b + 61 * 60;
            for (double mid : {a, b, c})
                select(g, mid - 30, mid + 30);
            // The level changes halfway between the middles, well away from the 60 s selections,
            // so the three means are exactly 1, 3 and 8.
            const auto ch = axisChannel(QStringLiteral("Level"), [=](double t) {
                return t < (a + b) / 2 ? 1.0 : t < (b + c) / 2 ? 3.0 : 8.0;
            });
            const auto spline = splines()->spline(g, ch);
            // a and b share a segment: a straight line between them; c is alone: flat at its value.
            QVERIFY(same(at(spline, (a + b) / 2), 2.0, 1e-9));
            // One second before b the line from 1 to 3 over 3540 s still lacks one step of 2/3540.
            QVERIFY(same(at(spline, b - 1), 3.0 - 2.0 / (59 * 60), 1e-9));
            QCOMPARE(at(spline, (b + c) / 2 + 2), 8.0);
            QCOMPARE(at(spline, c + 1000), 8.0);
            // Two seconds before the break the value is still that of b, held flat. Without a
            // break the line from b to c would give about 5.5 here.
            QCOMPARE(at(spline, (b + c) / 2 - 2), 3.0);
        }
        // Forward steps start at each selection's start time, backward steps end at its end time.
        {
            const auto ch = axisChannel(QStringLiteral("Level"), [](double t) { return t < kT0 + 1000 ? 1.0 : 5.0; });
            auto forward = group(QStringLiteral("Forward"), I::StepForward);
            auto backward = group(QStringLiteral("Backward"), I::StepBackward);
            // Both groups get the same selections, so the results differ by the step type alone.
            // The forward step to 5 comes at 1400 s, where the second selection starts; the
            // backward step comes at 600 s, where the first one ends.
            for (const auto &g : {forward, backward}) {
                select(g, kT0 + 400, kT0 + 600);
                select(g, kT0 + 1400, kT0 + 1600);
            }
            const auto f = splines()->spline(forward, ch);
            QCOMPARE(at(f, kT0 + 1399), 1.0);
            QCOMPARE(at(f, kT0 + 1400), 5.0);
            const auto b = splines()->spline(backward, ch);
            QCOMPARE(at(b, kT0 + 599), 1.0);
            QCOMPARE(at(b, kT0 + 600), 5.0);
        }
    }

    void calculateSplineTable()
    {
        const Column x{kT0 + 100, kT0 + 900, kT0 + 2000, kT0 + 3500, kT0 + 5000, kT0 + 7000};
        const Column y{1, 3, 2, 5, 4, 6};
        const Column w{0.5, 0.4, 0.6, 0.5, 0.3, 0.5};
        // The message has to be announced beforehand, and Qt Test fails the case if it never
        // comes. The unknown type 99 thus has to fall back to MeanMean and also say so.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral(" Warning: splineType defaulted to MeanMean\\.$")));
        const ColumnPtr mean = splines()->calculateSpline(x, y, w, I::InterpolatorType(99), ColumnPtr());
        QCOMPARE(mean->n_elem, indexTime()->n_elem);
        // The plain mean is 21 / 6 = 3.5. With the weights it would be 9.6 / 2.8, about 3.43, so
        // this also shows that MeanMean leaves them out.
        QVERIFY(arma::all(*mean == 3.5));

        // A null time column means the session's index time. The result must equal an interpolator
        // built with 0.999999999 bit for bit, and the next check shows that 1.0 gives other
        // values, so a rounded constant would be noticed.
        const ColumnPtr smooth10 = splines()->calculateSpline(x, y, w, I::Spline_Smooth10, ColumnPtr());
        QVERIFY(sameColumns(*smooth10, NewSplineInterpolator(x, y, w, 0.999999999).eval(*indexTime()), 0.0));
        QVERIFY(!sameColumns(*smooth10, NewSplineInterpolator(x, y, w, 1.0).eval(*indexTime()), 1e-12));

        // With a time column given, the result follows it: two times, two values, whatever the
        // length of the index time.
        const ColumnPtr times(new Column{kT0, kT0 + 900});
        QCOMPARE(splines()->calculateSpline(x, y, w, I::MeanMedian, times)->n_elem, arma::uword(2));
    }

    // Tabulates which type is really used for a given number of points. No points turn every type
    // into 1. One point turns types 4 to 23 into 2, two points turn 11 to 23 into 4, and three
    // turn them into 6. Type 23 needs six points and becomes 17 with four or five. A count of -1
    // gives the same row as four or five points.
    void adjustedTypes()
    {
        // Rows: point count; columns: requested type 0, 1 ... 23, 24.
        const std::vector<std::pair<int, std::vector<int>>> table = {
            {-1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 17, 24}},
            {0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
            {1, {0, 1, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 24}},
            {2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 24}},
            {3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 24}},
            {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 17, 24}},
            {5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 17, 24}},
            {6, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
            {7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        };
        // Nine counts by 25 types; the failure text names the pair, since the line number alone
        // would not tell which cell is wrong.
        for (const auto &row : table)
            for (int type = 0; type <= 24; ++type)
                QVERIFY2(int(SplineManager::interpolatorAdjustedForAvailableData(
                             row.first, I::InterpolatorType(type))) == row.second[size_t(type)],
                         qPrintable(QStringLiteral("%1 points, type %2").arg(row.first).arg(type)));
    }

    void nullAndEmptyCases()
    {
        // A null group is a caller's mistake and throws, unlike the cases below, which return a
        // null or a NaN spline.
        QCOMPARE(
            thrownText([] { splines()->spline({}, axisChannel(QStringLiteral("X"), [](double) { return 0.0; })); }),
            QStringLiteral("Attempted to get a spline with a null group or time series object."));
        // A zero channel under a smoothing type: weights of 0, a NaN spline, stored, and the error entry.
        {
            auto g = group(QStringLiteral("G1"), I::Spline_Smooth5);
            for (int i = 0; i < 5; ++i)
                select(g, kT0 + 100 + 500 * i, kT0 + 200 + 500 * i);
            const auto zero = axisChannel(QStringLiteral("Zero"), [](double) { return 0.0; });
            const auto spline = splines()->spline(g, zero);
            QVERIFY(spline);
            QVERIFY(!spline->data()->is_finite());
            QCOMPARE(lastLogMessage(), QStringLiteral("The spline for group G1 and channel Zero was null. You should "
                                                      "change the spline type, or adjust your spline settings in "
                                                      "mirelo's Stats Preferences."));
            QCOMPARE(MiLog().entries().back()->type(), LogEntry::leError);
            // The NaN spline is cached like any other: asking again returns the same object
            // instead of repeating the computation.
            QCOMPARE(splines()->spline(g, zero), spline);
        }
        // An empty group: NaN everywhere, no error entry.
        {
            auto g = group(QStringLiteral("Empty"), I::Akima);
            // The count is taken before the request, so the comparison at the end shows that an
            // empty group adds no log entry at all.
            const unsigned long before = MiLog().messageCount();
            const auto spline = splines()->spline(g, axisChannel(QStringLiteral("Pb206"), [](double) { return 1.0; }));
            QVERIFY(spline);
            // NaN does not equal itself, so a value that equals itself would be a real number and
            // no element may do so. The has_nan() check is needed as well, because the second
            // condition alone also holds for an empty column.
            QVERIFY(spline->data()->has_nan() && !arma::any(*spline->data() == *spline->data()));
            QCOMPARE(MiLog().messageCount(), before);
        }
        // Internal standards never get a spline.
        {
            auto g = group(QStringLiteral("G1"), I::MeanMean);
            // The group has a usable selection, so the null result comes from the channel's name
            // and not from a lack of data.
            select(g, kT0 + 10, kT0 + 20);
            QVERIFY(splines()
                        ->spline(g, axisChannel(QStringLiteral("Ca43_InternalStandard"), [](double) { return 1.0; }))
                        .isNull());
        }
        // A selection without a finite mid time is left out; the others still make the spline.
        {
            auto g = group(QStringLiteral("NaNTime"), I::MeanMean);
            select(g, kT0 + 10, kT0 + 20);
            // A NaN start and end give a NaN middle, which cannot be placed on the time axis.
            // Letting it through could spoil the whole spline, so the check wants 7 at every
            // point.
            select(g, NaN, NaN);
            select(g, kT0 + 40, kT0 + 50);
            const auto spline = splines()->spline(g, axisChannel(QStringLiteral("Flat"), [](double) { return 7.0; }));
            QVERIFY(spline);
            QVERIFY(arma::all(*spline->data() == 7.0));
        }
    }

    // "A" + "BC" and "AB" + "C" are different pairs, asked alternately and from two threads.
    void collidingNamesKeepTheirOwnSplines()
    {
        // Joined without a separator, both pairs read ABC. A cache keyed on such a string would
        // hand one pair the spline of the other; the different levels 1 and 2 make a mix-up
        // visible in the values as well as in the names.
        auto a = group(QStringLiteral("A"), I::MeanMean);
        auto ab = group(QStringLiteral("AB"), I::MeanMean);
        select(a, kT0 + 10, kT0 + 20);
        select(ab, kT0 + 10, kT0 + 20);
        const auto bc = axisChannel(QStringLiteral("BC"), [](double) { return 1.0; });
        const auto c = axisChannel(QStringLiteral("C"), [](double) { return 2.0; });
        const auto first = splines()->spline(a, bc);
        const auto second = splines()->spline(ab, c);
        QCOMPARE(first->name(), QStringLiteral("BC_A"));
        QCOMPARE(second->name(), QStringLiteral("C_AB"));
        // Alternate requests are served from the cache, each its own.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(splines()->spline(a, bc), first);
            QCOMPARE(splines()->spline(ab, c), second);
        }
        // With the cache emptied, the two threads begin by computing and storing at the same time
        // instead of just reading.
        splines()->clear();
        std::atomic<int> wrong{0};
        // The arguments are taken by value, so each thread has its own shared pointers. Mismatches
        // are only counted here, in an atomic, and compared on the main thread once both have
        // finished.
        auto ask = [&](QSharedPointer<SelectionGroup> g, QSharedPointer<TimeSeriesData> ch, QString name, double v) {
            for (int i = 0; i < 20; ++i) {
                const auto s = splines()->spline(g, ch);
                if (!s || s->name() != name || (*s->data())[0] != v)
                    ++wrong;
            }
        };
        std::thread one(ask, a, bc, QStringLiteral("BC_A"), 1.0);
        std::thread two(ask, ab, c, QStringLiteral("C_AB"), 2.0);
        one.join();
        two.join();
        QCOMPARE(wrong.load(), 0);
    }

    // Empty lists mean every registered group and channel; internal standards are skipped.
    void updateOfEverything()
    {
        DataManager *data = Session().data();
        // This group comes from the store, because an update with empty lists walks the registered
        // groups. It is not in madeGroups(), so cleanup() leaves it alone and it stays in the
        // session.
        auto g = data->createSelectionGroup(QStringLiteral("Registered"), SelectionGroup::sgSample);
        g->setSplineType(I::MeanMean);
        select(g, kT0 + 10, kT0 + 20);
        const auto internal = axisChannel(QStringLiteral("Si29_InternalStandard"), [](double) { return 1.0; });
        data->registerTimeSeries(TimeSeriesData::tsInput, internal, true);
        const auto axis = data->timeSeries(QStringLiteral("Axis"), TimeSeriesData::AllTimeSeriesTypes);
        // Splines cached by earlier cases would leave the update less to do; the spies are made
        // after this so that they count the update alone.
        splines()->clear();
        QSignalSpy started(splines(), &SplineManager::updateStart);
        QSignalSpy finished(splines(), &SplineManager::updateFinished);
        splines()->update({});
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        // Already computed: no further update.
        const auto spline = splines()->spline(g, axis);
        QVERIFY(spline);
        // Still one start: the request for the registered pair found the spline that the update
        // had made.
        QCOMPARE(started.count(), 1);
        QCOMPARE(spline->name(), QStringLiteral("Axis_Registered"));
        QVERIFY(splines()->spline(g, internal).isNull());
        // Taken out again so that later cases do not meet an internal standard among the session's
        // channels.
        data->removeTimeSeries(internal);
    }

    void pruningIsExact()
    {
        // The names are chosen to overlap: G1 begins G10, and Pb206 ends XPb206. Pruning by a
        // prefix, a suffix or a substring would drop a neighbour's spline too.
        auto g1 = group(QStringLiteral("G1"), I::MeanMean);
        auto g10 = group(QStringLiteral("G10"), I::MeanMean);
        select(g1, kT0 + 10, kT0 + 20);
        select(g10, kT0 + 10, kT0 + 20);
        const auto pb = axisChannel(QStringLiteral("Pb206"), [](double) { return 1.0; });
        const auto xpb = axisChannel(QStringLiteral("XPb206"), [](double) { return 1.0; });
        // Holding the old splines keeps their objects alive, so a recomputed spline cannot land at
        // the same address and pass for the cached one.
        const auto g1pb = splines()->spline(g1, pb);
        const auto g10pb = splines()->spline(g10, pb);
        const auto g10xpb = splines()->spline(g10, xpb);

        splines()->pruneGroup(QStringLiteral("G1"));
        QVERIFY(splines()->spline(g1, pb) != g1pb);
        QCOMPARE(splines()->spline(g10, pb), g10pb);

        splines()->pruneChannel(QStringLiteral("Pb206"));
        QVERIFY(splines()->spline(g10, pb) != g10pb);
        QCOMPARE(splines()->spline(g10, xpb), g10xpb);
    }

    // Breaks halfway between consecutive file records, ordered by start time; a single file makes
    // no break. Runs last: the records stay in the session.
    // A hold keeps the preferences of its start for every spline computed meanwhile, however many
    // holds overlap; once the last is given up each computation reads them again.
    void holdKeepsThePreferencesOfItsStart()
    {
        auto g = group(QStringLiteral("Held"), I::StepLinear);
        // The middles are 61 minutes apart, so with the 60-minute setting a break falls between
        // them and without it there is none. Which preferences were used can then be read from a
        // single value.
        const double a = kT0 + 600, b = a + 61 * 60;
        select(g, a - 30, a + 30);
        select(g, b - 30, b + 30);
        const auto ch = axisChannel(QStringLiteral("Level"), [=](double t) { return t < (a + b) / 2 ? 1.0 : 3.0; });
        // Two seconds before the possible break. Unbroken, the line has reached 1 + 2 × 1828 /
        // 3660, about 1.999; with the break the spline still holds 1 there.
        const double middle = (a + b) / 2 - 2;
        const double line = 1.0 + 2.0 * (middle - a) / (b - a);
        {
            SplineManager::PreferencesHold outer(splines());
            // The inner hold lives behind a pointer so that it can outlast the settings scope it
            // is created in and be given up at a chosen moment.
            std::unique_ptr<SplineManager::PreferencesHold> inner;
            {
                SettingsScope breaks(QStringLiteral("By selection time gaps"), 60);
                // The settings already ask for breaks when this second hold begins. It must not
                // read them, because the outer hold still stands for the state before.
                inner = std::make_unique<SplineManager::PreferencesHold>(splines());
                splines()->updateSpline(g, ch);
                QVERIFY(same(at(splines()->spline(g, ch), middle), line, 1e-9));
            }
            // Giving up the inner hold must not end the outer one. The settings then change again,
            // and this time the path through update() with explicit lists is tried.
            inner.reset();
            SettingsScope breaks(QStringLiteral("By selection time gaps"), 60);
            splines()->update({g}, {ch});
            QVERIFY(same(at(splines()->spline(g, ch), middle), line, 1e-9));
        }
        // Both holds are gone by now, so the same settings take effect and the value drops to the
        // flat 1.
        SettingsScope breaks(QStringLiteral("By selection time gaps"), 60);
        splines()->updateSpline(g, ch);
        QCOMPARE(at(splines()->spline(g, ch), middle), 1.0);
        // A hold without a manager must be possible to make and to destroy.
        SplineManager::PreferencesHold none(nullptr);
    }

    void breaksByFileGaps()
    {
        // The selections are centred on 500, 3500 and 4500 s, where the level is 1, 3 and 5.
        auto g = group(QStringLiteral("Files"), I::StepLinear);
        select(g, kT0 + 450, kT0 + 550);
        select(g, kT0 + 3450, kT0 + 3550);
        select(g, kT0 + 4450, kT0 + 4550);
        const auto ch = axisChannel(QStringLiteral("Level"), [](double t) {
            return t < kT0 + 2000 ? 1.0 : t < kT0 + 4000 ? 3.0 : 5.0;
        });
        DataManager *data = Session().data();
        auto massSpec = [](double start, double end) {
            return QSharedPointer<ImportedMassSpecFile>::create(start, end, QDir(QStringLiteral("/data")),
                                                                QDateTime::currentDateTimeUtc(), 10,
                                                                QList<QString>{QStringLiteral("Level")});
        };
        const double unbroken = 1.0 + 2.0 * 1000.0 / 3000.0; // on the line from 500 to 3500, at 1500
        {
            SettingsScope settings(QStringLiteral("By data file gaps"), 60);
            // The later file is added first, so the breaks come out right only if the records are
            // sorted by start time. Alone it causes no break, and the value at 1500 s stays on the
            // line, at about 1.667.
            data->appendFileToFileList(massSpec(kT0 + 3000, kT0 + 5000));
            QVERIFY(same(at(splines()->spline(g, ch), kT0 + 1500), unbroken, 1e-9));
            data->appendFileToFileList(massSpec(kT0, kT0 + 1000));
            // The update is asked for explicitly: the hash covers the channel and the group,
            // neither of which changed, so a plain request would return the spline from before the
            // second file.
            splines()->updateSpline(g, ch);
            const auto broken = splines()->spline(g, ch);
            // The files cover 0–1000 s and 3000–5000 s, so the break falls at 2000 s: 1500 s keeps
            // the 1 of the first selection and 2500 s already has the 3 of the second. The last
            // two selections share a file, and their line passes 4 at 4000 s.
            QCOMPARE(at(broken, kT0 + 1500), 1.0);
            QCOMPARE(at(broken, kT0 + 2500), 3.0);
            QVERIFY(same(at(broken, kT0 + 4000), 4.0, 1e-9));
        }
        {
            SettingsScope settings(QStringLiteral("By log file gaps"), 60);
            // Only mass spectrometer files were added, so in log file mode there is nothing to
            // break at and the unbroken line returns.
            splines()->updateSpline(g, ch);
            QVERIFY(same(at(splines()->spline(g, ch), kT0 + 1500), unbroken, 1e-9));
        }
    }
};

MIRELO_TEST(TestSplineManager)
#include "tst_splinemanager.moc"
