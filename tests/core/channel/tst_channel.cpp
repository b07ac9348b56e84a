/*
 * Checks a time series channel through its public interface: cached bounds, mapping of selections
 * to indices, change signals, column sharing, the two JSON forms, hashing, range checks and
 * threaded use. Small helpers build columns, channels and selections from literals and turn a
 * thrown exception into text, so a failure case becomes a string comparison. Test functions build
 * their own channels and share just one thing, the "BinaryTSD" setting that picks the form write()
 * produces. It lives in QSettings, outside the test object, so it is removed after each test
 * function.
 */
#include "samenumber.h"
#include "channels/columnbounds.h"
#include "helpers/notanumber.h"
#include "channels/timeseriesdata.h"
#include "selections/selection.h"
#include "session/sessionmanager.h"
#include "testregistry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Column = TimeSeriesData::Column;
using ColumnPtr = TimeSeriesData::ColumnPtr;
using ChannelPtr = QSharedPointer<TimeSeriesData>;


ColumnPtr column(std::initializer_list<double> values)
{
    // Goes through std::vector because Armadillo can build a column from one. An empty list gives
    // a column of length 0, not a null pointer; the tests treat these two as separate cases.
    return ColumnPtr::create(std::vector<double>(values));
}

ChannelPtr channel(std::initializer_list<double> time, std::initializer_list<double> data,
                   const QString &name = QStringLiteral("U238"))
{
    return ChannelPtr::create(name, TimeSeriesData::tsInput, column(time), column(data));
}

// The selection belongs to a null group, so nothing but its start and end time matters to the
// index methods under test.
QSharedPointer<Selection> selection(double start, double end)
{
    return QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), start, end, false);
}

bool sameBits(const Column &a, const Column &b)
{
    // An empty column has no memory, and memcmp takes no null pointer.
    return a.n_elem == b.n_elem &&
           (a.n_elem == 0 || std::memcmp(a.memptr(), b.memptr(), a.n_elem * sizeof(double)) == 0);
}

// Must run before write(), which takes its form from this setting. Reading does not need it,
// because the JSON carries its own "DataFormat".
void setBinary(bool binary)
{
    QSettings().setValue(QStringLiteral("BinaryTSD"), binary);
}

// Returns the message of a thrown std::exception, or an empty string when the call returns
// normally. Callers that just need to know whether something was thrown test for a non-empty
// result. Other exception types pass through.
template <typename F> QString thrownText(F &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
    return QString();
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, if there is one. The class sits in a source file, so its moc output has to be included
// at the end.
class TestChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also when a check failed and
    // returned early. A forced form therefore cannot leak into the next test.
    void cleanup() { QSettings().remove(QStringLiteral("BinaryTSD")); }

    void dataBounds_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("empty") << std::vector<double>{} << kNaN << kNaN;
        QTest::newRow("NaN skipped") << std::vector<double>{1, kNaN, 3} << 1.0 << 3.0;
        // Without a finite value the bounds are NaN, not the infinities found in the column.
        QTest::newRow("no finite value") << std::vector<double>{kNaN, kInf, -kInf} << kNaN << kNaN;
        QTest::newRow("infinities skipped") << std::vector<double>{-kInf, -2, 5, kInf} << -2.0 << 5.0;
    }

    void dataBounds()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(double, low);
        QFETCH(double, high);
        const Column time = arma::regspace<Column>(0, double(values.size()) - 1);
        TimeSeriesData ch(QStringLiteral("x"), TimeSeriesData::tsInput, ColumnPtr::create(time),
                          ColumnPtr::create(values));
        // Some rows expect NaN, which is unequal to itself under ==, so a comparison that accepts
        // NaN against NaN is needed.
        QVERIFY(same(ch.dataMin(), low));
        QVERIFY(same(ch.dataMax(), high));
        QVERIFY(same(ch.property("Data Minimum").toDouble(), low));
        QVERIFY(same(ch.property("Data Maximum").toDouble(), high));
        // The rectangle's y is the highest value, not the lowest, and its height is the span below
        // it. For the row with -2 and 5, y is 5 and the height is 7.
        QVERIFY(same(ch.bounds().y(), high));
        QVERIFY(same(ch.bounds().height(), high - low));
    }

    void timeBounds()
    {
        ChannelPtr ch = channel({10, 20, 40}, {1, 2, 3});
        QCOMPARE(ch->timeMin(), 10.0);
        QCOMPARE(ch->timeMax(), 40.0);
        QCOMPARE(ch->property("Time Minimum").toDouble(), 10.0);
        QCOMPARE(ch->property("Time Maximum").toDouble(), 40.0);
        // Left is the first time 10, y is the data maximum 3, width is 40 - 10 = 30 and height is
        // 3 - 1 = 2.
        QCOMPARE(ch->bounds(), QRectF(10.0, 3.0, 30.0, 2.0));

        ChannelPtr empty = ChannelPtr::create(QStringLiteral("e"), TimeSeriesData::tsInput, column({}), column({}));
        // An empty time column gives NaN bounds, unlike a column holding nothing but NaN, which
        // keeps the infinite starting values checked below.
        QVERIFY(std::isnan(empty->timeMin()) && std::isnan(empty->timeMax()));
        QVERIFY(std::isnan(empty->property("Time Minimum").toDouble()));

        // A NaN never replaces the running bound, so only the infinities remain.
        ChannelPtr nanTime = channel({kNaN, kNaN}, {1, 2});
        QCOMPARE(nanTime->timeMin(), kInf);
        QCOMPARE(nanTime->timeMax(), -kInf);
    }

    void typeWords()
    {
        QCOMPARE(TimeSeriesData::stringAsType(QStringLiteral("Temp")), TimeSeriesData::tsTemp);
        // The words are case sensitive: "input" does not match "Input" and falls back to tsTemp,
        // as do an empty and an unknown word.
        QCOMPARE(TimeSeriesData::stringAsType(QStringLiteral("input")), TimeSeriesData::tsTemp);
        QCOMPARE(TimeSeriesData::stringAsType(QString()), TimeSeriesData::tsTemp);
        QCOMPARE(TimeSeriesData::stringAsType(QStringLiteral("Unknown")), TimeSeriesData::tsTemp);
        for (auto type : {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate, TimeSeriesData::tsOutput,
                          TimeSeriesData::tsSpline, TimeSeriesData::tsTemp})
            QCOMPARE(TimeSeriesData::stringAsType(TimeSeriesData::typeAsString(type)), type);
        // 3 has the two lowest bits set and names no single type, so the word is "Unknown". The
        // combined value 31 has the five lowest bits set, and five types go through the loop
        // above.
        QCOMPARE(TimeSeriesData::typeAsString(TimeSeriesData::TimeSeriesType(3)), QStringLiteral("Unknown"));
        QCOMPARE(int(TimeSeriesData::AllTimeSeriesTypes), 31);
    }

    // The rows describe times 10, 20, 30, 40. The start index is that of the first time not below
    // the start; the end index is one less than that of the first time not below the end. For
    // 15-35 these are 1 and 3 - 1 = 2.
    void indexMapping_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<qint64>("first"); // -1: raises
        QTest::addColumn<qint64>("last");  // -1: raises
        QTest::newRow("15-35") << 15.0 << 35.0 << qint64(1) << qint64(2);
        // A time equal to the start is included, one equal to the end is not: the first time not
        // below 30 has index 2, so the end index is 1.
        QTest::newRow("20-30") << 20.0 << 30.0 << qint64(1) << qint64(1);
        // With no point inside, the end index lies one below the start index, which callers must
        // be ready for.
        QTest::newRow("21-29 between points") << 21.0 << 29.0 << qint64(2) << qint64(1);
        // The start index raises because the selection ends before the first time. The -2 matches
        // neither branch in the test below, so the end index of this row is not checked.
        QTest::newRow("5-8 before") << 5.0 << 8.0 << qint64(-1) << qint64(-2);
        // Past the last time the start index equals the length, 4, and is no valid element; here
        // it is the end index that raises.
        QTest::newRow("45-50 after") << 45.0 << 50.0 << qint64(4) << qint64(-1);
        QTest::newRow("5-50 all") << 5.0 << 50.0 << qint64(0) << qint64(3);
    }

    void indexMapping()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        ChannelPtr ch = channel({10, 20, 30, 40}, {1, 2, 3, 4}, QStringLiteral("Pb206"));
        auto sel = selection(start, end);
        sel->setProperty(QStringLiteral("Name"), QStringLiteral("S1"));
        // The message joins the selection's "Name" property and the channel's name, so both are
        // set to known values first.
        const QString outOfBounds = QStringLiteral("Selection (S1) is out of bounds for channel (Pb206)");
        if (first >= 0)
            QCOMPARE(qint64(ch->startIndex(sel)), first);
        else
            QCOMPARE(thrownText([&] { ch->startIndex(sel); }), outOfBounds);
        if (last >= 0)
            QCOMPARE(qint64(ch->endIndex(sel)), last);
        else if (last == -1)
            QCOMPARE(thrownText([&] { ch->endIndex(sel); }), outOfBounds);
    }

    void midIndex()
    {
        ChannelPtr ch = channel({10, 20, 30, 40}, {1, 2, 3, 4});
        // The middle of 15 and 35 is 25, which lies between the points 20 and 30; the later one,
        // index 2, is expected.
        QCOMPARE(ch->midIndex(selection(15, 35)), quint64(2));
        QCOMPARE(ch->midIndex(selection(10, 10)), quint64(0));
        QVERIFY(!thrownText([&] { ch->midIndex(selection(41, 45)); }).isEmpty());
        QVERIFY(!thrownText([&] { ch->midIndex(selection(0, 8)); }).isEmpty());
    }

    void nullSelection()
    {
        ChannelPtr ch = channel({10, 20, 30, 40}, {1, 2, 3, 4});
        const QString text = QStringLiteral("Invalid selection for channel index determination.");
        QCOMPARE(thrownText([&] { ch->startIndex({}); }), text);
        QCOMPARE(thrownText([&] { ch->endIndex({}); }), text);
        QCOMPARE(thrownText([&] { ch->midIndex({}); }), text);
        // Has to be announced before the call. Qt Test fails the test if the message does not
        // arrive, so this also proves that the extraction logs the problem. Unlike the index
        // methods, it does not throw but returns an empty, non-null column.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("extractData.*Invalid selection")));
        ColumnPtr extracted = ch->extractData({});
        QVERIFY(extracted && extracted->is_empty());
    }

    void extraction()
    {
        ChannelPtr ch = channel({10, 20, 30, 40}, {1, 2, 3, 4});
        // The indices run from 1 to 3, since no time reaches 45 and the end index is 4 - 1. That
        // gives the three values 2, 3 and 4.
        ColumnPtr data = ch->extractData(selection(15, 45));
        QCOMPARE(data->n_elem, arma::uword(3));
        QCOMPARE((*data)[0], 2.0);
        QCOMPARE((*data)[2], 4.0);
        QCOMPARE((*ch->extractTime(selection(15, 35)))[1], 30.0);
        // A copy: changing it leaves the channel alone.
        (*data)[0] = 99;
        QCOMPARE(ch->data(1), 2.0);

        // Ending exactly at the first time wraps the end index.
        auto atFirst = selection(5, 10);
        // The first time not below 10 has index 0, and 0 - 1 in an unsigned 64-bit number is its
        // maximum. Extraction has to cope with such an index, as the next checks show.
        QCOMPARE(ch->endIndex(atFirst), std::numeric_limits<quint64>::max());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("extractData.*subvec")));
        QVERIFY(ch->extractData(atFirst)->is_empty());
        // Here the start index is 2 and the end index 1, a reversed range that subvec refuses. The
        // error is logged and an empty column comes back.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("extractTime.*subvec")));
        QVERIFY(ch->extractTime(selection(21, 29))->is_empty());
    }

    // Each receiver adds one to the count only if the getter already returns the new value, so the
    // final count proves both that the signals came and that the values were stored before them.
    void settersEmitAfterUnlocking()
    {
        ChannelPtr ch = channel({1, 2}, {3, 4});
        TimeSeriesData *raw = ch.data();
        int calls = 0;
        // Direct receivers read back through the locking getters: a signal under the lock would deadlock.
        connect(raw, &TimeSeriesData::nameChanged, this, [&] { calls += raw->name() == QLatin1String("n") ? 1 : 0; });
        connect(raw, &TimeSeriesData::typeChanged, this, [&] { calls += raw->type() == TimeSeriesData::tsOutput; });
        connect(raw, &TimeSeriesData::unitsChanged, this, [&] { calls += raw->units() == QLatin1String("CPS"); });
        connect(raw, &TimeSeriesData::machineNameChanged, this,
                [&] { calls += raw->machineName() == QLatin1String("M"); });
        connect(raw, &TimeSeriesData::dwellTimeChanged, this, [&] { calls += raw->dwellTimeInMSecs() == 10.0; });
        connect(raw, &TimeSeriesData::dataChanged, this, [&] { calls += raw->data()->n_elem == 2; });
        connect(raw, &TimeSeriesData::timeChanged, this, [&] { calls += raw->length() == 2; });
        // The second round sets the values already held. Seven setters in two rounds must give 14,
        // so setting an unchanged value still emits.
        for (int round = 0; round < 2; ++round) {
            raw->setName(QStringLiteral("n"));
            raw->setType(TimeSeriesData::tsOutput);
            raw->setUnits(QStringLiteral("CPS"));
            raw->setMachineName(QStringLiteral("M"));
            raw->setDwellTimeInMSecs(10.0);
            raw->setData(Column{5, 6});
            raw->setTime(Column{1, 2});
        }
        QCOMPARE(calls, 14);
        QCOMPARE(raw->property("Name").toString(), QStringLiteral("n"));
        QCOMPARE(raw->property("Units").toString(), QStringLiteral("CPS"));
        QCOMPARE(raw->property("Machine Name").toString(), QStringLiteral("M"));
        QCOMPARE(raw->property("Dwell Time (ms)").toDouble(), 10.0);
        QCOMPARE(raw->dataMax(), 6.0);
    }

    // Setting by pointer makes the channel share the caller's column; setting by value stores a
    // copy. Either way the previous column is replaced and not overwritten, so whoever still holds
    // it keeps the old numbers.
    void sharedAndValueForms()
    {
        ChannelPtr ch = channel({1, 2, 3}, {4, 5, 6});
        ColumnPtr before = ch->time();
        ColumnPtr replacement = column({7, 8, 9});
        ch->setTime(replacement);
        QCOMPARE(ch->time(), replacement);
        QCOMPARE((*before)[0], 1.0);
        QCOMPARE(ch->timeMin(), 7.0);

        Column values{1, 2, 3};
        ch->setData(values);
        values[0] = 100;
        QCOMPARE(ch->data(0), 1.0);
        ColumnPtr held = ch->data();
        ch->setTime(Column{10, 11, 12});
        // The new times go into another column: writing them into the shared one would have
        // changed the caller's replacement from 7 to 10.
        QVERIFY(ch->time() != replacement);
        QCOMPARE((*replacement)[0], 7.0);
        QCOMPARE(ch->data(), held);
    }

    void insertion()
    {
        ChannelPtr ch = channel({10, 20, 30}, {1, 2, 3});
        // Index 3 equals the length, which is allowed and appends. The last argument, false,
        // suppresses the signal and with it the update of the bounds.
        ch->insertData(3, Column{9}, false);
        ch->insertTime(3, Column{40}, false);
        QCOMPARE(ch->length(), 4);
        QCOMPARE(ch->data(3), 9.0);
        // Silent inserts leave the cached bounds until the slot runs.
        QCOMPARE(ch->dataMax(), 3.0);
        QCOMPARE(ch->timeMax(), 30.0);
        ch->calculateDataBounds();
        ch->calculateTimeBounds();
        QCOMPARE(ch->dataMax(), 9.0);
        QCOMPARE(ch->timeMax(), 40.0);

        QSignalSpy dataChanged(ch.data(), &TimeSeriesData::dataChanged);
        // With true the insert emits once and refreshes the bounds, so the minimum is -5 with no
        // separate call.
        ch->insertData(0, Column{-5}, true);
        QCOMPARE(dataChanged.count(), 1);
        QCOMPARE(ch->dataMin(), -5.0);
    }

    void binaryText()
    {
        setBinary(true);
        QJsonObject json;
        channel({0, 1}, {1.0, 2.5})->write(json);
        // Pins the exact text, since saved sessions depend on it and a round trip alone would not
        // notice a change made to both writing and reading. Two doubles take 16 bytes, which
        // Base64 turns into 24 characters including the padding.
        QCOMPARE(json.value(QStringLiteral("DataBinary")).toString(), QStringLiteral("AAAAAAAA8D8AAAAAAAAEQA=="));
        QCOMPARE(json.value(QStringLiteral("DataFormat")).toString(), QStringLiteral("Binary"));
        QCOMPARE(json.value(QStringLiteral("NumPoints")).toInt(), 2);
        QCOMPARE(json.value(QStringLiteral("Type")).toString(), QStringLiteral("Input"));
        QVERIFY(!json.contains(QStringLiteral("Data")));
    }

    void roundTrip_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::newRow("binary") << true;
        QTest::newRow("text") << false;
    }

    void roundTrip()
    {
        QFETCH(bool, binary);
        setBinary(binary);
        // These values suffer if digits are lost: near 1.5e9 neighbouring doubles are about 2.4e-7
        // apart, 1/3 has no finite decimal form, and 2.5e-300 needs its exponent. The text form
        // must therefore write enough digits to restore the same bits.
        TimeSeriesData original(QStringLiteral("Sr88"), TimeSeriesData::tsOutput,
                                column({1.5e9, 1.5e9 + 0.123456789, 1.5e9 + 1}), column({0.1, 1.0 / 3.0, 2.5e-300}));
        original.setUnits(QStringLiteral("ppm"));
        original.setProperty("Element", QStringLiteral("Sr"));
        original.setProperty("Mass", 88);
        QJsonObject json;
        original.write(json);
        QCOMPARE(json.value(QStringLiteral("DataFormat")).toString(),
                 binary ? QStringLiteral("Binary") : QStringLiteral("Text"));
        // Through the document text, as a saved session goes.
        const QJsonObject restoredJson = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        TimeSeriesData restored(restoredJson);
        QCOMPARE(restored.name(), QStringLiteral("Sr88"));
        QCOMPARE(restored.type(), TimeSeriesData::tsOutput);
        QCOMPARE(restored.units(), QStringLiteral("ppm"));
        QCOMPARE(restored.property("Element").toString(), QStringLiteral("Sr"));
        QCOMPARE(restored.property("Mass").toInt(), 88);
        QVERIFY(sameBits(*restored.time(), *original.time()));
        QVERIFY(sameBits(*restored.data(), *original.data()));
        // The JSON constructor computes the bounds.
        QCOMPARE(restored.timeMin(), 1.5e9);
        QCOMPARE(restored.dataMax(), 1.0 / 3.0);
    }

    // The raw bytes are stored, so NaN and both infinities come back bit for bit.
    void binaryKeepsNonFiniteBits()
    {
        setBinary(true);
        ChannelPtr ch = channel({1, 2, 3}, {kNaN, kInf, -kInf});
        QJsonObject json;
        ch->write(json);
        TimeSeriesData restored(json);
        QVERIFY(sameBits(*restored.data(), *ch->data()));
    }

    // JSON has no notation for NaN or infinity, and Qt writes them as null. The points keep their
    // places but their values all read as NaN, so the infinities and their signs are lost in this
    // form.
    void textFormNonFiniteReadsAsNaN()
    {
        setBinary(false);
        ChannelPtr ch = channel({1, 2, 3}, {kNaN, kInf, -kInf});
        QJsonObject json;
        ch->write(json);
        const QJsonObject parsed = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        TimeSeriesData restored(parsed);
        QCOMPARE(restored.length(), 3);
        for (quint64 i = 0; i < 3; ++i)
            QVERIFY2(std::isnan(restored.data(i)), qPrintable(QString::number(restored.data(i))));
        QCOMPARE(restored.time(2), 3.0);
    }

    void readEdgeCases()
    {
        // The braces matter: with round brackets this line would declare a function instead of an
        // object.
        TimeSeriesData empty{QJsonObject()};
        QCOMPARE(empty.type(), TimeSeriesData::tsTemp);
        QCOMPARE(empty.length(), 0);
        QVERIFY(empty.name().isEmpty());

        // Short arrays leave zeros; nothing is emitted.
        ChannelPtr ch = channel({1}, {1});
        QSignalSpy data(ch.data(), &TimeSeriesData::dataChanged);
        QSignalSpy time(ch.data(), &TimeSeriesData::timeChanged);
        QSignalSpy name(ch.data(), &TimeSeriesData::nameChanged);
        // "NumPoints" sets the length of both columns and the arrays fill them from the front, so
        // the data becomes 7, 8, 0 and the times become three zeros.
        QJsonObject json{{QStringLiteral("NumPoints"), 3},
                         {QStringLiteral("DataFormat"), QStringLiteral("Text")},
                         {QStringLiteral("Data"), QJsonArray{7, 8}},
                         {QStringLiteral("Time"), QJsonArray{}},
                         {QStringLiteral("Properties"), QJsonObject{{QStringLiteral("Name"), QStringLiteral("R")}}}};
        ch->read(json);
        QCOMPARE(ch->length(), 3);
        QCOMPARE(ch->data(1), 8.0);
        QCOMPARE(ch->data(2), 0.0);
        QCOMPARE(ch->time(2), 0.0);
        QCOMPARE(ch->name(), QStringLiteral("R"));
        QCOMPARE(data.count() + time.count() + name.count(), 0);
        // read() leaves the cached bounds alone: the maximum is still 1 from the old column
        // although the data now holds 8. The JSON constructor, in contrast, computes them.
        QCOMPARE(ch->dataMax(), 1.0);

        // Short binary input leaves zeros too.
        QJsonObject binary{{QStringLiteral("NumPoints"), 3},
                           {QStringLiteral("DataFormat"), QStringLiteral("Binary")},
                           {QStringLiteral("DataBinary"), QStringLiteral("AAAAAAAA8D8=")}};
        // The text holds one double for three points; the other two stay zero.
        TimeSeriesData fromBinary(binary);
        QCOMPARE(fromBinary.data(0), 1.0);
        QCOMPARE(fromBinary.data(2), 0.0);
    }

    void hashFollowsData()
    {
        ChannelPtr a = channel({1, 2, 3}, {1, 5, 9});
        ChannelPtr b = channel({1, 2, 3}, {1, 7, 9});
        // The columns differ only in the middle value, 5 against 7, and still hash alike, so equal
        // hashes do not prove equal data.
        QCOMPARE(a->hash(0), b->hash(0));
        uint h = a->hash(0);
        QCOMPARE(a->hash(0), h);

        a->setData(Column{1, 6, 9});
        QCOMPARE(a->dataMax(), 9.0);
        // Length and bounds are as before, yet the hash must change: it also reacts to the data
        // being replaced, not just to its extremes.
        QVERIFY(a->hash(0) != h);
        h = a->hash(0);

        a->insertData(1, Column{4}, false);
        QVERIFY(a->hash(0) != h);
        h = a->hash(0);

        (*a->data())[1] = 5;
        // Writing through the shared pointer bypasses the channel, so whoever does it must call
        // this slot afterwards. It changes the hash even though the bounds stay 1 and 9.
        a->calculateDataBounds();
        QVERIFY(a->hash(0) != h);
        h = a->hash(0);
        QCOMPARE(a->hash(0), h);
        QVERIFY(a->hash(1) != h);
    }

    // The known-bounds paths leave a channel exactly as the public constructor does.
    void knownBoundsMatchConstructor()
    {
        // Equal doubles, NaN equal to NaN.
        const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        // Feeds the column in pieces of two, so three elements arrive as 2 + 1. This shows that
        // bounds gathered piece by piece equal those of one pass. A null column gives bounds that
        // were never fed.
        const auto scanned = [](const ColumnPtr &column, ColumnBounds::Kind kind) {
            ColumnBounds bounds(kind);
            if (column)
                for (arma::uword i = 0; i < column->n_elem; i += 2)
                    bounds.add(column->memptr() + i, std::min<arma::uword>(2, column->n_elem - i));
            return bounds;
        };
        // The times are unsorted on purpose: the minimum 1 and maximum 3 are not the first and
        // last elements.
        const ColumnPtr time = column({3, 1, 2});
        const ChannelPtr first =
            ChannelPtr::create(QStringLiteral("A"), TimeSeriesData::tsInput, time, column({1, 2, 3}));
        const QList<ColumnPtr> cases{column({4, kNaN, -kInf, 2}), column({kNaN, kNaN}), column({}), ColumnPtr()};
        for (const ColumnPtr &data : cases) {
            const ChannelPtr plain = ChannelPtr::create(QStringLiteral("B"), TimeSeriesData::tsOutput, time, data);
            // Three routes to the same channel: the first channel's time with plain data, the same
            // with scanned data bounds, and scanned bounds for both columns.
            const ChannelPtr made[] = {
                TimeSeriesData::onTimeOf(*first, QStringLiteral("B"), TimeSeriesData::tsOutput, data),
                TimeSeriesData::onTimeOf(*first, QStringLiteral("B"), TimeSeriesData::tsOutput, data,
                                         scanned(data, ColumnBounds::DataValues)),
                TimeSeriesData::fromScanned(QStringLiteral("B"), TimeSeriesData::tsOutput, time,
                                            scanned(time, ColumnBounds::TimeValues), data,
                                            scanned(data, ColumnBounds::DataValues))};
            for (const ChannelPtr &shared : made) {
                QCOMPARE(shared->time(), time);
                QCOMPARE(shared->data(), data);
                QCOMPARE(shared->type(), TimeSeriesData::tsOutput);
                QCOMPARE(shared->name(), QStringLiteral("B"));
                QCOMPARE(shared->hash(0), plain->hash(0));
                QVERIFY(same(shared->dataMin(), plain->dataMin()) && same(shared->dataMax(), plain->dataMax()));
                QCOMPARE(shared->timeMin(), 1.0);
                QCOMPARE(shared->timeMax(), 3.0);
                // The property maps must agree in keys, value types and values. Doubles are
                // compared separately because NaN bounds would never be equal as variants.
                const QVariantMap a = shared->properties(), b = plain->properties();
                QCOMPARE(a.keys(), b.keys());
                for (auto it = a.cbegin(); it != a.cend(); ++it)
                    QVERIFY2(it.value().userType() == b.value(it.key()).userType() &&
                                 (it.value().userType() != QMetaType::Double
                                      ? it.value() == b.value(it.key())
                                      : same(it.value().toDouble(), b.value(it.key()).toDouble())),
                             qPrintable(it.key()));
                // Later changes still recalculate the bounds.
                shared->setData(Column{7, 8});
                QCOMPARE(shared->dataMax(), 8.0);
            }
        }
    }

    // Bounds of another column, of the other kind or of part of the column are refused.
    void scannedBoundsMustFitTheirColumns()
    {
        const ColumnPtr time = column({1, 2, 3});
        const ColumnPtr data = column({5, 6, 7});
        ColumnBounds timeBounds(ColumnBounds::TimeValues), dataBounds(ColumnBounds::DataValues);
        timeBounds.add(time->memptr(), 3);
        // Covers two of the three values, so the first attempt must be refused. The later add() of
        // the one remaining value completes the scan.
        dataBounds.add(data->memptr(), 2);
        const auto make = [&](const ColumnBounds &t, const ColumnBounds &d) {
            return TimeSeriesData::fromScanned(QStringLiteral("C"), TimeSeriesData::tsInput, time, t, data, d);
        };
        QVERIFY_EXCEPTION_THROWN(make(timeBounds, dataBounds), std::invalid_argument);
        dataBounds.add(data->memptr() + 2, 1);
        // Swapped and repeated bounds are refused even though both columns have three elements, so
        // a matching length is not enough.
        QVERIFY_EXCEPTION_THROWN(make(dataBounds, timeBounds), std::invalid_argument);
        QVERIFY_EXCEPTION_THROWN(make(timeBounds, timeBounds), std::invalid_argument);
        const ChannelPtr channel = make(timeBounds, dataBounds);
        QCOMPARE(channel->dataMin(), 5.0);
        QCOMPARE(channel->timeMax(), 3.0);
        QVERIFY_EXCEPTION_THROWN(
            TimeSeriesData::onTimeOf(*channel, QStringLiteral("D"), TimeSeriesData::tsInput, column({1}), dataBounds),
            std::invalid_argument);
    }

    void nullColumns_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("constructor") << 0;
        QTest::newRow("setTime and setData") << 1;
    }

    // A null column, whether given at construction or set later, must behave like an empty one:
    // length 0, NaN bounds, a throwing element access and an empty array when written.
    void nullColumns()
    {
        QFETCH(int, how);
        ChannelPtr ch = how == 0
                            ? ChannelPtr::create(QStringLiteral("n"), TimeSeriesData::tsInput, ColumnPtr(), ColumnPtr())
                            : channel({1, 2}, {3, 4});
        if (how == 1) {
            ch->setTime(ColumnPtr());
            ch->setData(ColumnPtr());
        }
        QCOMPARE(ch->length(), 0);
        QVERIFY(std::isnan(ch->dataMin()) && std::isnan(ch->timeMax()));
        QVERIFY(!thrownText([&] { ch->data(0); }).isEmpty());
        QCOMPARE(ch->startIndex(selection(1, 2)), quint64(0));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("extractData.*subvec")));
        QVERIFY(ch->extractData(selection(1, 2))->is_empty());
        QJsonObject json;
        ch->write(json);
        QCOMPARE(json.value(QStringLiteral("NumPoints")).toInt(), 0);
        setBinary(false);
        ch->write(json);
        QCOMPARE(json.value(QStringLiteral("Data")).toArray().size(), 0);
        // Inserting at 0 has to create the column first. The length is checked once both columns
        // hold a value.
        ch->insertData(0, Column{5}, true);
        ch->insertTime(0, Column{6}, true);
        QCOMPARE(ch->length(), 1);
        QCOMPARE(ch->dataMax(), 5.0);
    }

    void explicitBoundsChecks()
    {
        ChannelPtr ch = channel({1, 2, 3}, {4, 5, 6});
        const Column oldData = *ch->data();
        // Separates three outcomes: the message of an out_of_range, a fixed text for another
        // exception, and an empty string when nothing was thrown.
        auto outOfRange = [](auto &&call) {
            try {
                call();
            } catch (const std::out_of_range &e) {
                return QString::fromLatin1(e.what());
            } catch (...) {
                return QStringLiteral("other exception");
            }
            return QString();
        };
        QCOMPARE(outOfRange([&] { ch->time(3); }), QStringLiteral("Mat::operator(): index out of bounds"));
        // The largest unsigned index is tried because a check that adds one to the index would
        // wrap to 0 and let it through.
        QCOMPARE(outOfRange([&] { ch->data(quint64(-1)); }), QStringLiteral("Mat::operator(): index out of bounds"));
        // Index 3 would append, so 4 is the first position to be refused.
        QCOMPARE(outOfRange([&] { ch->insertData(4, Column{1}, true); }),
                 QStringLiteral("Col::insert_rows(): index out of bounds"));
        QVERIFY(sameBits(*ch->data(), oldData));

        QJsonObject tooMany{{QStringLiteral("NumPoints"), 3},
                            {QStringLiteral("DataFormat"), QStringLiteral("Text")},
                            {QStringLiteral("Data"), QJsonArray{1, 2, 3, 4}}};
        // The fourth value does not fit three points. The columns must be left untouched when
        // read() throws, so it may not store anything before the whole input has been accepted.
        QCOMPARE(outOfRange([&] { ch->read(tooMany); }), QStringLiteral("Mat::operator(): index out of bounds"));
        QVERIFY(sameBits(*ch->data(), oldData));
        QCOMPARE(ch->length(), 3);

        QJsonObject negative{{QStringLiteral("NumPoints"), -1},
                             {QStringLiteral("DataFormat"), QStringLiteral("Binary")}};
        // Any exception satisfies this check, because the helper returns a non-empty text for
        // other types too.
        QVERIFY(!outOfRange([&] { ch->read(negative); }).isEmpty());
        QVERIFY(sameBits(*ch->data(), oldData));
        QCOMPARE(ch->length(), 3);
    }

    void readersAgainstWriter()
    {
        ChannelPtr ch = channel({1, 2, 3}, {4, 5, 6});
        std::atomic<bool> stop{false};
        std::atomic<long> reads{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 3; ++t) {
            readers.emplace_back([&] {
                while (!stop) {
                    const int n = ch->length();
                    const bool has = ch->hasProperty(QStringLiteral("Units"));
                    const QVariantMap all = ch->properties();
                    const uint h = ch->hash(0);
                    // The writer changes the times all the while, so the selection may fall out of
                    // bounds. An exception that left the thread function would end the program
                    // through std::terminate.
                    try {
                        ch->startIndex(selection(1.5, 2.5));
                    } catch (const std::exception &) {
                    }
                    // Uses each result so that the calls are not idle. A pass adds more than one,
                    // so the total measures progress and is not a count of passes.
                    reads += (n >= 0) + has + (h != 0 || h == 0) + all.isEmpty();
                }
            });
        }
        QElapsedTimer timer;
        timer.start();
        // Write until the readers have run alongside for a while (bounded in time on a busy machine).
        for (int i = 0; i < 3000 || (reads < 1000 && timer.elapsed() < 20000); ++i) {
            // The length runs from 1 to 50 and starts again, so readers keep meeting columns that
            // grow by one and then shrink sharply.
            const double n = double(i % 50 + 1);
            ch->setTime(ColumnPtr::create(arma::regspace<Column>(1, n)));
            ch->setData(ColumnPtr::create(arma::regspace<Column>(1, n)));
            ch->setUnits(QString::number(i));
            ch->setDwellTimeInMSecs(i);
        }
        // The readers loop until this is set, and they use local variables by reference, so they
        // must be joined before the function returns. No check that could return early stands
        // between their start and the join.
        stop = true;
        for (auto &reader : readers)
            reader.join();
        QVERIFY(reads > 0);
    }
};

MIRELO_TEST(TestChannel)
#include "tst_channel.moc"
