/*
 * Checks the channel registry of DataManager from outside: how channels are registered, replaced,
 * looked up, listed, removed and reset, and which signals that emits. Most tests build their own
 * manager, fill it with small two-point channels from the helpers, and compare lists, pointers,
 * exact error texts or the recorded signal order. The manager reads defaults from the persistent
 * Stats settings, so tests that write these remove them again. The last tests cover re-entrant
 * slots and the threading rules: lists handed out must not share storage with the registry, and
 * writers may run while a reader walks its lists.
 */
#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using ChannelPtr = QSharedPointer<TimeSeriesData>;
using Types = TimeSeriesData::TimeSeriesTypes;

// The type given here belongs to the channel object; the group it lands in is chosen separately by
// the type passed to registerTimeSeries. Tests that need only a name take the tsInput default.
ChannelPtr makeChannel(const QString &name, TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsInput)
{
    return ChannelPtr::create(name, type, TimeSeriesData::ColumnPtr::create(arma::vec{1, 2}),
                              TimeSeriesData::ColumnPtr::create(arma::vec{3, 4}));
}

// Registers with replacement off, so a name already present in the same group throws from here.
// The returned pointer lets a test compare identity later or set properties on the channel after
// it has been registered.
ChannelPtr add(DataManager &manager, const QString &name, TimeSeriesData::TimeSeriesType type)
{
    ChannelPtr channel = makeChannel(name, type);
    manager.registerTimeSeries(type, channel, false);
    return channel;
}

// Turns an expected exception into a comparable text. Only std::runtime_error is caught; any other
// exception leaves the helper and the test. Return values of the call are dropped.
template <typename F> QString thrownText(F &&call)
{
    try {
        call();
    } catch (const std::runtime_error &e) {
        return QString::fromLocal8Bit(e.what());
    }
    // A marker rather than an empty string, so a call that wrongly succeeds shows up clearly in
    // the QCOMPARE output.
    return QStringLiteral("<no error>");
}

QStringList names(const QList<ChannelPtr> &channels)
{
    QStringList result;
    for (const auto &channel : channels)
        result << channel->name();
    return result;
}

// Records the data manager's name signals in order.
struct SignalLog : QObject
{
    // Create the log after the setup calls, otherwise their signals are recorded too. With manager
    // and log on the same thread the lambdas run directly inside the emitting call, so events is
    // complete and in order as soon as that call returns. Using this as context ends the
    // connections with the log.
    explicit SignalLog(DataManager &manager)
    {
        connect(&manager, &DataManager::channelCreated, this, [this](const QString &n) { events << "created " + n; });
        connect(&manager, &DataManager::channelDeleted, this, [this](const QString &n) { events << "deleted " + n; });
        connect(&manager, &DataManager::dataChanged, this, [this] { events << "dataChanged"; });
        connect(&manager, &DataManager::logsChanged, this, [this] { events << "logsChanged"; });
        connect(&manager, &DataManager::selectionsChanged, this, [this] { events << "selectionsChanged"; });
        connect(&manager, &DataManager::selectionGroupsChanged, this, [this] { events << "selectionGroupsChanged"; });
    }
    QStringList events;
};

} // namespace

// Qt Test runs the private slots as test cases and uses a slot with the suffix _data to supply the
// rows for the slot of the same name. The class is also the context object for connections made
// inside the tests.
class TestChannelRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A clash within a group either throws and changes nothing, or, with the replace flag, drops
    // the old channel and appends the new one. Replacing is therefore not in place: Pb208 moves
    // from index 0 to index 1, behind U238.
    void duplicateAndReplace()
    {
        DataManager manager;
        ChannelPtr first = add(manager, QStringLiteral("Pb208"), TimeSeriesData::tsInput);
        add(manager, QStringLiteral("U238"), TimeSeriesData::tsInput);
        SignalLog log(manager);
        QCOMPARE(thrownText([&] { add(manager, QStringLiteral("Pb208"), TimeSeriesData::tsInput); }),
                 QStringLiteral("[DataManager::registerTimeSeries] name Pb208 already exists in group"));
        QCOMPARE(names(manager.timeSeriesList(TimeSeriesData::tsInput, {})), (QStringList{"Pb208", "U238"}));
        QVERIFY(log.events.isEmpty());

        ChannelPtr second = makeChannel(QStringLiteral("Pb208"));
        manager.registerTimeSeries(TimeSeriesData::tsInput, second, true);
        const auto inputs = manager.timeSeriesList(TimeSeriesData::tsInput, {});
        QCOMPARE(names(inputs), (QStringList{"U238", "Pb208"}));
        // Shared pointers compare by address, so this proves that the new object is stored and not
        // merely one with the same name.
        QCOMPARE(inputs.last(), second);
        QCOMPARE(log.events, (QStringList{"deleted Pb208", "created Pb208"}));

        QCOMPARE(thrownText([&] { manager.registerTimeSeries(TimeSeriesData::tsInput, ChannelPtr(), false); }),
                 QStringLiteral("[DataManager::registerTimeSeries] invalid channel"));
        // The value 3 has two bits set, while a channel must go into exactly one group. The
        // channel itself is valid, so it is the type that causes the rejection.
        QCOMPARE(
            thrownText([&] { manager.registerTimeSeries(TimeSeriesData::TimeSeriesType(3), makeChannel("x"), false); }),
            QStringLiteral("[DataManager::registerTimeSeries] invalid channel"));
        // Still U238 and the second Pb208: none of the three rejected registrations left anything
        // behind.
        QCOMPARE(manager.timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), 2);
    }

    // Sr88 is registered both as input and as output, which is allowed because names need to be
    // unique only within a group. The mixed groups and the lower-case pb207 then show search order
    // and case sensitivity.
    void lookups()
    {
        DataManager manager;
        ChannelPtr input = add(manager, QStringLiteral("Sr88"), TimeSeriesData::tsInput);
        add(manager, QStringLiteral("Ca44"), TimeSeriesData::tsInput);
        ChannelPtr output = add(manager, QStringLiteral("Sr88"), TimeSeriesData::tsOutput);
        add(manager, QStringLiteral("Pb206"), TimeSeriesData::tsOutput);
        add(manager, QStringLiteral("pb207"), TimeSeriesData::tsOutput);
        add(manager, QStringLiteral("Pb208"), TimeSeriesData::tsSpline);
        add(manager, QStringLiteral("Scratch"), TimeSeriesData::tsTemp);
        add(manager, QStringLiteral("Mid"), TimeSeriesData::tsIntermediate);

        // With several groups allowed the input group is searched before the output group, so the
        // input Sr88 hides the output one. Callers who want the output must narrow the mask.
        QCOMPARE(manager.timeSeries(QStringLiteral("Sr88"), TimeSeriesData::AllTimeSeriesTypes), input);
        QCOMPARE(manager.timeSeries(QStringLiteral("Sr88"), TimeSeriesData::tsOutput), output);
        QCOMPARE(thrownText([&] { manager.timeSeries(QStringLiteral("X"), TimeSeriesData::AllTimeSeriesTypes); }),
                 QStringLiteral("[DataManager::timeSeries] no matches for X"));
        QVERIFY(manager.timeSeriesExists(QStringLiteral("Scratch"), TimeSeriesData::tsTemp));
        QVERIFY(!manager.timeSeriesExists(QStringLiteral("Scratch"), TimeSeriesData::tsInput));
        // The lookup without an exception: the same channel, null where timeSeries throws.
        QCOMPARE(manager.findTimeSeries(QStringLiteral("Sr88"), TimeSeriesData::tsOutput), output);
        QCOMPARE(manager.findTimeSeries(QStringLiteral("Scratch"), TimeSeriesData::AllTimeSeriesTypes)->name(),
                 QStringLiteral("Scratch"));
        QVERIFY(manager.findTimeSeries(QStringLiteral("Scratch"), TimeSeriesData::tsInput).isNull());
        // Names match with case: sr88 does not find Sr88.
        QVERIFY(manager.findTimeSeries(QStringLiteral("sr88"), TimeSeriesData::AllTimeSeriesTypes).isNull());

        // The two listings differ in order and content. channelList puts the spline ahead of the
        // outputs and leaves out the temporary Scratch; timeSeriesList puts the spline after the
        // outputs and ends with Scratch. Within a group both keep registration order. An index
        // into one is therefore not valid for the other.
        QCOMPARE(manager.channelList(TimeSeriesData::AllTimeSeriesTypes, QString()),
                 (QStringList{"Sr88", "Ca44", "Mid", "Pb208", "Sr88", "Pb206", "pb207"}));
        QCOMPARE(names(manager.timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, {})),
                 (QStringList{"Sr88", "Ca44", "Mid", "Sr88", "Pb206", "pb207", "Pb208", "Scratch"}));
        // The filter text is case-sensitive as well, so pb207 drops out, and the
        // spline-before-output order is kept.
        QCOMPARE(manager.channelList(TimeSeriesData::AllTimeSeriesTypes, QStringLiteral("Pb")),
                 (QStringList{"Pb208", "Pb206"}));

        // setMachineName is visible to the filter under the property key "Machine Name", with a
        // space.
        input->setMachineName(QStringLiteral("A"));
        output->setMachineName(QStringLiteral("A"));
        QCOMPARE(manager.timeSeriesList(TimeSeriesData::AllTimeSeriesTypes,
                                        {{QStringLiteral("Machine Name"), QStringLiteral("A")}}),
                 (QList<ChannelPtr>{input, output}));
        // Adding a second pair empties a result that held two channels: a channel has to satisfy
        // all pairs, not just one.
        QVERIFY(manager
                    .timeSeriesList(TimeSeriesData::AllTimeSeriesTypes,
                                    {{QStringLiteral("Machine Name"), QStringLiteral("A")},
                                     {QStringLiteral("Element"), QStringLiteral("Sr")}})
                    .isEmpty());
    }

    // A position counts through the selected groups laid end to end, skipping the others. For
    // inputs and outputs that gives I1=0, I2=1, O1=2, O2=3, O3=4; M takes no position because its
    // group is not in the mask.
    void byPosition()
    {
        DataManager manager;
        add(manager, QStringLiteral("I1"), TimeSeriesData::tsInput);
        add(manager, QStringLiteral("I2"), TimeSeriesData::tsInput);
        add(manager, QStringLiteral("M"), TimeSeriesData::tsIntermediate);
        add(manager, QStringLiteral("O1"), TimeSeriesData::tsOutput);
        add(manager, QStringLiteral("O2"), TimeSeriesData::tsOutput);
        add(manager, QStringLiteral("O3"), TimeSeriesData::tsOutput);
        const Types types = TimeSeriesData::tsInput | TimeSeriesData::tsOutput;
        QCOMPARE(manager.timeSeriesAt(3, types)->name(), QStringLiteral("O2"));
        QCOMPARE(manager.timeSeriesAt(0, types)->name(), QStringLiteral("I1"));
        // Five channels are selected, so 5 is the first position past the end; together with -1
        // below this covers both limits.
        QCOMPARE(thrownText([&] { manager.timeSeriesAt(5, types); }),
                 QStringLiteral("Requested TimeSeriesData index error."));
        QCOMPARE(thrownText([&] { manager.timeSeriesAt(-1, types); }),
                 QStringLiteral("Requested TimeSeriesData index error."));
        QCOMPARE(manager.timeSeriesCount(types), 5);
    }

    // All rows are looked up at mass 206 with tolerance 0.5. The winner is the index of the
    // expected channel in the row's list, which is also the registration order.
    void byMass_data()
    {
        // Each channel: "mass|priority"; an empty part leaves the property out.
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<int>("winner"); // -1: no match
        // The distances are 0.3 and 0.1, so index 1 wins although index 0 has priority 5. Priority
        // counts only between equal distances.
        QTest::newRow("nearer wins whatever the priorities") << QStringList{"206.3|5", "205.9|"} << 1;
        QTest::newRow("positive priority at equal distance") << QStringList{"206|", "206|1"} << 1;
        QTest::newRow("priority 1 over none, first") << QStringList{"206|1", "206|"} << 0;
        QTest::newRow("priorities 0 and 0") << QStringList{"206|0", "206|0"} << 0;
        // At equal distance a later channel does not win merely by having a higher number: 0 after
        // -1 leaves the first in place. The same holds for equal priorities such as 2 and 2, where
        // the earlier registration stays.
        QTest::newRow("priorities -1 and 0") << QStringList{"206|-1", "206|0"} << 0;
        QTest::newRow("priorities 2 and 2") << QStringList{"206|2", "206|2"} << 0;
        // Mass 0 is 206 away from the target, far beyond the tolerance, hence no match.
        QTest::newRow("text mass counts as 0") << QStringList{"abc|"} << -1;
        // The negative mass is passed over and 206.4, at distance 0.4, is taken.
        QTest::newRow("negative mass is no candidate") << QStringList{"-206|", "206.4|"} << 1;
        QTest::newRow("no mass is no candidate") << QStringList{"|", "205.6|"} << 1;
        // Both channels are 0.6 away, one above and one below, so the tolerance applies on both
        // sides.
        QTest::newRow("outside tolerance") << QStringList{"206.6|", "205.4|"} << -1;
    }

    void byMass()
    {
        QFETCH(QStringList, channels);
        QFETCH(int, winner);
        DataManager manager;
        QList<ChannelPtr> made;
        for (int i = 0; i < channels.size(); ++i) {
            // The split keeps empty parts, so "206|" gives "206" and an empty string, and "|"
            // gives two empty strings. Both parts can be indexed without a size check as long as
            // each row contains the separator.
            const QStringList parts = channels[i].split('|');
            ChannelPtr channel = add(manager, QStringLiteral("C%1").arg(i), TimeSeriesData::tsInput);
            if (!parts[0].isEmpty()) {
                bool ok = false;
                const double mass = parts[0].toDouble(&ok);
                // Text that is no number is stored as it stands, so that the manager and not this
                // test has to deal with the conversion.
                channel->setProperty("Mass", ok ? QVariant(mass) : QVariant(parts[0]));
            }
            if (!parts[1].isEmpty())
                channel->setProperty("Priority", parts[1].toInt());
            made << channel;
        }
        // -1 cannot be used as an index into made, so rows without a match check the exception
        // instead.
        if (winner >= 0) {
            QCOMPARE(manager.timeSeriesByMass(TimeSeriesData::tsInput, 206, 0.5), made[winner]);
        } else {
            QCOMPARE(
                thrownText([&] { manager.timeSeriesByMass(TimeSeriesData::tsInput, 206, 0.5); }),
                QStringLiteral("[DataManager::timeSeriesByMass] found no matches channels with for 206 of type 1"));
        }
    }

    // The other side of the rule that a text mass counts as 0: at target 0.2 the distance is 0.2,
    // within 0.5, so the channel is a real match. A change that ignored unreadable masses would
    // break this.
    void byMassZeroMassMatchesZero()
    {
        DataManager manager;
        ChannelPtr text = add(manager, QStringLiteral("T"), TimeSeriesData::tsInput);
        text->setProperty("Mass", QStringLiteral("not a number"));
        QCOMPARE(manager.timeSeriesByMass(TimeSeriesData::tsInput, 0.2, 0.5), text);
        // The same target in the output group finds nothing, because the channel is registered as
        // input. The message carries the numeric type, 4 for outputs.
        QCOMPARE(thrownText([&] { manager.timeSeriesByMass(TimeSeriesData::tsOutput, 0.2, 0.5); }),
                 QStringLiteral("[DataManager::timeSeriesByMass] found no matches channels with for 0.2 of type 4"));
    }

    // An input carrying the element is not enough; the lookup throws until an output has it. The
    // input stays registered, so the final comparison also shows that it is not returned in place
    // of the output.
    void byElement()
    {
        DataManager manager;
        ChannelPtr input = add(manager, QStringLiteral("Pb208"), TimeSeriesData::tsInput);
        input->setProperty("Element", QStringLiteral("Pb"));
        QCOMPARE(thrownText([&] { manager.timeSeriesByElement(QStringLiteral("Pb")); }),
                 QStringLiteral("[DataManager::timeSeriesByElement] no matches for Pb"));
        ChannelPtr output = add(manager, QStringLiteral("Pb_ppm"), TimeSeriesData::tsOutput);
        output->setProperty("Element", QStringLiteral("Pb"));
        QCOMPARE(manager.timeSeriesByElement(QStringLiteral("Pb")), output);
    }

    void removal()
    {
        DataManager manager;
        add(manager, QStringLiteral("In"), TimeSeriesData::tsInput);
        add(manager, QStringLiteral("S1"), TimeSeriesData::tsSpline);
        add(manager, QStringLiteral("S2"), TimeSeriesData::tsSpline);
        add(manager, QStringLiteral("Tmp"), TimeSeriesData::tsTemp);
        SignalLog log(manager);

        // Removing a channel that was never registered does not throw and still announces the
        // deletion, so slots on channelDeleted must cope with names they do not know.
        manager.removeTimeSeries(makeChannel(QStringLiteral("Stranger")));
        QCOMPARE(log.events, QStringList{"deleted Stranger"});
        log.events.clear();

        // Temporary channels are not removed by type: the count stays 1, yet dataChanged is still
        // emitted.
        manager.removeTimeSeriesByType(TimeSeriesData::tsTemp);
        QCOMPARE(log.events, QStringList{"dataChanged"});
        QCOMPARE(manager.timeSeriesCount(TimeSeriesData::tsTemp), 1);
        log.events.clear();

        // Each removed channel is announced in registration order, followed by a single
        // dataChanged for the whole group.
        manager.removeTimeSeriesByType(TimeSeriesData::tsSpline);
        QCOMPARE(log.events, (QStringList{"deleted S1", "deleted S2", "dataChanged"}));
        QCOMPARE(manager.timeSeriesCount(TimeSeriesData::tsSpline), 0);
        QCOMPARE(manager.timeSeriesCount(TimeSeriesData::tsInput), 1);

        ChannelPtr input = manager.timeSeries(QStringLiteral("In"), TimeSeriesData::tsInput);
        manager.removeTimeSeries(input);
        QCOMPARE(manager.timeSeriesCount(TimeSeriesData::tsInput), 0);
    }

    // The stored settings differ from the values expected after the reset, which makes the two
    // distinguishable: reset goes to fixed methods and does not read the settings again, although
    // they still hold 5 and 4 at that point.
    void resetEmptiesTheStore()
    {
        {
            QSettings settings;
            settings.setValue(QStringLiteral("Stats/NormalDefault"), 5);
            settings.setValue(QStringLiteral("Stats/BaselineDefault"), 4);
        }
        // Must come after the settings are written, since the manager starts out with the stored
        // methods.
        DataManager manager;
        QCOMPARE(manager.normalStatsMethod(), TimeSeriesData::smMedianMAD3SDOutlierRejection);
        QCOMPARE(manager.baselineStatsMethod(), TimeSeriesData::smMedianMAD2SDOutlierRejection);
        add(manager, QStringLiteral("In"), TimeSeriesData::tsInput);
        add(manager, QStringLiteral("Out"), TimeSeriesData::tsOutput);
        add(manager, QStringLiteral("Tmp"), TimeSeriesData::tsTemp);
        SignalLog log(manager);
        manager.reset();
        // No "deleted" entries appear although three channels go away, so a listener that tracks
        // names by channelDeleted alone would miss a reset. The temporary channel goes too, unlike
        // in removeTimeSeriesByType.
        QCOMPARE(log.events,
                 (QStringList{"dataChanged", "logsChanged", "selectionsChanged", "selectionGroupsChanged"}));
        QCOMPARE(manager.timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), 0);
        QCOMPARE(manager.normalStatsMethod(), TimeSeriesData::smMean3SDOutlierRejection);
        QCOMPARE(manager.baselineStatsMethod(), TimeSeriesData::smMeanNoOutlierRejection);
        // The settings outlive the manager, so the group is cleared to let later tests start from
        // the built-in defaults.
        QSettings().remove(QStringLiteral("Stats"));
    }

    // The inputs are QVariant columns so that an invalid variant can stand for a key that is not
    // written at all.
    void statsDefaults_data()
    {
        QTest::addColumn<QVariant>("normal");
        QTest::addColumn<QVariant>("baseline");
        QTest::addColumn<int>("expectedNormal");
        QTest::addColumn<int>("expectedBaseline");
        QTest::newRow("absent") << QVariant() << QVariant() << 2 << 0;
        QTest::newRow("numbers") << QVariant(7) << QVariant(3) << 7 << 3;
        // Unreadable text yields 0, not the default for a missing key: the normal method becomes 0
        // here but 2 in the "absent" row.
        QTest::newRow("not convertible") << QVariant(QStringLiteral("many")) << QVariant(QStringLiteral("x")) << 0 << 0;
    }

    void statsDefaults()
    {
        QFETCH(QVariant, normal);
        QFETCH(QVariant, baseline);
        QFETCH(int, expectedNormal);
        QFETCH(int, expectedBaseline);
        {
            QSettings settings;
            settings.remove(QStringLiteral("Stats"));
            if (normal.isValid())
                settings.setValue(QStringLiteral("Stats/NormalDefault"), normal);
            if (baseline.isValid())
                settings.setValue(QStringLiteral("Stats/BaselineDefault"), baseline);
        }
        DataManager manager;
        QCOMPARE(int(manager.normalStatsMethod()), expectedNormal);
        QCOMPARE(int(manager.baselineStatsMethod()), expectedBaseline);
        QSettings().remove(QStringLiteral("Stats"));
    }

    // The setters change the manager and write a log message, but do not store anything. The group
    // is cleared before they are called, so the final checks can only fail if a setter wrote a
    // key.
    void statsSettersLog()
    {
        DataManager manager;
        QSettings().remove(QStringLiteral("Stats"));
        manager.setBaselineStatsMethod(TimeSeriesData::smMedianMAD2SDOutlierRejection);
        QCOMPARE(MiLog().entryAt(MiLog().messageCount() - 1)->message(),
                 QStringLiteral("Baseline stats method set to \"smMedianMAD2SDOutlierRejection\"."));
        QCOMPARE(manager.baselineStatsMethod(), TimeSeriesData::smMedianMAD2SDOutlierRejection);
        // A value without an enumerator is accepted, and its name appears as an empty string in
        // the message.
        manager.setNormalStatsMethod(TimeSeriesData::StatsMethod(42));
        QCOMPARE(MiLog().entryAt(MiLog().messageCount() - 1)->message(),
                 QStringLiteral("Normal stats method set to \"\"."));
        QVERIFY(!QSettings().contains(QStringLiteral("Stats/BaselineDefault")));
        QVERIFY(!QSettings().contains(QStringLiteral("Stats/NormalDefault")));
    }

    // Rg and Uuu are two symbols for element 111, so the size counts symbols and not distinct
    // elements.
    void elementSymbols()
    {
        QStringList symbols = DataManager::listOfElementSymbols();
        QCOMPARE(symbols.size(), 119);
        QCOMPARE(symbols.first(), QStringLiteral("Ac"));
        QCOMPARE(symbols.last(), QStringLiteral("Zr"));
        QVERIFY(symbols.contains(QStringLiteral("Rg")) && symbols.contains(QStringLiteral("Uuu")));
        QVERIFY(!symbols.contains(QStringLiteral("Cn")));
        // removeDuplicates returns how many entries it took out and changes the list, which is why
        // it comes last.
        QCOMPARE(symbols.removeDuplicates(), 0);
    }

    void fromMireloArrays()
    {
        DataManager manager;
        SignalLog log(manager);
        // Called by name through the meta-object with only four arguments. This needs the method
        // to stay invokable and its time argument to stay optional; neither would be noticed by
        // the compiler if it changed.
        QVERIFY(QMetaObject::invokeMethod(&manager, "registerTimeSeriesFromMireloArrays",
                                          Q_ARG(QString, QStringLiteral("output")),
                                          Q_ARG(QString, QStringLiteral("Zr90")),
                                          Q_ARG(QVariantMap, (QVariantMap{{"units", "ppm"}, {"Element", "Zr"}})),
                                          Q_ARG(MireloArray, (MireloArray{5, 6, 7}))));
        ChannelPtr channel = manager.timeSeries(QStringLiteral("Zr90"), TimeSeriesData::tsOutput);
        QCOMPARE(channel->units(), QStringLiteral("ppm"));
        QCOMPARE(channel->property("Element").toString(), QStringLiteral("Zr"));
        QCOMPARE(channel->data()->n_elem, arma::uword(3));
        // Three data values but no times: length does not count the data alone.
        QCOMPARE(channel->length(), 0);

        MireloArray time{1, 2, 3};
        // A group text that is not recognised ends up as input. Zr90 already exists as output, but
        // this is another group, so nothing is replaced.
        manager.registerTimeSeriesFromMireloArrays(QStringLiteral("whatever"), QStringLiteral("Zr90"), {},
                                                   MireloArray{1, 2, 3}, time);
        // Changing the caller's array after registration must not reach the channel; its first
        // time stays 1.
        time[0] = 100;
        ChannelPtr input = manager.timeSeries(QStringLiteral("Zr90"), TimeSeriesData::tsInput);
        QCOMPARE(input->time(0), 1.0);
        // Here a clash replaces the existing output without an exception, which accounts for the
        // "deleted" and "created" pair at the end of the log while the count stays 1.
        manager.registerTimeSeriesFromMireloArrays(QStringLiteral("output"), QStringLiteral("Zr90"), {}, MireloArray{1},
                                                   MireloArray{1});
        QCOMPARE(manager.timeSeriesCount(TimeSeriesData::tsOutput), 1);
        QCOMPARE(log.events, (QStringList{"created Zr90", "created Zr90", "deleted Zr90", "created Zr90"}));
    }

    // A slot running inside the signal may call back into the manager, both to read and to
    // register. This requires that channelCreated is emitted when the new channel is already
    // listed and with no lock held that the slot's own calls would wait for.
    void directSlotsCallBack()
    {
        DataManager manager;
        int calls = 0;
        connect(&manager, &DataManager::channelCreated, this, [&](const QString &name) {
            ++calls;
            QVERIFY(!manager.timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, {}).isEmpty());
            // The condition ends the recursion: "first" registers "second", whose nested signal
            // raises calls to 2 and registers nothing more.
            if (name == QLatin1String("first"))
                manager.registerTimeSeries(TimeSeriesData::tsTemp, makeChannel("second", TimeSeriesData::tsTemp),
                                           false);
        });
        add(manager, QStringLiteral("first"), TimeSeriesData::tsInput);
        QCOMPARE(calls, 2);
    }

    // Every list a reader gets has a block of its own: a copy that shared the registry's block would be read
    // after the lock is released while the next writer changes that block in place.
    void handedOutListsHaveTheirOwnBlocks()
    {
        DataManager manager;
        add(manager, QStringLiteral("U238"), TimeSeriesData::tsInput);
        add(manager, QStringLiteral("U238_CPS"), TimeSeriesData::tsIntermediate);
        manager.createSelectionGroup(QStringLiteral("Gas"), SelectionGroup::sgBaseline);
        manager.appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create());
        manager.appendFileToFileList(QSharedPointer<ImportedLaserLogFile>::create());
        manager.appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create("a", 10, 20, QDir("/f")));
        manager.appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample>::create("a", 10, 20, QDir("/f")));

        // The lists are const so that no access here detaches them, which would give them a block
        // of their own and hide one shared with the registry.
        const auto input = manager.timeSeriesList(TimeSeriesData::tsInput, {});
        const auto all = manager.timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, {});
        const auto groups = manager.selectionGroups();
        const auto files = manager.importedFilesList();
        const auto massSpec = manager.importedMassSpecFiles();
        const auto logFiles = manager.importedLaserLogFiles();
        const auto samples = manager.samplesMetaDataList();
        const auto logSamples = manager.laserLogSamples();
        QCOMPARE(input.size(), 1);
        QCOMPARE(all.size(), 2);
        QCOMPARE(groups.size(), 1);
        // One file of each kind was appended: the common list has both, the two typed lists below
        // one each.
        QCOMPARE(files.size(), 2);
        QCOMPARE(massSpec.size(), 1);
        QCOMPARE(logFiles.size(), 1);
        QCOMPARE(samples.size(), 1);
        QCOMPARE(logSamples.size(), 1);
        // True only while no other list refers to the same block. The size checks above make sure
        // that these are filled lists.
        QVERIFY(input.isDetached());
        QVERIFY(all.isDetached());
        QVERIFY(groups.isDetached());
        QVERIFY(files.isDetached());
        QVERIFY(massSpec.isDetached());
        QVERIFY(logFiles.isDetached());
        QVERIFY(samples.isDetached());
        QVERIFY(logSamples.isDetached());
    }

    // Writers change the lists in place while a reader walks what it got (under the thread checker: no report).
    void concurrentRegistry()
    {
        DataManager manager;
        // Workers only raise this flag, and the main thread checks it after joining. A QVERIFY
        // inside a lambda would merely return from that lambda. It is atomic because several
        // threads use it.
        std::atomic<bool> failed{false};
        const int rounds = 300;
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            // t is captured by value because the loop variable changes and ends while the thread
            // runs. It also keeps the names of the two writers apart; a duplicate would throw, and
            // an exception leaving a std::thread ends the program.
            threads.emplace_back([&, t] {
                for (int i = 0; i < rounds; ++i) {
                    ChannelPtr channel = makeChannel(QStringLiteral("T%1-%2").arg(t).arg(i));
                    manager.registerTimeSeries(TimeSeriesData::tsInput, channel, false);
                    if (i % 3 == 0)
                        manager.removeTimeSeries(channel);
                }
            });
        }
        // The records are made here, on the thread they belong to.
        QList<QSharedPointer<MireloSampleMetaData>> samples;
        QList<QSharedPointer<LaserLogSample>> logSamples;
        for (int i = 0; i < rounds; ++i) {
            samples << QSharedPointer<MireloSampleMetaData>::create(QString::number(i), i, i + 1, QDir("/f"));
            logSamples << QSharedPointer<LaserLogSample>::create(QString::number(i), i, i + 1, QDir("/f"));
        }
        threads.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                // at() reads without detaching, so the shared source lists are not changed from
                // this thread.
                manager.appendSampleToSampleList(samples.at(i));
                manager.appendLogSampleToLogSampleList(logSamples.at(i));
            }
        });
        // The writers are still busy, so only limits that hold at any moment are checked: at most
        // 2 * 300 = 600 inputs. Each call sees its own state of the registry, so the count and the
        // list sizes must not be compared with each other.
        threads.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                const int count = manager.timeSeriesCount(TimeSeriesData::tsInput);
                const QStringList names = manager.channelList(TimeSeriesData::tsInput, QString());
                const auto list = manager.timeSeriesList(TimeSeriesData::tsInput, {});
                const auto all = manager.timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, {});
                if (count < 0 || names.size() > 2 * rounds || list.size() > 2 * rounds || all.size() > 2 * rounds)
                    failed = true;
                for (const ChannelPtr &channel : list)
                    if (!channel || !channel->name().startsWith(QLatin1Char('T')))
                        failed = true;
                for (const auto &sample : manager.samplesMetaDataList())
                    if (!sample || sample->sampleName().isEmpty())
                        failed = true;
                for (const auto &sample : manager.laserLogSamples())
                    if (!sample || sample->sampleName().isEmpty())
                        failed = true;
            }
        });
        // Connects while the writers may already be emitting. The direct connection runs the empty
        // slot in the emitting thread instead of queuing it for the manager's thread.
        connect(
            &manager, &DataManager::channelDeleted, &manager, [] {}, Qt::DirectConnection);
        // All threads must be finished before the totals are compared, and before the locals they
        // hold by reference go away.
        for (auto &thread : threads)
            thread.join();
        QVERIFY(!failed);
        // Each writer removes the channels with i = 0, 3, ..., 297. The division rounds up: (300 +
        // 2) / 3 = 100 removed, 200 left, so 400 for both writers.
        const int expected = 2 * (rounds - (rounds + 2) / 3);
        QCOMPARE(manager.timeSeriesCount(TimeSeriesData::tsInput), expected);
        QCOMPARE(manager.channelList(TimeSeriesData::tsInput, QString()).size(), expected);
        QCOMPARE(manager.samplesMetaDataList().size(), rounds);
        QCOMPARE(manager.laserLogSamples().size(), rounds);
    }
};

// The moc output included below belongs to the Q_OBJECT class defined in this source file; without
// it the class has no meta-object and the build fails at link time.
MIRELO_TEST(TestChannelRegistry)
#include "tst_registry.moc"
