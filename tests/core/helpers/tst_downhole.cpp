#include "channels/timeseriesdata.h"
#include "helpers/downhole.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QtTest>

using namespace MireloHelpers;

namespace {

using Column = TimeSeriesData::Column;
using ChannelPtr = QSharedPointer<TimeSeriesData>;

ChannelPtr channel(const QString &name, const Column &time, const Column &data)
{
    return ChannelPtr::create(name, TimeSeriesData::tsIntermediate, QSharedPointer<Column>::create(time),
                              QSharedPointer<Column>::create(data));
}

// Forty samples one second apart; beam seconds 0..9 repeating.
struct Session40
{
    Column time = arma::regspace(0, 39) + 1.7e9;
    Column beam =
        arma::conv_to<Column>::from(arma::regspace<arma::uvec>(0, 39) - 10 * (arma::regspace<arma::uvec>(0, 39) / 10));

    void registerBeamSeconds(const Column &values) const
    {
        Session().data()->registerTimeSeries(TimeSeriesData::tsIntermediate,
                                             channel(QStringLiteral("BeamSeconds"), time, values), true);
    }

    // Selections over samples 0..9, 10..19 (linked to a selection of another group) and 20..29;
    // a selection holds the samples from its start to before its end.
    QSharedPointer<SelectionGroup> group(const QString &name) const
    {
        auto g = Session().data()->createSelectionGroup(name, SelectionGroup::sgReferenceMaterial);
        auto other = Session().data()->createSelectionGroup(name + QStringLiteral(" links"), SelectionGroup::sgSample);
        auto component = QSharedPointer<Selection>::create(other, time[10], time[20], false);
        other->addSelection(component);
        auto linked = QSharedPointer<Selection>::create(g, true);
        linked->addLinkedSelection(component);
        g->addSelection(QSharedPointer<Selection>::create(g, time[20], time[30], false));
        g->addSelection(linked);
        g->addSelection(QSharedPointer<Selection>::create(g, time[0], time[10], false));
        return g;
    }
};

} // namespace

class DownholeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutBeamSecondsThrows();
    void poolsFiltersAndBins();
    void degenerateBinWidthGivesEmptyColumns();
    void fewSamplesStillCompile();
};

void DownholeTest::withoutBeamSecondsThrows()
{
    const Session40 s;
    const auto g = s.group(QStringLiteral("No beam seconds"));
    try {
        compileDownhole(g, channel(QStringLiteral("Ratio"), s.time, Column(40, arma::fill::ones)), 30);
        QFAIL("no exception");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("[DataManager::timeSeries] no matches for BeamSeconds"));
    }
}

void DownholeTest::poolsFiltersAndBins()
{
    const Session40 s;
    s.registerBeamSeconds(s.beam);
    Column values(40, arma::fill::value(1000)); // the linked selection's samples
    values.subvec(0, 9).fill(12);
    values.subvec(20, 29).fill(10);
    values[3] = 12 + 17.99;       // just below 1.5 x its running median (12) away: kept
    values[23] = 10 + 15;         // exactly 1.5 x its running median (10) away: removed
    values[5] = values[25] = 100; // every sample of the bin at 5 s is a spike
    values[39] = 7;               // outside every selection

    const auto [beam, mean] =
        compileDownhole(s.group(QStringLiteral("Down-hole")), channel(QStringLiteral("Ratio"), s.time, values), 8);
    // Bins of 1 s from 0 s; 8 s is kept, so it sets the range, and as the largest value falls in no bin.
    QCOMPARE(beam.n_elem, arma::uword(7));
    QCOMPARE(mean.n_elem, arma::uword(7));
    const Column expectedBeam{0, 1, 2, 3, 4, 6, 7};
    const Column expectedMean{11, 11, 11, 29.99, 11, 11, 11};
    QVERIFY(arma::approx_equal(beam, expectedBeam, "absdiff", 1e-12));
    QVERIFY(arma::approx_equal(mean, expectedMean, "absdiff", 1e-12));
}

void DownholeTest::degenerateBinWidthGivesEmptyColumns()
{
    const Session40 s;
    s.registerBeamSeconds(Column(40, arma::fill::zeros));
    const auto [beam, mean] =
        compileDownhole(s.group(QStringLiteral("Flat beam")),
                        channel(QStringLiteral("Ratio"), s.time, Column(40, arma::fill::ones)), 30);
    QVERIFY(beam.is_empty() && mean.is_empty());
}

void DownholeTest::fewSamplesStillCompile()
{
    // Five and six pooled samples: the median window stops at the last sample.
    const Session40 s;
    s.registerBeamSeconds(s.beam);
    Column values(40, arma::fill::value(3));
    for (const int n : {5, 6}) {
        auto g = Session().data()->createSelectionGroup(QStringLiteral("Short %1").arg(n),
                                                        SelectionGroup::sgReferenceMaterial);
        g->addSelection(QSharedPointer<Selection>::create(g, s.time[0], s.time[n], false));
        const auto [beam, mean] = compileDownhole(g, channel(QStringLiteral("Ratio"), s.time, values), 30);
        QCOMPARE(beam.n_elem, arma::uword(n - 1));
        QVERIFY(arma::approx_equal(beam, Column(arma::regspace(0, n - 2)), "absdiff", 0));
        QVERIFY(arma::all(mean == 3));
    }
}

MIRELO_TEST(DownholeTest)
#include "tst_downhole.moc"
