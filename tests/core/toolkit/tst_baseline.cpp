/*
 * Runs baselineSubtract on small sessions whose results can be worked out by hand. A session
 * supplies the index time, a channel with a low and a high part and a baseline selection in the
 * low part; the step then puts each channel on the index time, subtracts the group's spline and
 * registers the result under the channel's name plus "_CPS". The tests read that output back from
 * the session and check values, copied properties, masking, failures and signals. The index time
 * has to be set before the step runs, since outputs and splines are laid out on it.
 */
#include "datareductionscheme/datareductionscheme.h"
#include "testregistry.h"
#include "toolkitfixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <mutex>

using namespace toolkittest;

namespace {

// Index time 0..99 s; "X" spans 10..89 s: 100 up to 20 s, 1000 after. The baseline group holds
// one selection at 12..18 s, so its mean spline is 100 everywhere.
struct Session100
{
    ColumnPtr indexTime = axis(100);
    QSharedPointer<SelectionGroup> gas;
    ChannelPtr x;

    // The selection at 12 to 18 s lies wholly in the low part of X (10 to 19 s). Moving it past 20
    // s would mix 1000s into the baseline and change every expected value below.
    Session100()
    {
        freshSession();
        Session().data()->setIndexTime(indexTime);
        x = plateau(QStringLiteral("X"), 100, 1000);
        gas = group(QStringLiteral("Gas"), SelectionGroup::sgBaseline);
        select(gas, 12, 18);
    }

    // The time column starts at 10 s, so elements 0 to 9 (10 to 19 s) get the low value and
    // element 10, at exactly 20 s, is the first high one. The channel is shorter than the index
    // time on both sides, which lets the tests see what happens outside its span.
    static ChannelPtr plateau(const QString &name, double low, double high)
    {
        const ColumnPtr time = axis(80, 10.0);
        auto data = ColumnPtr::create(time->n_elem);
        data->transform([](double) { return 0.0; });
        for (arma::uword i = 0; i < time->n_elem; ++i)
            (*data)[i] = (*time)[i] < 20 ? low : high;
        return channel(name, time, data);
    }

    ChannelPtr output(const QString &name) const
    {
        return Session().data()->timeSeries(name, TimeSeriesData::tsIntermediate);
    }
};

// The step passes a flagged channel through without subtracting: X stays 1000 at 50 s where an
// unflagged channel gives 900.
void flag(const ChannelPtr &channel)
{
    channel->setProperty("BackgroundSubtracted", true);
}

} // namespace

class TestBaseline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outputChannel()
    {
        Session100 s;
        s.x->setProperty("Element", QStringLiteral("Cu"));
        s.x->setProperty("Mass", 63);
        s.x->setProperty("Machine Name", QStringLiteral("M1"));
        s.x->setProperty("Units", QStringLiteral("CPS"));
        s.x->setProperty("External standard", QStringLiteral("G"));
        s.x->setProperty("Post-shift mass", 79);
        s.x->setDwellTimeInMSecs(10);
        const ChannelPtr y = Session100::plateau(QStringLiteral("Y"), 100, 1000);

        ToolScheme scheme(QStringLiteral("Scheme"));
        // No group is passed, so the step has to find the baseline group in the session itself.
        // The last two arguments are the start and end of the progress range.
        scheme.baselineSubtract({}, {s.x, y}, {}, 0, 100);

        const ChannelPtr out = s.output(QStringLiteral("X_CPS"));
        QCOMPARE(out->type(), TimeSeriesData::tsIntermediate);
        // This compares pointers: the output must share the session's index time column, and an
        // equal copy would fail.
        QCOMPARE(out->time(), s.indexTime);
        // Outside its span a channel counts as 0 before the subtraction, so point 5 gives 0 - 100
        // = -100. Point 15 gives 100 - 100 = 0 and point 50 gives 1000 - 100 = 900.
        Column expected(100);
        for (arma::uword i = 0; i < 100; ++i)
            expected[i] = i < 10 || i > 89 ? -100 : (i < 20 ? 0 : 900);
        COMPARE_COLUMNS(*out->data(), expected, 1e-9);

        QVariantMap properties = out->properties();
        const QVariantMap wanted{{"DRSType", "BaselineSubtracted"},
                                 {"Element", "Cu"},
                                 {"Mass", 63},
                                 {"Machine Name", "M1"},
                                 {"Units", "CPS"},
                                 {"External standard", "G"},
                                 {"Calculated from", "X"},
                                 {"DRS", "Scheme"},
                                 {"Dwell Time (ms)", 10.0},
                                 {"Post-shift mass", 79}};
        // Only the wanted keys are compared, so further properties on the output do no harm, while
        // a missing one yields an invalid variant and fails.
        for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
            QCOMPARE(properties.value(it.key()), it.value());
        // QVariant compares numbers by value, so the loop above would also accept an integer 10;
        // the stored type needs its own check.
        QCOMPARE(properties.value("Dwell Time (ms)").userType(), int(QMetaType::Double));
        // Y was given none of the optional properties, and its output must lack the keys
        // altogether instead of carrying empty values.
        const QVariantMap plain = s.output(QStringLiteral("Y_CPS"))->properties();
        QVERIFY(!plain.contains("Post-shift mass"));
        QVERIFY(!plain.contains("Element"));
    }

    void flagsAndMask()
    {
        ToolScheme scheme;
        {
            Session100 s;
            // Every channel flagged or a total beam: no group needed, no spline fitted.
            Session().data()->removeSelectionGroup(s.gas);
            flag(s.x);
            // This channel carries no flag, yet it must come through unsubtracted too: 5 at 15 s,
            // and 0 at 5 s, outside its span, where a subtraction would leave a negative value.
            const ChannelPtr total = Session100::plateau(QStringLiteral("TotalBeam"), 5, 50);
            // The spy is not thread-safe: it is gone before the workers fit splines below.
            QSignalSpy fits(Session().splines(), &SplineManager::updateStart);
            scheme.baselineSubtract({}, {s.x, total}, {}, 0, 100);
            QCOMPARE(fits.count(), 0);
            QCOMPARE(s.output(QStringLiteral("X_CPS"))->data()->at(50), 1000.0);
            QCOMPARE(s.output(QStringLiteral("TotalBeam_CPS"))->data()->at(15), 5.0);
            QCOMPARE(s.output(QStringLiteral("TotalBeam_CPS"))->data()->at(5), 0.0);
        }

        // Mixed: only the unflagged channel is subtracted.
        Session100 t;
        flag(t.x);
        const ChannelPtr y = Session100::plateau(QStringLiteral("Y"), 100, 1000);
        auto mask = ColumnPtr::create(100, arma::fill::ones);
        (*mask)[50] = NaN;
        scheme.baselineSubtract({}, {t.x, y}, mask, 0, 100);
        QCOMPARE(t.output(QStringLiteral("X_CPS"))->data()->at(40), 1000.0);
        QCOMPARE(t.output(QStringLiteral("Y_CPS"))->data()->at(40), 900.0);
        // The masked point is checked on both outputs, because the mask applies to the flagged
        // channel as well, although no baseline is taken from it.
        QVERIFY(std::isnan(t.output(QStringLiteral("Y_CPS"))->data()->at(50)));
        QVERIFY(std::isnan(t.output(QStringLiteral("X_CPS"))->data()->at(50)));

        // One element short: ignored.
        auto shortMask = ColumnPtr::create(99);
        // Filled with NaN, the short mask would leave traces if any part of it were used. Y_CPS
        // also held a NaN at 50 from the call before, so a finite column proves the output was
        // replaced.
        shortMask->fill(NaN);
        scheme.baselineSubtract(t.gas, {y}, shortMask, 0, 100);
        QVERIFY(t.output(QStringLiteral("Y_CPS"))->data()->is_finite());
    }

    // A channel on the index time column itself is taken over point by point, bit for bit as the
    // interpolation onto an equal copy of that time gives it: NaN and infinities spoil the point before
    // them, a negative zero before a positive value turns positive; then the baseline and the mask.
    void onTheIndexTimeAsInterpolated()
    {
        for (const bool flagged : {false, true}) {
            freshSession();
            const ColumnPtr indexTime = axis(100);
            Session().data()->setIndexTime(indexTime);
            Column values = 50.0 + arma::regspace<Column>(0, 99) * 0.37;
            values[30] = NaN;
            values[40] = Inf;
            values[41] = -Inf;
            values[60] = -0.0;
            values[75] = -0.0;
            values[76] = -3.0;
            values[99] = NaN;
            const ChannelPtr own = channel(QStringLiteral("Own"), indexTime, ColumnPtr::create(values));
            // The time values are equal but sit in another column object, so this channel has to
            // be interpolated, while "Own" shares the index time's pointer.
            const ChannelPtr copy =
                channel(QStringLiteral("Copy"), ColumnPtr::create(*indexTime), ColumnPtr::create(values));
            if (flagged) {
                flag(own);
                flag(copy);
            }
            const auto gas = group(QStringLiteral("Gas"), SelectionGroup::sgBaseline);
            // The selection ends well before the first special value at point 30, which keeps the
            // baseline finite.
            select(gas, 2, 8);
            auto mask = ColumnPtr::create(100, arma::fill::ones);
            (*mask)[70] = NaN;
            (*mask)[71] = 0.0;
            ToolScheme scheme;
            scheme.baselineSubtract({}, {own, copy}, mask, 0, 100);

            const DataManager *data = Session().data();
            const ChannelPtr a = data->timeSeries(QStringLiteral("Own_CPS"), TimeSeriesData::tsIntermediate);
            const ChannelPtr b = data->timeSeries(QStringLiteral("Copy_CPS"), TimeSeriesData::tsIntermediate);
            QCOMPARE(a->time(), indexTime);
            QCOMPARE(a->data()->n_elem, b->data()->n_elem);
            // Comparing bytes is stricter than ==, which calls NaN unequal to itself and cannot
            // tell -0.0 from 0.0.
            QVERIFY(std::memcmp(a->data()->memptr(), b->data()->memptr(), 100 * sizeof(double)) == 0);
            QCOMPARE(a->hash(0), b->hash(0));
            QCOMPARE(a->properties().value("Time Maximum"), QVariant(99.0));
            QVERIFY(std::isnan(a->data()->at(29)) && std::isnan(a->data()->at(39)));
            // In linear interpolation the next point enters with weight 0. At 60 that gives -0.0 +
            // 0 * 72.57 = +0.0, at 75 it gives -0.0 + 0 * -3 = -0.0. Subtracting a baseline of
            // about 52 would hide these signs, so they are checked only for flagged channels.
            if (flagged) {
                QVERIFY(!std::signbit(a->data()->at(60)));
                QVERIFY(std::signbit(a->data()->at(75)));
                QCOMPARE(a->data()->at(50), values[50]);
            }
        }
    }

    void errors()
    {
        Session100 s;
        ToolScheme scheme;
        const auto empty = group(QStringLiteral("G"), SelectionGroup::sgBaseline);
        QCOMPARE(thrownText([&] { scheme.baselineSubtract(empty, {s.x}, {}, 0, 100); }),
                 QStringLiteral("The baseline selection group G contains no selections."));
        Session().data()->removeSelectionGroup(s.gas);
        Session().data()->removeSelectionGroup(empty);
        QCOMPARE(thrownText([&] { scheme.baselineSubtract({}, {s.x}, {}, 0, 100); }),
                 QStringLiteral("Could not find a baseline selection group to use for baseline subtraction."));
        QVERIFY(!Session().data()->timeSeriesExists(QStringLiteral("X_CPS"), TimeSeriesData::AllTimeSeriesTypes));

        // The spline manager leaves internal-standard channels alone, so a spline made on an older,
        // longer index time is what the step gets: Armadillo's own text comes out, nothing is registered.
        Session100 t;
        const ChannelPtr stale = Session100::plateau(QStringLiteral("X_InternalStandard"), 100, 1000);
        Session().splines()->updateSpline(t.gas, stale);
        Session().data()->setIndexTime(axis(50));
        QSignalSpy created(Session().data(), &DataManager::channelCreated);
        const QString error = thrownText([&] { scheme.baselineSubtract(t.gas, {t.x, stale}, {}, 0, 100); });
        QVERIFY2(error.startsWith(QStringLiteral("subtraction: incompatible matrix dimensions")), qPrintable(error));
        // The first channel, t.x, has no stale spline, yet its output is not registered either:
        // one failing channel keeps the whole list from appearing.
        QCOMPARE(created.count(), 0);

        // An empty list does nothing, with or without a group.
        Session().data()->removeSelectionGroup(t.gas);
        scheme.baselineSubtract({}, {}, {}, 0, 100);
        // This group has no selections and would raise the error checked at the top, but with no
        // channels to subtract the group is not looked at.
        scheme.baselineSubtract(empty, {}, {}, 0, 100);
        QCOMPARE(created.count(), 0);
    }

    void signalsInOrder()
    {
        Session100 s;
        const ChannelPtr y = Session100::plateau(QStringLiteral("Y"), 100, 1000);
        const ChannelPtr z = Session100::plateau(QStringLiteral("Z"), 100, 1000);
        ToolScheme scheme;
        // Direct connections run the lambdas in whichever thread emits, which may be a worker, so
        // both lists are filled under one lock.
        std::mutex lock;
        QList<double> progress;
        QStringList messages;
        connect(
            &scheme, &DataReductionScheme::progress, this,
            [&](double v) {
                std::lock_guard<std::mutex> guard(lock);
                progress << v;
            },
            Qt::DirectConnection);
        connect(
            &scheme, &DataReductionScheme::message, this,
            [&](const QString &m) {
                std::lock_guard<std::mutex> guard(lock);
                messages << m;
            },
            Qt::DirectConnection);
        scheme.baselineSubtract({}, {s.x, y, z}, {}, 40, 80);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first(), 40.0);
        QVERIFY(messages.first().startsWith(QStringLiteral("Baseline subtracting ")));

        QStringList events;
        // Connected only after the first run, so that the outputs already exist and the second run
        // has to replace them. Each old channel must go just before its successor arrives, in list
        // order. The lists need no lock here, but the signals must come from the test's own
        // thread: queued ones would not have arrived by the comparison.
        connect(Session().data(), &DataManager::channelDeleted, this, [&](const QString &n) { events << "-" + n; });
        connect(Session().data(), &DataManager::channelCreated, this, [&](const QString &n) { events << "+" + n; });
        scheme.baselineSubtract({}, {s.x, y, z}, {}, 0, 100);
        QCOMPARE(events, (QStringList{"-X_CPS", "+X_CPS", "-Y_CPS", "+Y_CPS", "-Z_CPS", "+Z_CPS"}));
    }
};

MIRELO_TEST(TestBaseline)
#include "tst_baseline.moc"
