/*
 * Tests the error correlation of two channels within a selection, and the uncertainty of one
 * selection or the median over a group for kinds 0 to 3. The correlation test builds its own
 * channels and compares with a Pearson coefficient worked out from the same samples. The other two
 * write known results into a fixture session and read them back through the functions under test.
 */
#include "concordiafixture.h"
#include "selectionuncertainty.h"
#include "testregistry.h"

#include <QtTest>

#include <cmath>

using namespace concordiatest;

class TestSelectionUncertainty : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each data row too, so every row can add its channels and group to
    // an empty session.
    void init() { clearSession(); }

    void correlation_data()
    {
        QTest::addColumn<QList<int>>("xNaN"); // indexes of NaN points, counted from the selection's start
        QTest::addColumn<QList<int>>("yNaN");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("zero");
        QTest::newRow("all finite") << QList<int>{} << QList<int>{} << 2.0 << 13.0 << false;
        // Samples 2 to 13 are 12 pairs; offsets 0, 5, 9 and 11 are bad in either channel, with 5
        // counted once, which leaves 8.
        QTest::newRow("NaN positions dropped") << QList<int>{0, 5} << QList<int>{5, 9, 11} << 2.0 << 13.0 << false;
        QTest::newRow("three finite pairs") << QList<int>{0, 1} << QList<int>{2} << 2.0 << 7.0 << false;
        // Offsets 0 to 3 of the six samples drop out, and the two pairs left give 0, while three
        // pairs still give a correlation.
        QTest::newRow("two finite pairs") << QList<int>{0, 1} << QList<int>{2, 3} << 2.0 << 7.0 << true;
        QTest::newRow("outside the channels") << QList<int>{} << QList<int>{} << 100.0 << 110.0 << true;
    }
    void correlation()
    {
        QFETCH(QList<int>, xNaN);
        QFETCH(QList<int>, yNaN);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, zero);
        const int first = int(start);
        arma::vec a = arma::linspace(0.0, 1.0, 60) + 0.3 * arma::sin(arma::regspace(0.0, 59.0));
        arma::vec b = 2.0 * a + arma::cos(3.0 * arma::regspace(0.0, 59.0));
        // Even offsets become infinity and odd ones NaN, so both kinds of non-finite value are
        // tried.
        for (int i : xNaN)
            a[first + i] = i % 2 ? kNaN : std::numeric_limits<double>::infinity();
        for (int i : yNaN)
            b[first + i] = kNaN;
        const auto x = addChannel(QStringLiteral("X"), a);
        const auto y = addChannel(QStringLiteral("Y"), b);
        const auto group = Session().data()->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
        // The 0.1 margin keeps the first and last samples clear of the selection's edges.
        const auto s = QSharedPointer<Selection>::create(group, start - 0.1, end + 0.1, false);
        group->addSelection(s);

        const double rho = selectionErrorCorrelation(s, x, y);
        if (zero) {
            QCOMPARE(rho, 0.0);
        } else {
            // Taken only here because samples 100 to 110 lie beyond the 60 points, where subvec
            // would fail.
            const arma::vec inside_a = a.subvec(first, int(end)), inside_b = b.subvec(first, int(end));
            const double expected = pearson(inside_a, inside_b);
            // An expected value near 0 would let a function that just returns 0 pass.
            QVERIFY(std::isfinite(expected) && std::fabs(expected) > 0.1);
            QVERIFY2(std::fabs(rho - expected) < 1e-12, qPrintable(QStringLiteral("%1 %2").arg(rho).arg(expected)));
        }
    }

    void uncertaintyKinds()
    {
        const Fixture f = build();
        setResult(f.selections.first(), kX75, 1.6, 0.04, 0.1);
        // Kinds 0 and 1 are half and all of 0.04; kinds 2 and 3 are half and all of 0.1.
        const QList<double> expected{0.02, 0.04, 0.05, 0.1};
        for (int kind = 0; kind < 4; ++kind)
            QCOMPARE(selectionUncertainty(f.selections.first(), channel(kX75), kind), expected.at(kind));
    }

    void median_data()
    {
        QTest::addColumn<QList<double>>("uncertainties"); // 2SE of each selection; more than 3 adds selections
        QTest::addColumn<double>("median");
        QTest::newRow("odd") << QList<double>{0.03, 0.01, 0.02} << 0.02;
        QTest::newRow("even") << QList<double>{0.04, 0.01, 0.03, 0.02} << 0.025;
        QTest::newRow("NaN and infinity left out")
            << QList<double>{kNaN, 0.01, 0.03, std::numeric_limits<double>::infinity()} << 0.02;
        QTest::newRow("none finite") << QList<double>{kNaN, kNaN, kNaN} << kNaN;
    }
    void median()
    {
        QFETCH(QList<double>, uncertainties);
        QFETCH(double, median);
        const Fixture f = build();
        while (f.group->count() < uncertainties.size())
            f.group->addSelection(QSharedPointer<Selection>::create(f.group, 55.0, 58.0, false));
        const auto selections = f.group->selections();
        for (int i = 0; i < uncertainties.size(); ++i)
            setResult(selections.at(i), kX75, 1.0, uncertainties.at(i), uncertainties.at(i) * 2);
        for (int kind = 0; kind < 4; ++kind) {
            // The second uncertainty is twice the first, so a median of 0.02 gives 0.01, 0.02,
            // 0.02 and 0.04 for kinds 0 to 3.
            const double factor = kind == 0 ? 0.5 : kind == 3 ? 2.0 : 1.0;
            const double got = medianSelectionUncertainty(f.group, channel(kX75), kind);
            if (std::isnan(median))
                QVERIFY(std::isnan(got));
            else
                QVERIFY2(std::fabs(got - median * factor) < 1e-15, qPrintable(QString::number(kind)));
        }
    }
};

MIRELO_TEST(TestSelectionUncertainty)
#include "tst_selectionuncertainty.moc"
