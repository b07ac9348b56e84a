/*
 * Checks the small tools a data reduction scheme is built from: choosing the index channel,
 * smoothing, filling holes, checking for channels, clearing selection properties and printing
 * settings. Most tests call one tool on a short column or a fresh session and compare with values
 * worked out by hand; the long columns are compared with a direct calculation. Smoothing and hole
 * filling change the column they are given, so the tests look at that column afterwards, also when
 * the call throws.
 */
#include "testregistry.h"
#include "toolkitfixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace toolkittest;

namespace {

// The properties a test wrote (every selection has its own "UUID").
QStringList written(const QSharedPointer<Selection> &s)
{
    // Keys come out of the map sorted, so expected lists have to be in alphabetical order.
    QStringList keys = s->properties().keys();
    keys.removeAll(QStringLiteral("UUID"));
    return keys;
}

} // namespace

class TestSchemeTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before every test function and every data row, so nothing registered by
    // one reaches the next.
    void init() { freshSession(); }

    void toolkitMethodsFollowTheSchemeMethods()
    {
        const QMetaObject &mo = DataReductionScheme::staticMetaObject;
        QStringList signatures;
        // These are positions counted from the first method the class itself declares. The
        // meta-object lists signals, then slots, then other invokable methods, so adding one ahead
        // of these shifts them and fails the test.
        for (int i = 10; i <= 15; ++i)
            signatures << QString::fromLatin1(mo.method(mo.methodOffset() + i).methodSignature());
        QCOMPARE(signatures,
                 (QStringList{"setDefaultSetting(QString,QVariant)", "clearSelectionProperties(QStringList)",
                              "clearSelectionProperties(QRegularExpression)", "storeExternalSensitivities()",
                              "calculateYield()", "isPTAction()"}));
    }

    void indexChannel()
    {
        ToolScheme scheme;
        // The first pass leaves the setting out, and the call itself has to enter it; the second
        // sets it to an empty string. Both count as no channel.
        for (const QVariant &value : {QVariant(), QVariant(QString())}) {
            if (value.isValid())
                scheme.setSetting(QStringLiteral("IndexChannel"), value);
            QCOMPARE(thrownText([&] { scheme.setupIndexChannel(); }), QStringLiteral("No index channel specified."));
            QVERIFY(scheme.settings().contains(QStringLiteral("IndexChannel")));
        }
        QVERIFY(!scheme.settings().value(QStringLiteral("IndexChannel")).toString().size());

        const ColumnPtr before = Session().data()->indexTime();
        scheme.setSetting(QStringLiteral("IndexChannel"), QStringLiteral("Q"));
        QCOMPARE(thrownText([&] { scheme.setupIndexChannel(); }),
                 QStringLiteral("Could not get time series data for the specified index channel: Q"));
        // A name that is not found must leave the index time as it was, pointer included.
        QCOMPARE(Session().data()->indexTime(), before);

        // Registered as an intermediate channel, to show that the lookup is not limited to the
        // default type.
        const ChannelPtr u =
            channel(QStringLiteral("U238"), axis(5, 10.0), column({1, 2, 3, 4, 5}), TimeSeriesData::tsIntermediate);
        scheme.setSetting(QStringLiteral("IndexChannel"), QStringLiteral("U238"));
        const ColumnPtr time = scheme.setupIndexChannel();
        QCOMPARE(time, u->time());
        QCOMPARE(Session().data()->indexTime(), u->time());

        const ChannelPtr other = channel(QStringLiteral("Pb"), axis(3), column({1, 2, 3}));
        scheme.setIndexChannel(other.data());
        QCOMPARE(Session().data()->indexTime(), other->time());
    }

    void smooth_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<Column>("input");
        QTest::addColumn<Column>("expected");
        const Column four{1, 2, 3, 4};
        QTest::newRow("1 leaves it") << 1 << Column{5, NaN, -1} << Column{5, NaN, -1};
        // Points beyond the ends count as 0 while the divisor stays 3: the last value is (3 + 4 +
        // 0) / 3.
        QTest::newRow("3") << 3 << four << Column{1, 2, 3, 7.0 / 3.0};
        // An even window has no middle and takes the point and its successor: (1 + 2) / 2 = 1.5
        // first, (4 + 0) / 2 = 2 last.
        QTest::newRow("2 leans right") << 2 << four << Column{1.5, 2.5, 3.5, 2};
        QTest::newRow("0 zeros") << 0 << Column{5, NaN, 7} << Column{0, 0, 0};
        QTest::newRow("empty") << 3 << Column() << Column();
        QTest::newRow("empty, 0") << 0 << Column() << Column();
        // Every window covers all four points, so each result is their sum, 10, divided by 9.
        QTest::newRow("wider than the data") << 9 << four << Column(4, arma::fill::value(10.0 / 9.0));
        // Only points 1 to 3 have the NaN in their window. Point 4 must be 1 again, which a
        // running sum would miss if the NaN were simply added to it.
        QTest::newRow("NaN spreads over its window")
            << 3 << Column{1, 1, NaN, 1, 1, 1} << Column{2.0 / 3, NaN, NaN, NaN, 1, 2.0 / 3};
    }

    void smooth()
    {
        QFETCH(int, window);
        QFETCH(Column, input);
        QFETCH(Column, expected);
        const ColumnPtr data = ColumnPtr::create(input);
        // A second owner of the same column, which sees the result only if smoothing works in
        // place.
        const ColumnPtr holder = data;
        DataReductionScheme::smooth(data, window);
        COMPARE_COLUMNS(*holder, expected, 1e-14);
    }

    void smoothNegativeWindowThrows()
    {
        const ColumnPtr data = column({1, 2, 3});
        QVERIFY(!thrownText([&] { DataReductionScheme::smooth(data, -1); }).isEmpty());
        COMPARE_COLUMNS(*data, (Column{1, 2, 3}), 0.0);
    }

    // Narrow and wide windows (summed differently) against Armadillo's own "same" convolution.
    void smoothMatchesConvolution()
    {
        arma::arma_rng::set_seed(7);
        Column x = 1000.0 * arma::randu<Column>(3000);
        // The two infinities at 1200 and 1210 have opposite signs: a window holding one gives that
        // infinity, a window holding both gives NaN. Both cases must come out as in the
        // convolution.
        x[500] = NaN;
        x[1200] = Inf;
        x[1210] = -Inf;
        x[2500] = Inf;
        for (int w : {2, 5, 64, 65, 101, 1000, 5000}) {
            const Column expected = arma::conv(x, Column(w, arma::fill::value(1.0 / w)), "same");
            const ColumnPtr data = ColumnPtr::create(x);
            DataReductionScheme::smooth(data, w);
            QVERIFY2(same(*data, expected, 1e-9), qPrintable(QStringLiteral("window %1").arg(w)));
        }
    }

    void replaceNaNs_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<Column>("input");
        QTest::addColumn<Column>("expected");
        QTest::addColumn<bool>("throws");
        // A window of n reaches n - 1 points to each side, so with 2 the hole takes the mean of
        // its direct neighbours, (1 + 3) / 2.
        QTest::newRow("between") << 2 << Column{1, NaN, 3} << Column{1, 2, 3} << false;
        QTest::newRow("wide enough") << 3 << Column{NaN, NaN, 4} << Column{4, 4, 4} << false;
        QTest::newRow("too narrow") << 2 << Column{NaN, NaN, 4} << Column{NaN, NaN, 4} << true;
        // Each hole sees only original values: point 2 gets 5, where reusing the filled point 1
        // would give (1 + 5) / 2 = 3.
        QTest::newRow("replacements are not reused") << 2 << Column{1, NaN, NaN, 5} << Column{1, 1, 5, 5} << false;
        QTest::newRow("infinities") << 2 << Column{1, Inf, -Inf, 5} << Column{1, 1, 5, 5} << false;
        // Point 1 is filled from the 1 beside it, then point 2 finds nothing finite and the call
        // throws. The work done up to there remains.
        QTest::newRow("earlier ones stay replaced")
            << 2 << Column{1, NaN, NaN, NaN, NaN} << Column{1, 1, NaN, NaN, NaN} << true;
        QTest::newRow("no window") << 0 << Column{1, NaN} << Column{1, NaN} << true;
        // Thousands of holes, some in runs: each point is the mean of its window's finite originals.
        Column many = arma::linspace<Column>(1, 20000, 20000);
        for (arma::uword k = 0; k < many.n_elem; k += (k % 7 == 0 ? 2 : 5))
            many(k) = NaN;
        // The run is 31 points long and the window reaches 39 to each side, so every point in it
        // still finds finite values.
        many.subvec(9000, 9030).fill(Inf);
        Column direct = many;
        for (arma::uword i = 0; i < many.n_elem; ++i) {
            if (std::isfinite(many(i)))
                continue;
            // The index is unsigned, so i - 39 would wrap to a huge number for the first points;
            // the lower bound is therefore tested before subtracting.
            const arma::uword lo = i < 39 ? 0 : i - 39, hi = std::min<arma::uword>(many.n_elem - 1, i + 39);
            double total = 0;
            int count = 0;
            for (arma::uword k = lo; k <= hi; ++k)
                if (std::isfinite(many(k)))
                    total += many(k), ++count;
            direct(i) = total / count;
        }
        QTest::newRow("many holes") << 40 << many << direct << false;
        // A window of 0 is an error only when there is a hole to fill.
        QTest::newRow("nothing to do") << 0 << Column{1, 2} << Column{1, 2} << false;
    }

    void replaceNaNs()
    {
        QFETCH(int, window);
        QFETCH(Column, input);
        QFETCH(Column, expected);
        QFETCH(bool, throws);
        ToolScheme scheme;
        const ColumnPtr data = ColumnPtr::create(input);
        const QString error = thrownText([&] { scheme.replaceNaNs(data, window); });
        QCOMPARE(error, throws ? QStringLiteral("mean(): object has no elements") : QString());
        COMPARE_COLUMNS(*data, expected, 1e-15);
    }

    void runChecks()
    {
        ToolScheme scheme;
        channel(QStringLiteral("Cu63"), axis(3), column({1, 2, 3}));
        channel(QStringLiteral("Mask"), axis(3), column({1, 2, 3}), TimeSeriesData::tsIntermediate);
        scheme.abortIfMissingChannels({});
        scheme.abortIfMissingChannels({"Cu63", "Mask"});
        QCOMPARE(thrownText([&] {
                     // Names are case-sensitive, and the first missing one in list order is
                     // reported, so Zn66 is not mentioned.
                     scheme.abortIfMissingChannels({"Cu63", "cu63", "Zn66"});
                 }),
                 QStringLiteral("Required channel not found: cu63"));

        // The differences are 0.5, 1 and 1.5, with a mean of 1. A single value has no differences,
        // which leaves Armadillo's mean without elements.
        QCOMPARE(scheme.meanDifference(column({0, 0.5, 1.5, 3})), 1.0);
        QCOMPARE(thrownText([&] { scheme.meanDifference(column({2})); }),
                 QStringLiteral("mean(): object has no elements"));
    }

    void clearSelectionProperties()
    {
        ToolScheme scheme;
        auto g = group(QStringLiteral("G"), SelectionGroup::sgSample);
        auto s = select(g, 1, 2);
        auto blocked = select(g, 3, 4);
        for (const auto &sel : {s, blocked}) {
            sel->setProperty(QStringLiteral("Sensitivity"), 1);
            sel->setProperty(QStringLiteral("Sensitivity Cu63"), 2);
            sel->setProperty(QStringLiteral("External Sensitivity Cu63"), 3);
            sel->setProperty(QStringLiteral("Comment"), QStringLiteral("kept"));
        }
        blocked->blockSignals(true);
        QSignalSpy changed(s.data(), &Selection::propertyChanged);
        const QVariantMap before = s->properties();

        // The bracket is not closed, so the pattern is invalid; it must clear nothing, as must the
        // empty list after it.
        scheme.clearSelectionProperties(QRegularExpression(QStringLiteral("Sensitivity(")));
        QCOMPARE(s->properties(), before);
        scheme.clearSelectionProperties(QStringList());
        QCOMPARE(s->properties(), before);

        // The pattern may match anywhere in a name, so "External Sensitivity Cu63" goes too. Plain
        // "Sensitivity" stays, because .+ needs at least one more character.
        scheme.clearSelectionProperties(QRegularExpression(QStringLiteral("Sensitivity.+")));
        for (const auto &sel : {s, blocked})
            QCOMPARE(written(sel), (QStringList{"Comment", "Sensitivity"}));
        scheme.clearSelectionProperties(QStringList{"Comment", "Absent"});
        QCOMPARE(written(s), QStringList{"Sensitivity"});
        // Clearing is silent, and each selection must afterwards have its signals blocked or
        // unblocked as before; unblocking all of them at the end would break the selection that
        // was blocked from the start.
        QCOMPARE(changed.count(), 0);
        QVERIFY(blocked->signalsBlocked());
        QVERIFY(!s->signalsBlocked());
    }

    void printSettingsToDebug()
    {
        ToolScheme scheme;
        // Set in reverse order, to show that the printed list is sorted by key.
        scheme.setSetting(QStringLiteral("b"), QStringLiteral("two"));
        scheme.setSetting(QStringLiteral("a"), 1);
        const auto from = MiLog().messageCount();
        scheme.printSettingsToDebug();
        QCOMPARE(entriesSince(from, LogEntry::leDebug), QStringList{"X settings:\na: 1\nb: two\n"});
    }
};

MIRELO_TEST(TestSchemeTools)
#include "tst_schemetools.moc"
