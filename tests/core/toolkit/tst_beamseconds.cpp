/*
 * Checks how the "BeamSeconds" channel, a count of seconds that restarts with each ablation, is
 * built on the index time. The cutoff and jump builders find the restarts in a smoothed index
 * channel; the other two take them from the laser-log samples or the file samples of the session.
 * Each test prepares a session, calls a builder directly or through createBeamSeconds(), which
 * chooses one by its settings, and reads the registered channel back. Index time and samples have
 * to be in the session before the builder is called.
 */
#include "datareductionscheme/datareductionscheme.h"
#include "records/laserlogsample.h"
#include "records/mirelosamplemetadata.h"
#include "testregistry.h"
#include "toolkitfixture.h"

#include <QDir>
#include <QtTest>

using namespace toolkittest;

namespace {

// Looked up anew at each call, because a builder may replace the channel registered by the one
// before.
ColumnPtr beamSeconds()
{
    return Session().data()->timeSeries(QStringLiteral("BeamSeconds"), TimeSeriesData::tsIntermediate)->data();
}

// A channel on an index time of the data's length in steps of dt.
ChannelPtr indexChannel(const Column &data, double dt)
{
    freshSession();
    // Time starts at 100 s, not 0, so a builder that put out plain index times instead of seconds
    // since a restart would be caught.
    const ColumnPtr time = axis(data.n_elem, 100.0, dt);
    Session().data()->setIndexTime(time);
    return channel(QStringLiteral("Index"), time, ColumnPtr::create(data));
}

void addLaserLogSample(double start, double end)
{
    Session().data()->appendLogSampleToLogSampleList(
        QSharedPointer<LaserLogSample>::create(QStringLiteral("log"), start, end, QDir()));
}

// File samples go into another list than laser-log samples, so a test can fill both and tell from
// the result which one was used.
void addFileSample(double start, double end)
{
    Session().data()->appendSampleToSampleList(
        QSharedPointer<MireloSampleMetaData>::create(QStringLiteral("file"), start, end, QDir()));
}

} // namespace

class TestBeamSeconds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builders_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Column>("data");
        QTest::addColumn<double>("dt");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<Column>("expected");
        // The 5-point smoothing of this row is (0, 200, 200, 200, 0, 200).
        QTest::newRow("cutoff") << "cutoff" << Column{0, 1000, -1000, 1000, 0, 0} << 0.1 << 100.0
                                << Column{0, 0.1, 0.2, 0.3, 0, 0.1};
        // Seconds count from the last point that was not above the threshold. Here the smoothed
        // signal runs 600, 800, 1000, 1000, 800, 600, above 100 throughout, so there is no such
        // point and the result stays 0.
        QTest::newRow("cutoff, above from the start")
            << "cutoff" << Column(6, arma::fill::value(1000.0)) << 0.1 << 100.0 << Column(6, arma::fill::zeros);
        // Smoothing pulls the ends of a flat signal towards 0 by 100/5, below the threshold.
        QTest::newRow("jump, flat") << "jump" << Column(8, arma::fill::value(100.0)) << 0.5 << 50.0
                                    << Column(0.5 * arma::regspace<Column>(0, 7));
        // A step of 1000 at point 6 is smoothed into steps of 200 at points 4 to 8 (and 12, 13 at the end).
        Column step(14, arma::fill::zeros);
        step.tail(8).fill(1000.0);
        // Smoothed, the signal falls from 1000 to 800 at point 12 and to 600 at point 13, because
        // the window runs past the data. Those drops of 200 exceed 150 and reset the count just as
        // the rises do.
        QTest::newRow("jump resets") << "jump" << step << 1.0 << 150.0
                                     << Column{0, 1, 2, 3, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0};
    }

    void builders()
    {
        QFETCH(QString, method);
        QFETCH(Column, data);
        QFETCH(double, dt);
        QFETCH(double, threshold);
        QFETCH(Column, expected);
        const ChannelPtr index = indexChannel(data, dt);
        if (method == QLatin1String("cutoff"))
            DataReductionScheme::createBeamSecondsFromCutoff(index, threshold);
        else
            DataReductionScheme::createBeamSecondsFromJump(index, threshold);
        COMPARE_COLUMNS(*beamSeconds(), expected, 1e-12);
        QCOMPARE(Session().data()->timeSeries(QStringLiteral("BeamSeconds"), TimeSeriesData::tsIntermediate)->time(),
                 index->time());
    }

    void intervals()
    {
        // Index time 0, 0.5, ... 4.5 s.
        indexChannel(Column(10, arma::fill::zeros), 0.5);
        // Replaces the index time that starts at 100 s; from here on only the fresh session of the
        // helper matters, not its channel.
        const ColumnPtr time = axis(10, 0.0, 0.5);
        Session().data()->setIndexTime(time);
        addLaserLogSample(1.0, 2.5); // three index times: 1, 1.5, 2
        addLaserLogSample(3.0, 4.0); // two index times; trimmed by half its duration: skipped
        addFileSample(0.0, 1.0);     // two index times: 0, 0.5
        // Seconds are spread evenly from 0 to the sample's duration over the index times it holds,
        // the end excluded. The first sample lasts 1.5 s and holds three, giving 0, 0.75, 1.5; the
        // second lasts 1 s and holds two, giving 0, 1.
        DataReductionScheme::createBeamSecondsFromLaserLog(0.0);
        COMPARE_COLUMNS(*beamSeconds(), (Column{0, 0, 0, 0.75, 1.5, 0, 0, 1, 0, 0}), 1e-12);
        // Trimming 0.5 s from both ends leaves 1.5 to 2.0 s of the first sample, with the single
        // index time 1.5. Nothing is left of the second one, 3.5 to 3.5 s.
        DataReductionScheme::createBeamSecondsFromLaserLog(0.5);
        COMPARE_COLUMNS(*beamSeconds(), (Column{0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0}), 1e-12);
        // The laser-log values must be gone: the channel is built afresh, not added to.
        DataReductionScheme::createBeamSecondsFromSamples(0.0);
        COMPARE_COLUMNS(*beamSeconds(), (Column{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), 1e-12);
    }

    void dispatcher()
    {
        // Smoothed: (0, 0, 200, 400, 600, 800, 800, 600, 400, 200).
        indexChannel(Column{0, 0, 0, 0, 1000, 1000, 1000, 1000, 0, 0}, 1.0);
        addLaserLogSample(102.0, 105.0);
        addFileSample(100.0, 102.0);
        ToolScheme scheme(QStringLiteral("Beams"));
        QVERIFY(thrownText([&] { scheme.createBeamSeconds(); }).contains(QStringLiteral("no matches")));
        // The call above failed for want of an index channel, yet it must already have entered its
        // settings with their defaults.
        for (const char *key : {"BeamSecondsMethod", "BeamSecondsSensitivity", "BeamSecondsTrim", "IndexChannel"})
            QVERIFY(scheme.settings().contains(QString::fromLatin1(key)));

        scheme.setSetting(QStringLiteral("IndexChannel"), QStringLiteral("Index"));
        struct Row
        {
            QString method;
            double threshold;
            Column expected;
        };
        // An empty or unknown method falls back to the laser log. With a cutoff of 500 the
        // smoothed signal is above at points 4 to 7, so they count 1 to 4 from point 3. With a
        // jump of 150 only points 1 and 6 differ little enough from their predecessor to count on.
        // The trim is left at its default, and the sample rows expect nothing to be cut.
        const QList<Row> rows{
            {QString(), 0, Column{0, 0, 0, 1.5, 3, 0, 0, 0, 0, 0}},
            {QStringLiteral("Something else"), 0, Column{0, 0, 0, 1.5, 3, 0, 0, 0, 0, 0}},
            {QStringLiteral("Gaps between samples"), 0, Column{0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
            {QStringLiteral("Cutoff threshold"), 500, Column{0, 0, 0, 0, 1, 2, 3, 4, 0, 0}},
            {QStringLiteral("Jump threshold"), 150, Column{0, 1, 0, 0, 0, 0, 1, 0, 0, 0}},
        };
        for (const Row &row : rows) {
            scheme.setSetting(QStringLiteral("BeamSecondsMethod"), row.method);
            scheme.setSetting(QStringLiteral("BeamSecondsSensitivity"), row.threshold);
            const ColumnPtr values = scheme.createBeamSeconds();
            QVERIFY2(same(*values, row.expected), qPrintable(row.method + ": " + text(*values)));
            // The returned column is the registered channel's own, not a copy.
            QCOMPARE(values, beamSeconds());
            QCOMPARE(Session()
                         .data()
                         ->timeSeries(QStringLiteral("BeamSeconds"), TimeSeriesData::tsIntermediate)
                         ->property("DRS")
                         .toString(),
                     QStringLiteral("Beams"));
        }
    }

    void tooFewIndexPoints()
    {
        const ChannelPtr index = indexChannel(Column{5}, 1.0);
        // The sample covers the only index time, so the error comes from the length of the index
        // time. No file sample exists, and the sample builder must still fail.
        addLaserLogSample(99.0, 102.0);
        const QString expected = QStringLiteral("Beam seconds need an index time of at least two points.");
        QCOMPARE(thrownText([&] { DataReductionScheme::createBeamSecondsFromCutoff(index, 1); }), expected);
        QCOMPARE(thrownText([&] { DataReductionScheme::createBeamSecondsFromJump(index, 1); }), expected);
        QCOMPARE(thrownText([&] { DataReductionScheme::createBeamSecondsFromLaserLog(0); }), expected);
        QCOMPARE(thrownText([&] { DataReductionScheme::createBeamSecondsFromSamples(0); }), expected);
        QVERIFY(!Session().data()->timeSeriesExists(QStringLiteral("BeamSeconds"), TimeSeriesData::AllTimeSeriesTypes));
    }
};

MIRELO_TEST(TestBeamSeconds)
#include "tst_beamseconds.moc"
