/*
 * Tests the channels that the data manager derives from other data: values or codes taken from
 * selection properties, sums over given time intervals, and sums over windows that step along
 * selections. A typical slot fills the session store through storeWithInput, adds selections, asks
 * for a channel by name and then reads it back from the store. Index times run in steps of 1 s
 * from 0, so a position in a channel on the index time is also its time in seconds. Failing calls
 * are checked for their message and for what they leave in the store.
 */
#include "storefixture.h"
#include "testregistry.h"

#include <QtTest>

#include <cmath>

using namespace fx;

namespace {

// Intervals are given as date-times but channels hold seconds since the epoch, so at(3000) means
// 3.0 in a time column.
QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Comparing two Armadillo columns gives a result per element, whereas vectors compare to the
// single bool that QCOMPARE needs.
std::vector<double> values(const QSharedPointer<Column> &column)
{
    return std::vector<double>(column->begin(), column->end());
}

// A source every 0.5 s from 0 s to 10 s whose values are twice its times.
ChannelPtr halfSecondSource()
{
    // Gives 21 points. With values of twice the time, expected sums can be read off the times: 1,
    // 1.5 and 2 s give 2 + 3 + 4 = 9.
    const Column time = arma::regspace<Column>(0.0, 0.5, 10.0);
    return channel("Src", time, 2.0 * time);
}

} // namespace

class TestDerivedChannels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Codes follow the sorted order and not the order of the selections: b, a, c give 1, 0, 2.
    // Text that reads as a number keeps its value, and x beside 10 and 9 gets 2, its place among
    // all three texts. An empty text gives -1 and uses up no code, so a still gets 0.
    void metadataCodes_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("texts sorted into codes") << QStringList{"b", "a", "c"} << QList<double>{1, 0, 2};
        QTest::newRow("numbers stay numbers") << QStringList{"10", "9", "x"} << QList<double>{10, 9, 2};
        QTest::newRow("empty text is missing") << QStringList{"a", ""} << QList<double>{0, -1};
    }

    void metadataCodes()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<double>, expected);
        DataManager &store = storeWithInput(arma::regspace<Column>(0, 40));
        auto group = store.createSelectionGroup("G", SelectionGroup::sgSample);
        // Selection i covers 10i to 10i + 5 s and is checked 2 s after its start: the second one
        // runs from 10 to 15 s and is read at 12.
        for (int i = 0; i < texts.size(); ++i)
            addSelection(group, 10.0 * i, 10.0 * i + 5.0)->setProperty("P", texts[i]);
        // With an empty list of selections, the call still uses those of the group in the store.
        // The last two arguments are the value outside selections, seen at 39 s, and the value for
        // a missing property.
        store.createTimeSeriesFromMetaData("P", {}, "Out", -9.0, -1.0);
        const ChannelPtr out = store.timeSeries("Out", TimeSeriesData::tsIntermediate);
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(out->data()->at(arma::uword(10 * i + 2)), expected[i]);
        QCOMPARE(out->data()->at(39), -9.0);
    }

    void metadataCoverageAndUnits()
    {
        DataManager &store = storeWithInput(arma::regspace<Column>(0, 40));
        auto group = store.createSelectionGroup("G", SelectionGroup::sgSample);
        // The first two overlap between 3 and 6 s. The third covers the points 14 and 15, the
        // fourth only 17, and the last three each try another unit.
        const QList<QSharedPointer<Selection>> sels{addSelection(group, 0, 6),     addSelection(group, 3, 9),
                                                    addSelection(group, 14, 15.5), addSelection(group, 17, 17.5),
                                                    addSelection(group, 20, 25),   addSelection(group, 26, 30),
                                                    addSelection(group, 31, 35)};
        sels[0]->setProperty("Internal value", 1);
        sels[1]->setProperty("Internal value", 2);
        sels[2]->setProperty("Internal value", 7);
        sels[3]->setProperty("Internal value", 8);
        // Results are on the wtpc scale: 500 ppm becomes 500 / 10000 = 0.05 and a ratio of 0.25
        // becomes 25. The units "--" give NaN and a log message.
        sels[4]->setProperty("Internal value", 500);
        sels[4]->setProperty("Internal units", "ppm");
        sels[5]->setProperty("Internal value", 3);
        sels[5]->setProperty("Internal units", "--");
        sels[6]->setProperty("Internal value", 0.25);
        sels[6]->setProperty("Internal units", "ratio");
        for (const auto &s : sels.mid(0, 4))
            s->setProperty("Internal units", "wtpc");
        // Taken just before the call, so that older log entries are not counted.
        const unsigned long mark = MiLog().messageCount();
        store.createTimeSeriesFromMetaData("Internal value", sels, "IS", -9.0, -1.0);

        const ChannelPtr out = store.timeSeries("IS", TimeSeriesData::AllTimeSeriesTypes);
        QCOMPARE(out->type(), TimeSeriesData::tsIntermediate);
        // Compares addresses: the new channel shares the store's index time column and does not
        // hold a copy.
        QCOMPARE(out->time().data(), store.indexTime().data());
        const std::vector<double> v = values(out->data());
        QCOMPARE(v.size(), size_t(41));
        QCOMPARE(v[1], 1.0);
        QCOMPARE(v[4], 2.0); // the later of two overlapping selections wins
        QCOMPARE(v[14], 7.0);
        QCOMPARE(v[15], 7.0);
        QCOMPARE(v[17], -9.0); // one covered point keeps the fill value
        QVERIFY(std::abs(v[22] - 0.05) < 1e-15);
        QVERIFY(std::isnan(v[27]));
        QVERIFY(std::abs(v[32] - 25.0) < 1e-12);
        // The selection from 26 to 30 s covers five index points but logs its warning once, so the
        // message comes per selection and not per point.
        QCOMPARE(messagesSince(mark).count("Tried to convert an IS value, but its units are set as \"unknown\", so "
                                           "couldn't return a valid value."),
                 1);
    }

    void isUnitsAndPrompt()
    {
        DataManager &store = *Session().data();
        // Both amounts equal 1 on the wtpc scale, 1e10 / 1e10 and 1e7 / 1e7. A unit without a
        // conversion gives NaN.
        QCOMPARE(store.convertISUnits("ppt", 1e10), 1.0);
        QCOMPARE(store.convertISUnits("ppb", 1e7), 1.0);
        QVERIFY(std::isnan(store.convertISUnits("wtpc_oxide", 3)));
        QCOMPARE(store.dateFormatPrompt(), QStringLiteral("yyyy/mm/dd hh:xx:ss"));
    }

    void intervalSums()
    {
        DataManager &store = storeWithInput(arma::regspace<Column>(0, 20));
        const ChannelPtr source = halfSecondSource();
        // Given out of order: the result still ascends in time.
        store.createTimeSeriesFromSums(source, "Sums", {{at(3000), at(4000)}, {at(1000), at(2001)}}, false, false);
        const ChannelPtr out = store.timeSeries("Sums", TimeSeriesData::tsIntermediate);
        // 1 s to 2.001 s holds 1, 1.5 and 2 s; 3 s to 4 s holds 3 and 3.5 s but not 4 s.
        QCOMPARE(values(out->time()), (std::vector<double>{1.5, 3.5}));
        QCOMPARE(values(out->data()), (std::vector<double>{2 + 3 + 4, 6 + 7}));

        // The last argument puts the result on the index time instead of one point per interval.
        store.createTimeSeriesFromSums(source, "Spread", {{at(2000), at(4000)}, {at(6000), at(8000)}}, false, true);
        const ChannelPtr spread = store.timeSeries("Spread", TimeSeriesData::tsIntermediate);
        QCOMPARE(spread->time().data(), store.indexTime().data());
        // Sums 4+5+6+7 = 22 at 3 s and 12+13+14+15 = 54 at 7 s; 0 outside.
        QCOMPARE(spread->data()->at(2), 0.0);
        QCOMPARE(spread->data()->at(3), 22.0);
        // 5 s lies halfway between the two middles, and (22 + 54) / 2 = 38, as linear
        // interpolation gives.
        QCOMPARE(spread->data()->at(5), 38.0);
        QCOMPARE(spread->data()->at(8), 0.0);
    }

    void intervalWithoutPointsFails()
    {
        DataManager &store = storeWithInput(arma::regspace<Column>(0, 20));
        store.registerTimeSeries(TimeSeriesData::tsIntermediate,
                                 channel("Sums", {1, 2}, {5, 6}, TimeSeriesData::tsIntermediate), false);
        const ChannelPtr old = store.timeSeries("Sums", TimeSeriesData::AllTimeSeriesTypes);
        // The source has points at 1.0 and 1.5 s but none between 1.1 and 1.2 s, so the range to
        // sum is empty and Armadillo throws.
        QCOMPARE(thrownText([&] {
                     store.createTimeSeriesFromSums(halfSecondSource(), "Sums", {{at(1100), at(1200)}}, true, false);
                 }),
                 QStringLiteral("Col::subvec(): indices out of bounds or incorrectly used"));
        // Overwrite asked, but the old channel stays when the new one cannot be made.
        QCOMPARE(store.timeSeries("Sums", TimeSeriesData::AllTimeSeriesTypes), old);
        QCOMPARE(thrownText([&] {
                     // This interval does hold points, so the name that is already taken is the
                     // only reason to fail when overwriting is off.
                     store.createTimeSeriesFromSums(halfSecondSource(), "Sums", {{at(1000), at(2000)}}, false, false);
                 }),
                 QStringLiteral("Cannot create time series from sums as output channel name \"Sums\" already exists."));
    }

    void windowSums()
    {
        DataManager &store = storeWithInput(arma::regspace<Column>(0, 20));
        auto group = store.createSelectionGroup("G", SelectionGroup::sgSample);
        auto later = addSelection(group, 5.0, 6.0);
        auto first = addSelection(group, 0.0, 3.5);
        // A window of 1 s and a gap of 0.5 s make a step of 1.5 s. In the first selection the
        // starts are 0, 1.5 and 3; the next, 4.5, lies past its end at 3.5. Unlike interval sums,
        // the output time is the start of the window and not its middle.
        store.createTimeSeriesFromSums(halfSecondSource(), "W", {later, first}, 1.0, 0.5, false, false);
        const ChannelPtr out = store.timeSeries("W", TimeSeriesData::tsIntermediate);
        // Windows at 0, 1.5 and 3 s (the last reaching past the end), then 5 s, sorted by time.
        QCOMPARE(values(out->time()), (std::vector<double>{0.0, 1.5, 3.0, 5.0}));
        QCOMPARE(values(out->data()), (std::vector<double>{0 + 1, 3 + 4, 6 + 7, 10 + 11}));

        // Another type of the same name is replaced by the new Intermediate channel.
        store.registerTimeSeries(TimeSeriesData::tsOutput, channel("W", {1, 2}, {1, 2}, TimeSeriesData::tsOutput),
                                 false);
        // Only the first selection is passed this time, hence three points in the replacement.
        store.createTimeSeriesFromSums(halfSecondSource(), "W", {first}, 1.0, 0.5, true, false);
        QCOMPARE(store.timeSeriesCount(TimeSeriesData::tsOutput), 0);
        QCOMPARE(store.timeSeries("W", TimeSeriesData::AllTimeSeriesTypes)->length(), 3);
    }

    void windowsSkipSinglePoints()
    {
        DataManager &store = storeWithInput(arma::regspace<Column>(0, 20));
        auto group = store.createSelectionGroup("G", SelectionGroup::sgSample);
        auto s = addSelection(group, 0.0, 4.0);
        const Column coarse = arma::regspace<Column>(0.0, 2.0, 10.0);
        const unsigned long mark = MiLog().messageCount();
        // A negative gap makes the windows overlap: the step is 3.0 - 0.5 = 2.5 s. A third window
        // would start at 5 s, beyond the selection's end at 4 s.
        store.createTimeSeriesFromSums(channel("C", coarse, coarse), "W", {s}, 3.0, -0.5, false, false);
        // Windows start at 0, 2.5 (points 4 only: skipped) and ... 0 to 3 holds 0 and 2.
        const ChannelPtr out = store.timeSeries("W", TimeSeriesData::tsIntermediate);
        QCOMPARE(values(out->time()), (std::vector<double>{0.0}));
        const QStringList skipped = messagesSince(mark).filter("There was an issue with an interval starting at ");
        QCOMPARE(skipped.size(), 1);
        QVERIFY2(skipped.first().endsWith(QDateTime::fromMSecsSinceEpoch(2500).toString("yyyy-MM-ddThh:mm:ss.zzz") +
                                          ". It has been skipped..."),
                 qPrintable(skipped.first()));
    }

    // The step is length plus gap: 1 - 1 = 0 in the first row and 0 - 0.5 in the second. In the
    // third it is positive, but doubles near 1.6e9 lie about 2.4e-7 apart, so adding 1e-9 gives
    // the same number back and the window would stay where it is.
    void windowsMustMoveForward_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("gap");
        QTest::newRow("zero step") << 0.0 << 1.0 << -1.0;
        QTest::newRow("negative step") << 0.0 << 0.0 << -0.5;
        QTest::newRow("step lost in the time") << 1.6e9 << 1e-9 << 0.0;
    }

    void windowsMustMoveForward()
    {
        QFETCH(double, start);
        QFETCH(double, length);
        QFETCH(double, gap);
        DataManager &store = storeWithInput(arma::regspace<Column>(0, 20));
        auto group = store.createSelectionGroup("G", SelectionGroup::sgSample);
        auto s = addSelection(group, start, start + 10.0);
        // The source starts where the selection does, so there are data under the windows and the
        // step alone is at fault.
        const Column time = start + arma::regspace<Column>(0.0, 1.0, 20.0);
        QCOMPARE(thrownText([&] {
                     store.createTimeSeriesFromSums(channel("S", time, time), "W", {s}, length, gap, false, false);
                 }),
                 QStringLiteral("[DataManager::createTimeSeriesFromSums] window length plus gap must move the window "
                                "forward"));
        // The refusal has to come before anything is registered under the output name.
        QVERIFY(!store.timeSeriesExists("W", TimeSeriesData::AllTimeSeriesTypes));
    }
};

MIRELO_TEST(TestDerivedChannels)
#include "tst_derived.moc"
