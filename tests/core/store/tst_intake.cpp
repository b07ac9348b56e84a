/*
 * Follows imported data through the store: a block of columns comes in, becomes new channels or is
 * merged into existing ones by time, is recorded as a sample and a file, and can be unloaded
 * again. The later cases cover the total beam and the index time derived from the channels. Blocks
 * are handed over by load(), which keeps an importer's order of data, sample and file record. That
 * order matters, because overlap checks and unloading rely on what was recorded before. Cases that
 * need a store make their own, but the log is shared, so its last entry has to be read right after
 * the call that wrote it.
 */
#include "log/log.h"
#include "helpers/notanumber.h"
#include "session/sessionmanager.h"
#include "store/dataintake.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Column = arma::Col<double>;
using ChannelPtr = QSharedPointer<TimeSeriesData>;


// One block: channels named as given, times start, start+1, ... (seconds), data = offset + index.
struct Block
{
    // The argument is moved into the member, so the body must use this->names; the plain name
    // would be the emptied argument.
    Block(QStringList names, double start, int points, double offset = 0.0) : names(std::move(names))
    {
        time = arma::regspace<Column>(start, start + points - 1);
        // Each column sits 100 above the one before, so values tell the channels apart: with
        // offset 50 the second channel starts at 150. The columns live on the heap and keep their
        // addresses while the vector grows.
        for (int i = 0; i < this->names.size(); ++i)
            columns.push_back(std::make_unique<Column>(arma::regspace<Column>(0, points - 1) + offset + 100 * i));
        for (int i = 0; i < this->names.size(); ++i)
            data.insert(this->names[i], columns[size_t(i)].get());
    }
    // Times are in seconds while QDateTime counts milliseconds, so 100 becomes 100000.
    QDateTime start() const { return QDateTime::fromMSecsSinceEpoch(qint64(time.front() * 1000)); }
    QDateTime end() const { return QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000)); }

    QStringList names;
    Column time;
    std::vector<std::unique_ptr<Column>> columns;
    // Plain pointers into columns, not owned. The block has to outlive any call that is given this
    // map.
    QHash<QString, MireloArray *> data;
};

// Hands a block to the store as an importer does: data, then its sample, then its file record.
bool load(DataManager &store, Block &block, const QString &machine, const QString &file,
          const QList<QPair<QString, QString>> &masses = {}, bool registerFile = true)
{
    // The store gets the time range twice, as a column and as start and end, and both come from
    // the same block so that they agree.
    const bool taken = store.addRawDataToInputData(file, block.names, block.data, &block.time, block.start(),
                                                   block.end(), block.time.n_elem, machine, {}, masses);
    // A refused block leaves neither a sample nor a file record, or later blocks would be checked
    // against data that was never taken. With registerFile off the channels are filled but the
    // file stays unknown to the store.
    if (!taken || !registerFile)
        return taken;
    store.appendSampleToSampleList(
        QSharedPointer<MireloSampleMetaData>::create(file, block.time.front(), block.time.back(), QDir(file)));
    auto record =
        QSharedPointer<ImportedMassSpecFile>::create(block.time.front(), block.time.back(), QDir(file),
                                                     QDateTime::currentDateTime(), int(block.time.n_elem), block.names);
    // Overlaps are judged per machine, so a record without its machine name would not protect the
    // right channels.
    record->setMachineName(machine);
    store.appendFileToFileList(record);
    return true;
}

QString lastLog()
{
    return MiLog().entryAt(MiLog().messageCount() - 1)->message();
}

// Copied to a standard vector, which QCOMPARE can compare as a whole.
std::vector<double> values(const QSharedPointer<Column> &column)
{
    return std::vector<double>(column->begin(), column->end());
}

// The using declaration makes indexHash() callable from the tests without changing the store.
class HashProbe : public DataManager
{
public:
    using DataManager::indexHash;
};

} // namespace

class TestIntake : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void massTagsAndInsertionRows()
    {
        // Surrounding blanks are ignored, and letters followed by digits are split into element
        // and mass.
        const auto tags = DataIntake::massTags(QStringLiteral("  Ca44  "));
        QVERIFY(tags.hasElement);
        QCOMPARE(tags.element, QStringLiteral("Ca"));
        QCOMPARE(tags.mass, QStringLiteral("44"));
        // A number that does not follow an element symbol directly is still a mass, here with
        // decimals, but no element is claimed. A name without digits gives a null mass.
        QCOMPARE(DataIntake::massTags(QStringLiteral("Mass 43.9")).mass, QStringLiteral("43.9"));
        QVERIFY(!DataIntake::massTags(QStringLiteral("Mass 43.9")).hasElement);
        QCOMPARE(DataIntake::massTags(QStringLiteral("blank")).mass, QString());
        const Column t{10, 20, 30};
        // The column is in seconds and the range in milliseconds. A range before the first time
        // gives row 0, one after the last gives the length, and 15 to 16 s falls between 10 and 20
        // and gives 1. A start equal to an existing time goes in front of it, so 20 s gives 1 as
        // well.
        QCOMPARE(DataIntake::insertionRow(t, 1000, 5000), arma::uword(0));
        QCOMPARE(DataIntake::insertionRow(t, 31000, 40000), arma::uword(3));
        QCOMPARE(DataIntake::insertionRow(t, 15000, 16000), arma::uword(1));
        QCOMPARE(DataIntake::insertionRow(t, 20000, 21000), arma::uword(1));
    }

    void firstBlock()
    {
        DataManager store;
        Block block({"Ca44", "U238", "Mass 43.9", "Blank"}, 100, 5);
        QStringList announced;
        // The slot asks the store for its list while the signal is being sent. A count of 4 at the
        // first signal shows that all channels are in place before any is announced, and that no
        // lock is held which would block the call.
        connect(&store, &DataManager::channelCreated, this, [&](const QString &name) {
            // A direct receiver may call back into the store.
            announced << name + ":" + QString::number(store.timeSeriesList(TimeSeriesData::tsInput, {}).size());
        });
        // Four channels come with two dwell times and one collector name. The lists are matched by
        // position, and channels beyond their end simply lack the property. Dwell times are given
        // in seconds: 0.01 becomes 10 ms.
        QVERIFY(store.addRawDataToInputData("S", block.names, block.data, &block.time, block.start(), block.end(), 5,
                                            "M1", {0.01f, 0.02f}, {}, {"C1"}));
        QCOMPARE(announced, (QStringList{"Ca44:4", "U238:4", "Mass 43.9:4", "Blank:4"}));
        const ChannelPtr ca = store.timeSeries("Ca44", TimeSeriesData::tsInput);
        QCOMPARE(ca->property("Element").toString(), QStringLiteral("Ca"));
        QCOMPARE(ca->property("Mass").toString(), QStringLiteral("44"));
        QCOMPARE(ca->property("Collector").toString(), QStringLiteral("C1"));
        QCOMPARE(ca->units(), QStringLiteral("CPS"));
        QCOMPARE(ca->machineName(), QStringLiteral("M1"));
        // Compared with a tolerance because the dwell time passed through a float.
        QVERIFY(std::abs(ca->dwellTimeInMSecs() - 10.0) < 1e-6);
        const ChannelPtr u = store.timeSeries("U238", TimeSeriesData::tsInput);
        QCOMPARE(u->property("Element").toString(), QStringLiteral("U"));
        QCOMPARE(u->property("Mass").toString(), QStringLiteral("238"));
        QVERIFY(std::abs(u->dwellTimeInMSecs() - 20.0) < 1e-6);
        QVERIFY(!u->hasProperty("Collector"));
        const ChannelPtr mass = store.timeSeries("Mass 43.9", TimeSeriesData::tsInput);
        QVERIFY(!mass->hasProperty("Element"));
        QCOMPARE(mass->property("Mass").toString(), QStringLiteral("43.9"));
        QVERIFY(!mass->hasProperty("Dwell Time (ms)"));
        const ChannelPtr blank = store.timeSeries("Blank", TimeSeriesData::tsInput);
        // The mass property is set even when the name holds no number, with an empty value,
        // whereas the element property is left out when there is none.
        QVERIFY(blank->hasProperty("Mass"));
        QCOMPARE(blank->property("Mass").toString(), QString());
        // Copies: the caller's columns are not held.
        (*block.columns[0])[0] = -1;
        QCOMPARE(ca->data(0), 0.0);
    }

    // A channel made from a block must be the channel the public constructor makes from the same columns:
    // bounds (non-finite data and NaN times passed over, extremes in the vector body and in the tail),
    // their properties and the hash, for the first block and for a new channel in a later one.
    void channelsFromABlockMatchConstructedOnes()
    {
        const double inf = std::numeric_limits<double>::infinity();
        // NaN counts as equal to NaN here, since both sides having no finite bound is agreement.
        const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        // Builds the same channel through the public constructor from copies of the columns and
        // compares bounds, properties and hash. The bounds are also kept as properties, so both
        // places are checked for staying in step.
        const auto check = [&](const ChannelPtr &made, const char *what) {
            const TimeSeriesData built(made->name(), TimeSeriesData::tsInput,
                                       TimeSeriesData::ColumnPtr::create(*made->time()),
                                       TimeSeriesData::ColumnPtr::create(*made->data()));
            QVERIFY2(same(made->dataMin(), built.dataMin()) && same(made->dataMax(), built.dataMax()), what);
            QVERIFY2(same(made->timeMin(), built.timeMin()) && same(made->timeMax(), built.timeMax()), what);
            for (const char *name : {"Data Minimum", "Data Maximum", "Time Minimum", "Time Maximum"})
                QVERIFY2(same(made->property(name).toDouble(), built.property(name).toDouble()), what);
            QVERIFY2(made->hash(0) == built.hash(0), what);
        };
        DataManager store;
        // Thirteen points are not a multiple of 2, 4 or 8, so a loop that takes several values at
        // a time has a remainder to handle, and A1 has its minimum there.
        Block block({"A1", "B2", "C3", "D4"}, 100, 13);
        // The NaN time lies in the middle, so passing over it leaves the bounds at 100 and 112.
        block.time[5] = kNaN;
        *block.columns[0] = arma::regspace<Column>(1, 13);
        (*block.columns[0])[12] = -7; // the smallest value in the tail
        *block.columns[1] = Column{kNaN, inf, 3, -2, -inf, kNaN, 9, 4, 1, 2, 3, 4, 5};
        block.columns[2]->fill(kNaN);
        *block.columns[3] = Column{inf, -inf, inf, -inf, inf, -inf, inf, -inf, inf, -inf, inf, -inf, kNaN};
        QVERIFY(load(store, block, "M", "/d/1.csv"));
        const ChannelPtr a = store.timeSeries("A1", TimeSeriesData::tsInput);
        // The values are 1 to 12 followed by -7 in place of 13, hence a maximum of 12.
        QCOMPARE(a->dataMin(), -7.0);
        QCOMPARE(a->dataMax(), 12.0);
        QCOMPARE(a->timeMin(), 100.0);
        QCOMPARE(a->timeMax(), 112.0);
        const ChannelPtr b = store.timeSeries("B2", TimeSeriesData::tsInput);
        // Infinities are passed over like NaN: among the finite values of B2, -2 is the lowest and
        // 9 the highest.
        QCOMPARE(b->dataMin(), -2.0);
        QCOMPARE(b->dataMax(), 9.0);
        // C3 holds only NaN and D4 only infinities and a NaN. Neither has a finite value, so their
        // bounds are NaN.
        QVERIFY(std::isnan(store.timeSeries("C3", TimeSeriesData::tsInput)->dataMax()));
        QVERIFY(std::isnan(store.timeSeries("D4", TimeSeriesData::tsInput)->dataMin()));
        for (const QString &name : block.names)
            check(store.timeSeries(name, TimeSeriesData::tsInput), qPrintable(name));

        // A1 exists already and grows, while E5 is new to the store and takes the path for a
        // channel first seen in a later block. As second column it starts at 50 + 100 = 150.
        Block later({"A1", "E5"}, 200, 9, 50);
        QVERIFY(load(store, later, "M", "/d/2.csv"));
        const ChannelPtr e = store.timeSeries("E5", TimeSeriesData::tsInput);
        QCOMPARE(e->timeMin(), 200.0);
        QCOMPARE(e->timeMax(), 208.0);
        QCOMPARE(e->dataMin(), 150.0);
        check(e, "E5");
        QCOMPARE(a->timeMax(), 208.0);
    }

    // A channel that takes block after block (after, before and between the rows it has, with non-finite
    // values) is left as inserting the rows and recalculating both bounds leaves it: the same values,
    // bounds, bound properties and hash.
    void grownChannelMatchesRecalculatedOne()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        DataManager store;
        std::vector<std::unique_ptr<Block>> blocks;
        // The blocks cover 100–139, 200–229, 20–39, 150–159 and 300–324 s. Loaded in this order
        // they are appended, put in front and inserted between. Extremes and non-finite values sit
        // at block edges, where a bound updated from the new rows alone is easiest to get wrong.
        blocks.push_back(std::make_unique<Block>(QStringList{"A1"}, 100, 40));
        (*blocks[0]->columns[0])[3] = kNaN;
        blocks.push_back(std::make_unique<Block>(QStringList{"A1"}, 200, 30, 7));
        (*blocks[1]->columns[0])[29] = inf;
        (*blocks[1]->columns[0])[28] = -5;
        blocks.push_back(std::make_unique<Block>(QStringList{"A1"}, 20, 20));
        blocks[2]->columns[0]->fill(kNaN);
        blocks.push_back(std::make_unique<Block>(QStringList{"A1"}, 150, 10, -3));
        blocks.push_back(std::make_unique<Block>(QStringList{"A1"}, 300, 25, 1));
        (*blocks[4]->columns[0])[0] = -inf;

        QVERIFY(load(store, *blocks[0], "M", "/d/0.csv"));
        const ChannelPtr grown = store.timeSeries("A1", TimeSeriesData::tsInput);
        // The reference starts from copies of the same first block, then takes the slow way:
        // insert rows, then recalculate both bounds from all values.
        TimeSeriesData reference("A1", TimeSeriesData::tsInput, TimeSeriesData::ColumnPtr::create(blocks[0]->time),
                                 TimeSeriesData::ColumnPtr::create(*blocks[0]->columns[0]));
        for (size_t k = 1; k < blocks.size(); ++k) {
            Block &block = *blocks[k];
            QVERIFY(load(store, block, "M", QStringLiteral("/d/%1.csv").arg(k)));
            // The row is looked up in the reference's own time column, before that column grows,
            // and kept within its length.
            const arma::uword row = std::min<arma::uword>(
                DataIntake::insertionRow(*reference.time(), double(block.start().toMSecsSinceEpoch()),
                                         double(block.end().toMSecsSinceEpoch())),
                arma::uword(reference.length()));
            // The false puts off the bounds until both columns have the new rows; they are
            // recalculated just below.
            reference.insertData(row, *block.columns[0], false);
            reference.insertTime(row, block.time, false);
            reference.calculateDataBounds();
            reference.calculateTimeBounds();
            // The label must stay in a variable of its own, because what points into its buffer
            // for the rest of the loop body.
            const QByteArray label = QByteArray("block ") + QByteArray::number(qulonglong(k));
            const char *what = label.constData();
            QVERIFY2(values(grown->time()) == values(reference.time()), what);
            const std::vector<double> a = values(grown->data()), b = values(reference.data());
            QVERIFY2(a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same), what);
            QVERIFY2(same(grown->dataMin(), reference.dataMin()) && same(grown->dataMax(), reference.dataMax()), what);
            QVERIFY2(grown->timeMin() == reference.timeMin() && grown->timeMax() == reference.timeMax(), what);
            for (const char *name : {"Data Minimum", "Data Maximum", "Time Minimum", "Time Maximum"})
                QVERIFY2(same(grown->property(name).toDouble(), reference.property(name).toDouble()), what);
            QVERIFY2(grown->hash(0) == reference.hash(0), what);
        }
        // The earliest time comes from the third block, whose values are all NaN: it moves the
        // time bound but not the data bounds. The lowest finite value is the -5 of the second
        // block and the highest the 39 of the first; 40 + 30 + 20 + 10 + 25 rows make 125.
        QCOMPARE(grown->timeMin(), 20.0);
        QCOMPARE(grown->dataMin(), -5.0);
        QCOMPARE(grown->dataMax(), 39.0);
        QCOMPARE(grown->length(), 125);
    }

    void blockMustMatchItsNames()
    {
        DataManager store;
        Block block({"Ca44", "U238"}, 100, 5);
        // The list now names one channel while the map still holds two columns. Taking such a
        // block would drop a column without a word, so it is refused as a whole.
        block.names = QStringList{"Ca44"};
        QVERIFY(!store.addRawDataToInputData("S", block.names, block.data, &block.time, block.start(), block.end(), 5,
                                             "M1"));
        QCOMPARE(lastLog(), QStringLiteral("Block S does not match its channel list. No data loaded."));
        Block shortColumn({"Ca44"}, 100, 5);
        // Three values for five times. Resizing in place keeps the column object, so the pointer
        // in the block's map stays valid.
        shortColumn.columns[0]->resize(3);
        QVERIFY(!load(store, shortColumn, "M1", "a.csv"));
        QCOMPARE(store.timeSeriesCount(TimeSeriesData::tsInput), 0);
    }

    void laterBlocks()
    {
        DataManager store;
        // The blocks are loaded out of order but must end up sorted by time: 50–54 s in rows 0 to
        // 4, 100–109 s in rows 5 to 14, 150–154 s in rows 15 to 19 and 200–204 s in rows 20 to 24.
        // Their offsets show which block a row came from.
        Block first({"Ca44"}, 100, 10, 0);
        QVERIFY(load(store, first, "A", "/d/1.csv"));
        Block after({"Ca44"}, 200, 5, 1000);
        QVERIFY(load(store, after, "A", "/d/2.csv"));
        Block before({"Ca44"}, 50, 5, 2000);
        QVERIFY(load(store, before, "A", "/d/3.csv"));
        Block middle({"Ca44"}, 150, 5, 3000);
        QVERIFY(load(store, middle, "A", "/d/4.csv"));
        const ChannelPtr ca = store.timeSeries("Ca44", TimeSeriesData::tsInput);
        const std::vector<double> t = values(ca->time());
        QCOMPARE(t.size(), size_t(25));
        QVERIFY(std::is_sorted(t.begin(), t.end()));
        QCOMPARE(ca->data(0), 2000.0);
        QCOMPARE(ca->data(15), 3000.0);
        QCOMPARE(ca->data(24), 1004.0);
        // Bounds follow the merged data.
        QCOMPARE(ca->timeMin(), 50.0);
        // The highest value is the last of the middle block, 3000 + 4, so an insertion between
        // existing rows has to update the bounds as well.
        QCOMPARE(ca->dataMax(), 3004.0);

        // The same span and one that encloses it are reported by their end time, while a span
        // lying inside, such as 102 to 103 s, is reported by its start time. In each case nothing
        // is merged and the length stays 25.
        Block same({"Ca44"}, 100, 10);
        QVERIFY(!load(store, same, "A", "/d/5.csv"));
        QCOMPARE(lastLog(), QStringLiteral("The end time for /d/5.csv overlaps with /d/1.csv. No data loaded."));
        Block enclosing({"Ca44"}, 95, 20);
        QVERIFY(!load(store, enclosing, "A", "/d/6.csv"));
        QCOMPARE(lastLog(), QStringLiteral("The end time for /d/6.csv overlaps with /d/1.csv. No data loaded."));
        Block inside({"Ca44"}, 102, 2);
        QVERIFY(!load(store, inside, "A", "/d/7.csv"));
        QVERIFY(lastLog().startsWith(QStringLiteral("The start time for /d/7.csv (")));
        QCOMPARE(ca->length(), 25);
        QVERIFY(store.checkForFileOverlap("x", enclosing.start(), enclosing.end(), "A"));
        // The same span is free for a machine that has no file there.
        QVERIFY(!store.checkForFileOverlap("x", enclosing.start(), enclosing.end(), "B"));

        Block atEnd({"Ca44"}, 109, 0);
        // The first file ends at 109 s, so 110 and 111 s follow directly. Adjacent spans do not
        // overlap and the block is taken.
        atEnd.time = Column{110, 111};
        *atEnd.columns[0] = Column{7, 8};
        QVERIFY(load(store, atEnd, "A", "/d/8.csv"));
        QCOMPARE(ca->length(), 27);

        // Another machine over the same span makes a channel of its own, then merges into it.
        Block other({"Ca44"}, 100, 10, 500);
        QVERIFY(load(store, other, "B", "/e/1.csv"));
        // The plain name belongs to machine A, so the channel of B gets the machine's name
        // appended, yet both are found under Ca44. The next block of B must find this channel
        // again and extend it from 10 to 13 rows.
        const ChannelPtr caB = store.timeSeries("Ca44 B", TimeSeriesData::tsInput);
        QCOMPARE(caB->machineName(), QStringLiteral("B"));
        QCOMPARE(caB->property("Element").toString(), QStringLiteral("Ca"));
        Block otherLater({"Ca44"}, 300, 3, 600);
        QVERIFY(load(store, otherLater, "B", "/e/2.csv"));
        QCOMPARE(caB->length(), 13);
        QCOMPARE(store.channelList(TimeSeriesData::tsInput, "Ca44").size(), 2);

        // Laser logs never refuse a block.
        auto log = QSharedPointer<ImportedLaserLogFile>::create();
        // The log covers the whole span on the same machine and would refuse the next block if it
        // were treated like a data file.
        log->setStartTimestamp(0);
        log->setEndTimestamp(1000);
        log->setMachineName("A");
        store.appendFileToFileList(log);
        Block empty({}, 400, 2);
        QVERIFY(load(store, empty, "A", "/d/9.csv", {}, false));
    }

    void prePostShift()
    {
        DataManager store;
        Block first({"Ca44", "Ti48", "Sr88"}, 100, 5);
        // The pairs hold the mass before and after the shift, in the order of the channel names.
        // They are stored with the channels, and later blocks are matched by machine and both
        // masses.
        QVERIFY(store.addRawDataToInputData("s", first.names, first.data, &first.time, first.start(), first.end(), 5,
                                            "A", {}, {{"44", "44"}, {"48", "64"}, {"88", "104"}}));
        store.appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create("s", 100, 104, QDir("/f/1")));
        // A second Ti48-like channel of another machine with the same masses is not a candidate.
        auto stranger =
            ChannelPtr::create("Other", TimeSeriesData::tsInput, TimeSeriesData::ColumnPtr::create(Column{1, 2}),
                               TimeSeriesData::ColumnPtr::create(Column{1, 2}));
        stranger->setMachineName("B");
        stranger->setProperty("Pre-shift mass", "48");
        stranger->setProperty("Post-shift mass", "64");
        store.registerTimeSeries(TimeSeriesData::tsInput, stranger, false);

        Block second({"Ca44", "Ti48", "Sr88"}, 200, 3);
        // The first two pairs have a match and the third has none. All channels must be found
        // before any rows go in; otherwise Ca44 and Ti48 would have grown to 8 rows while Sr88
        // stayed at 5.
        QVERIFY(!store.addRawDataToInputData("s2", second.names, second.data, &second.time, second.start(),
                                             second.end(), 3, "A", {}, {{"44", "44"}, {"48", "64"}, {"88", "999"}}));
        QCOMPARE(lastLog(), QStringLiteral("There was an error finding a channel with the following criteria: "
                                           "Post-shift mass: 999; Pre-shift mass: 88;  (there were no matches)."));
        // Nothing of the refused block was merged.
        QCOMPARE(store.timeSeries("Ca44", TimeSeriesData::tsInput)->length(), 5);
        QCOMPARE(store.timeSeries("Ti48", TimeSeriesData::tsInput)->length(), 5);

        // A second channel of machine A with the masses 44 and 44 makes the match ambiguous. The
        // block is refused rather than merged into whichever comes first, and removing the twin
        // makes the same block acceptable.
        auto twin = ChannelPtr::create("Twin", TimeSeriesData::tsInput, TimeSeriesData::ColumnPtr::create(Column{1}),
                                       TimeSeriesData::ColumnPtr::create(Column{1}));
        twin->setMachineName("A");
        twin->setProperty("Pre-shift mass", "44");
        twin->setProperty("Post-shift mass", "44");
        store.registerTimeSeries(TimeSeriesData::tsInput, twin, false);
        QVERIFY(!store.addRawDataToInputData("s2", second.names, second.data, &second.time, second.start(),
                                             second.end(), 3, "A", {}, {{"44", "44"}, {"48", "64"}, {"88", "104"}}));
        QVERIFY(lastLog().endsWith(QStringLiteral("(there was more than one match).")));
        store.removeTimeSeries(twin);

        QVERIFY(store.addRawDataToInputData("s2", second.names, second.data, &second.time, second.start(), second.end(),
                                            3, "A", {}, {{"44", "44"}, {"48", "64"}, {"88", "104"}}));
        // Five rows and three new ones. The channel of machine B with the same masses keeps its
        // two.
        QCOMPARE(store.timeSeries("Ti48", TimeSeriesData::tsInput)->length(), 8);
        QCOMPARE(stranger->length(), 2);
    }

    void fileRecords()
    {
        DataManager store;
        QSignalSpy data(&store, &DataManager::dataFileAdded);
        QSignalSpy logs(&store, &DataManager::logFileAdded);
        // Emitted after the lock: a direct receiver may read the locked lists.
        int seen = 0;
        // Counts a receiver only if the list it reads already contains the new record at the
        // announced index. Were the store's lock still held during the signal, this call could not
        // return.
        connect(&store, &DataManager::dataFileAdded, this, [&](QSharedPointer<MireloImportedFile>, int index) {
            seen += store.importedMassSpecFiles().size() == index + 1;
        });
        connect(&store, &DataManager::logFileAdded, this, [&](QSharedPointer<MireloImportedFile>, int index) {
            seen += store.importedLaserLogFiles().size() == index + 1;
        });
        store.appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create());
        store.appendFileToFileList(QSharedPointer<ImportedLaserLogFile>::create());
        store.appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create());
        QCOMPARE(data.count(), 2);
        // The index counts within the record's own kind: the second mass spectrometer file has
        // index 1 although it is the third record overall.
        QCOMPARE(data.last().at(1).toInt(), 1);
        QCOMPARE(logs.count(), 1);
        QCOMPARE(logs.last().at(1).toInt(), 0);
        QCOMPARE(seen, 3);
        QCOMPARE(store.importedFilesList().size(), 3);
        QCOMPARE(store.importedMassSpecFiles().size(), 2);
        QCOMPARE(store.importedLaserLogFiles().size(), 1);

        const QDateTime before = QDateTime::currentDateTime();
        // For a folder without samples the start is the current time and the end is the epoch. The
        // start can therefore only be checked against a range around the call.
        const QDateTime start = store.getFileStartTime(QDir("/nowhere"));
        QVERIFY(start >= before && start <= QDateTime::currentDateTime());
        QCOMPARE(store.getFileEndTime(QDir("/nowhere")).toMSecsSinceEpoch(), qint64(0));
        // Two samples of one file: its start is the earliest sample start, 10 s, and its end the
        // latest sample end, 40 s.
        store.appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create("a", 10, 20, QDir("/f")));
        store.appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create("b", 30, 40, QDir("/f")));
        QCOMPARE(store.getFileStartTime(QDir("/f")).toMSecsSinceEpoch(), qint64(10000));
        QCOMPARE(store.getFileEndTime(QDir("/f")).toMSecsSinceEpoch(), qint64(40000));

        auto record = QSharedPointer<ImportedMassSpecFile>::create();
        record->setFilePath(QDir("/loaded/x.csv"));
        store.appendFileToFileList(record);
        QVERIFY(store.checkIfMSFileAlreadyLoaded(QDir("/loaded/x.csv")));
        QVERIFY(!store.checkIfMSFileAlreadyLoaded(QDir("/loaded/y.csv")));
    }

    void unloading()
    {
        DataManager store;
        QSignalSpy removed(&store, &DataManager::dataFileRemoved);
        QSignalSpy changed(&store, &DataManager::dataChanged);
        // Unloading an unknown file still signals, with a null record and index -1. Receivers of
        // dataFileRemoved must therefore check both before using them.
        store.unloadFileData("/not/loaded.csv");
        QCOMPARE(removed.count(), 1);
        QVERIFY(removed.last().at(0).value<QSharedPointer<MireloImportedFile>>().isNull());
        QCOMPARE(removed.last().at(1).toInt(), -1);
        QCOMPARE(changed.count(), 1);

        // Machines A and B with the same names over one span.
        Block a({"Ca44", "U238"}, 100, 10, 0);
        QVERIFY(load(store, a, "A", "/d/a.csv"));
        Block b({"Ca44", "U238"}, 100, 10, 50);
        QVERIFY(load(store, b, "B", "/d/b.csv"));
        Block a2({"Ca44", "U238"}, 200, 10, 70);
        QVERIFY(load(store, a2, "A", "/d/a2.csv"));
        // Adds the total beam to the Input channels, so the count of 0 at the end also shows that
        // it goes away with the last data.
        store.calculateTotalBeam();
        const ChannelPtr caA = store.timeSeries("Ca44", TimeSeriesData::tsInput);
        QCOMPARE(caA->length(), 20);

        // Both machines have rows from 100 to 109 s. Removing the file of B may only touch the
        // channels of B, which end up empty and are deleted, while those of A keep their 20 rows.
        // The index 1 is the record's place before its removal.
        store.unloadFileData("/d/b.csv");
        QCOMPARE(caA->length(), 20);
        QVERIFY(!store.timeSeriesExists("Ca44 B", TimeSeriesData::tsInput));
        QCOMPARE(store.samplesMetaDataList().size(), 2);
        QCOMPARE(removed.last().at(1).toInt(), 1);

        store.unloadFileData("/d/a.csv");
        QCOMPARE(caA->length(), 10);
        // Only the rows of the second file are left, and the time bound has to follow the removal.
        QCOMPARE(caA->timeMin(), 200.0);

        QSignalSpy deleted(&store, &DataManager::channelDeleted);
        store.unloadFileData("/d/a2.csv");
        QVERIFY(deleted.count() >= 1);
        QCOMPARE(store.timeSeriesCount(TimeSeriesData::tsInput), 0);
        QVERIFY(store.importedMassSpecFiles().isEmpty());
    }

    void unloadingPastTheEnd()
    {
        DataManager store;
        Block a({"Ca44"}, 100, 10);
        QVERIFY(load(store, a, "A", "/d/a.csv"));
        // The second file fills rows 10 to 19, up to 209 s, while its record is then made to claim
        // 500 s. The removal has to stop at the last row and leave the first file's ten rows
        // alone.
        Block b({"Ca44"}, 200, 10);
        QVERIFY(load(store, b, "A", "/d/b.csv"));
        // The record claims more than the channel holds.
        store.importedMassSpecFiles().last()->setEndTimestamp(500);
        store.unloadFileData("/d/b.csv");
        QCOMPARE(store.timeSeries("Ca44", TimeSeriesData::tsInput)->length(), 10);
    }

    void unloadingLaserLogs()
    {
        DataManager store;
        // Two samples belong to the file to be unloaded and one to another file in the same
        // folder, so samples have to be matched by the full path.
        for (int i = 0; i < 2; ++i)
            store.appendLogSampleToLogSampleList(
                QSharedPointer<LaserLogSample>::create("s", 1, 2, QDir("/logs/run.csv")));
        store.appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample>::create("s", 1, 2, QDir("/logs/x.csv")));
        auto record = QSharedPointer<ImportedLaserLogFile>::create();
        record->setFilePath(QDir("/logs/run.csv"));
        store.appendFileToFileList(record);
        QSignalSpy logs(&store, &DataManager::logsChanged);
        store.unloadLaserLogFile("/logs/run.csv");
        QCOMPARE(MiLog().entryAt(MiLog().messageCount() - 1)->message(),
                 QStringLiteral("Unloaded 2 samples from the file \"/logs/run.csv\""));
        QCOMPARE(store.laserLogSamples().size(), 1);
        // The record is kept in the common list and in the list of its kind, and it has to leave
        // both.
        QVERIFY(store.importedFilesList().isEmpty());
        QVERIFY(store.importedLaserLogFiles().isEmpty());
        QCOMPARE(logs.count(), 1);
    }

    void totalBeamWithoutData()
    {
        DataManager store;
        QSignalSpy created(&store, &DataManager::channelCreated);
        QSignalSpy deleted(&store, &DataManager::channelDeleted);
        store.calculateTotalBeam();
        // Without any Input channel the store falls back to a single zero point for time and beam,
        // so neither column is empty, and it creates no channel.
        QCOMPARE(values(store.indexTime()), std::vector<double>{0});
        QCOMPARE(values(store.totalBeam()), std::vector<double>{0});
        QCOMPARE(created.count() + deleted.count(), 0);

        store.registerTimeSeries(TimeSeriesData::tsInput,
                                 ChannelPtr::create("TotalBeam", TimeSeriesData::tsInput,
                                                    TimeSeriesData::ColumnPtr::create(Column{1, 2}),
                                                    TimeSeriesData::ColumnPtr::create(Column{1, 2})),
                                 false);
        // Registering the channel may have announced it; cleared so that only signals of the
        // calculation count.
        created.clear();
        store.calculateTotalBeam();
        // A TotalBeam with nothing to sum is a leftover. It is dropped without a signal and does
        // not count as input to its own calculation.
        QCOMPARE(store.timeSeriesCount(TimeSeriesData::tsInput), 0);
        QCOMPARE(created.count() + deleted.count(), 0);

        store.registerTimeSeries(TimeSeriesData::tsInput,
                                 ChannelPtr::create("Empty", TimeSeriesData::tsInput,
                                                    TimeSeriesData::ColumnPtr::create(),
                                                    TimeSeriesData::ColumnPtr::create()),
                                 false);
        store.calculateTotalBeam();
        QCOMPARE(
            lastLog(),
            QStringLiteral("Didn't update TotalBeam because the longest channel couldn't be found. No data loaded?"));
        // A channel exists but has no points, so no time column can be chosen. The calculation
        // logs this and returns without adding a TotalBeam.
        QCOMPARE(store.timeSeriesCount(TimeSeriesData::tsInput), 1);
    }

    void totalBeamSums()
    {
        DataManager store;
        Block block({"Ca44", "U238"}, 100, 100);
        QVERIFY(load(store, block, "A", "/d/a.csv"));
        const ChannelPtr ca = store.timeSeries("Ca44", TimeSeriesData::tsInput);
        const ChannelPtr u = store.timeSeries("U238", TimeSeriesData::tsInput);
        // Equally long channels are added by row without a look at their times; a channel of
        // another length is brought onto the index time first, as Mid shows below.
        u->setTime(arma::regspace<Column>(500, 599)); // other times: still summed point for point
        // 50 points over the middle, one NaN.
        Column midData = arma::ones<Column>(50) * 10;
        // This point lies at 135 s, which is row 35 of the beam. There the gap has to be bridged
        // from its neighbours, giving 35 + 135 + 10; a plain sum would be NaN.
        midData[10] = kNaN;
        store.registerTimeSeries(TimeSeriesData::tsInput,
                                 ChannelPtr::create("Mid", TimeSeriesData::tsInput,
                                                    TimeSeriesData::ColumnPtr::create(arma::regspace<Column>(125, 174)),
                                                    TimeSeriesData::ColumnPtr::create(midData)),
                                 false);
        store.calculateTotalBeam();
        // The index time is the channel's own column, shared and not copied. Of the two channels
        // with 100 points, that of Ca44 is taken.
        QCOMPARE(store.indexTime(), ca->time());
        const std::vector<double> total = values(store.totalBeam());
        QCOMPARE(total.size(), size_t(100));
        QCOMPARE(total[0], 0.0 + 100.0);        // 0 + 100, nothing of Mid
        QCOMPARE(total[30], 30.0 + 130.0 + 10); // Mid interpolated through its NaN point
        QCOMPARE(total[35], 35.0 + 135.0 + 10);
        // Mid ends at 174 s and adds nothing beyond it, instead of turning the sum into NaN.
        QCOMPARE(total[99], 99.0 + 199.0);
        const ChannelPtr beam = store.timeSeries("TotalBeam", TimeSeriesData::tsInput);
        QCOMPARE(beam->time(), store.indexTime());
        QCOMPARE(beam->data(), store.totalBeam());
        QCOMPARE(store.totalBeamNoOfPnts(), 100);
        QCOMPARE(store.totalBeam_max(), 298.0);

        // The same files keep the index time, even with a longer channel.
        const auto indexObject = store.indexTime();
        store.registerTimeSeries(TimeSeriesData::tsInput,
                                 ChannelPtr::create("Long", TimeSeriesData::tsInput,
                                                    TimeSeriesData::ColumnPtr::create(arma::regspace<Column>(0, 999)),
                                                    TimeSeriesData::ColumnPtr::create(arma::zeros<Column>(1000))),
                                 false);
        // The index time is chosen again only when the set of loaded files has changed. Long has
        // 1000 points and would win, but no file was added, so the column object stays the same.
        store.calculateTotalBeam();
        QCOMPARE(store.indexTime(), indexObject);
        // A new file takes the longest channel's column.
        Block later({"Ca44", "U238"}, 1000, 5);
        QVERIFY(load(store, later, "A", "/d/b.csv"));
        store.calculateTotalBeam();
        QCOMPARE(store.indexTime(), store.timeSeries("Long", TimeSeriesData::tsInput)->time());
    }

    void mismatchedChannelIsSkipped()
    {
        DataManager store;
        Block block({"Ca44"}, 100, 10);
        QVERIFY(load(store, block, "A", "/d/a.csv"));
        store.registerTimeSeries(TimeSeriesData::tsInput,
                                 ChannelPtr::create("Odd", TimeSeriesData::tsInput,
                                                    TimeSeriesData::ColumnPtr::create(arma::regspace<Column>(100, 109)),
                                                    TimeSeriesData::ColumnPtr::create(Column{1, 2})),
                                 false);
        // Accepts whatever debug text the calculation prints about the channel, but requires that
        // it prints one.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(".*"));
        store.calculateTotalBeam();
        // Odd has ten times and two values. It is left out, so the beam is that of Ca44 alone, and
        // one bad channel does not stop the sum.
        QCOMPARE(values(store.totalBeam())[3], 3.0);
    }

    void settingTheIndexTime()
    {
        DataManager store;
        QString text;
        try {
            store.setIndexTime({});
        } catch (const std::runtime_error &e) {
            text = e.what();
        }
        QCOMPARE(text, QStringLiteral("[DataManager::setIndexTime] attempted to set index time as null pointer"));

        Block block({"Ca44"}, 0, 11); // times 0..10, data 0..10
        QVERIFY(load(store, block, "A", "/d/a.csv"));
        store.calculateTotalBeam();
        const auto sameLength = TimeSeriesData::ColumnPtr::create(arma::regspace<Column>(50, 60));
        const auto beamObject = store.totalBeam();
        // The new column has 11 points like the old one, so the beam's values still fit and are
        // left untouched. The TotalBeam channel is not given the new time either.
        store.setIndexTime(sameLength);
        QCOMPARE(store.indexTime(), sameLength);
        QCOMPARE(store.totalBeam(), beamObject);
        QVERIFY(store.timeSeries("TotalBeam", TimeSeriesData::tsInput)->time() != sameLength);

        // Puts the 0 to 10 s axis back, since the resampling below interpolates the beam from the
        // index time in force.
        store.setIndexTime(block.columns.empty() ? sameLength
                                                 : store.timeSeries("Ca44", TimeSeriesData::tsInput)->time());
        const auto finer = TimeSeriesData::ColumnPtr::create(Column{-1, 0.5, 9.5, 12});
        // Four points instead of eleven force a resampling. The data equals its time, so 0.5 gives
        // 0.5 and 9.5 gives 9.5, while -1 and 12 lie outside the old axis and become NaN instead
        // of being extrapolated.
        store.setIndexTime(finer);
        const std::vector<double> beam = values(store.totalBeam());
        QVERIFY(std::isnan(beam[0]) && std::isnan(beam[3]));
        QCOMPARE(beam[1], 0.5);
        QCOMPARE(beam[2], 9.5);
        const ChannelPtr channel = store.timeSeries("TotalBeam", TimeSeriesData::tsInput);
        QCOMPARE(channel->time(), finer);
        QCOMPARE(channel->data(), store.totalBeam());

        // Clearing empties the shared column for every holder.
        DataManager other;
        Block two({"Ca44"}, 0, 5);
        QVERIFY(load(other, two, "A", "/d/b.csv"));
        other.calculateTotalBeam();
        // The column is emptied in place, and Ca44 and TotalBeam hold the same object, so they
        // lose their times too. Compare reset(), which puts a new column in its place.
        other.clearIndexTime();
        QCOMPARE(other.timeSeries("TotalBeam", TimeSeriesData::tsInput)->time()->n_elem, arma::uword(0));
        QCOMPARE(other.timeSeries("Ca44", TimeSeriesData::tsInput)->time()->n_elem, arma::uword(0));
        // With an empty index time the global start and end are 0 and do not read a first or last
        // element.
        QCOMPARE(other.globalStartTimeInSec(), 0.0);
        QCOMPARE(other.globalEndTimeInSec(), 0.0);
        QCOMPARE(other.globalStartTime().toMSecsSinceEpoch(), qint64(0));
    }

    void intervalsAndHash()
    {
        DataManager store;
        store.setIndexTime(TimeSeriesData::ColumnPtr::create(Column{0, 1, 3}));
        // The differences are 1 and 2, whose mean and median are both 1.5. The next axis tells
        // them apart: 1, 2 and 4 have the mean 2.33 but the median 2, so the interval is a median
        // and one long pause does not shift it much.
        QCOMPARE(store.calculateAvgMSsampInterval(), 1.5);
        store.setIndexTime(TimeSeriesData::ColumnPtr::create(Column{0, 1, 3, 7}));
        QCOMPARE(store.calculateAvgMSsampInterval(), 2.0);
        QCOMPARE(store.globalEndTimeInMilliSec(), 7000.0);
        QCOMPARE(store.globalEndTime().toMSecsSinceEpoch(), qint64(7000));
        // One point has no interval, which is reported by an exception and not by a zero.
        store.setIndexTime(TimeSeriesData::ColumnPtr::create(Column{5}));
        bool raised = false;
        try {
            store.calculateAvgMSsampInterval();
        } catch (const std::logic_error &) {
            raised = true;
        }
        QVERIFY(raised);

        const auto record = [](const QString &name) {
            auto file = QSharedPointer<ImportedMassSpecFile>::create();
            file->setFilePath(QDir(name));
            return file;
        };
        HashProbe ab, ba, aa, a;
        ab.appendFileToFileList(record("a"));
        ab.appendFileToFileList(record("b"));
        ba.appendFileToFileList(record("b"));
        ba.appendFileToFileList(record("a"));
        aa.appendFileToFileList(record("a"));
        aa.appendFileToFileList(record("a"));
        a.appendFileToFileList(record("a"));
        // The hash stands for the set of file paths: neither the order of loading nor the same
        // path twice changes it, another path does, and no files give 0. It has to behave so for
        // the index time to be chosen anew only when the files differ.
        QCOMPARE(ab.indexHash(), ba.indexHash());
        QCOMPARE(aa.indexHash(), a.indexHash());
        QVERIFY(ab.indexHash() != a.indexHash());
        QCOMPARE(HashProbe().indexHash(), 0u);
    }

    void resetGivesNewColumns()
    {
        DataManager store;
        Block block({"Ca44"}, 0, 5);
        QVERIFY(load(store, block, "A", "/d/a.csv"));
        store.calculateTotalBeam();
        const ChannelPtr ca = store.timeSeries("Ca44", TimeSeriesData::tsInput);
        const auto old = store.indexTime();
        store.reset();
        // The store takes a new empty column and lets go of the old one. A channel that someone
        // still holds keeps its five times, where emptying the shared column would have cleared
        // them.
        QVERIFY(store.indexTime() != old);
        QCOMPARE(store.indexTime()->n_elem, arma::uword(0));
        QCOMPARE(ca->time(), old);
        QCOMPARE(old->n_elem, arma::uword(5));
        QVERIFY(store.importedFilesList().isEmpty() && store.samplesMetaDataList().isEmpty());
    }

    void restoredRecordStillRefusesItsSpan()
    {
        DataManager store;
        Block block({"Ca44"}, 100, 10);
        QVERIFY(load(store, block, "A", "/d/a.csv"));
        // Writes the record to JSON and reads it back into a fresh object, as for a saved session.
        // Start, end and machine name all have to survive, since the overlap check needs the three
        // of them.
        QJsonObject json;
        store.importedMassSpecFiles().first()->write(json);
        DataManager restored;
        Block again({"Ca44"}, 100, 10);
        // Loaded without a file record, so the refusal at the end can only come from the record
        // that was read back.
        QVERIFY(load(restored, again, "A", "/d/a.csv", {}, false));
        restored.appendSampleToSampleList(
            QSharedPointer<MireloSampleMetaData>::create("s", 100, 109, QDir("/d/a.csv")));
        auto record = QSharedPointer<ImportedMassSpecFile>::create();
        record->read(json);
        restored.appendFileToFileList(record);
        Block twice({"Ca44"}, 100, 10);
        QVERIFY(!load(restored, twice, "A", "/d/a.csv"));
    }
};

MIRELO_TEST(TestIntake)
#include "tst_intake.moc"
