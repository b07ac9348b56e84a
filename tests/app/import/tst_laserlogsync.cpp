/*
 * Checks that autoSyncLaserLog finds the delay between a laser log and the total beam and moves
 * the log by it. sessionWithSignal builds a beam from a list of shots, importLog adds a log of the
 * same shots with a chosen lag, and the log's times before and after the sync are compared. Shifts
 * are accepted to within 0.5, and cases without a usable delay must leave the times as they were.
 */
#include "import/importhelper.h"
#include "importfixture.h"
#include "messagecapture.h"
#include "records/laserlogsample.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ifx;

namespace {

// The shot lengths 20, 30, 15 and 40 and the gaps 30, 50 and 35 all differ, so the pattern does
// not match itself when moved on by a shot.
const QList<Shot> kShots{{"A", 20, 40}, {"B", 70, 100}, {"C", 150, 165}, {"D", 200, 240}};

std::vector<double> starts(const QSharedPointer<ImportedLaserLogFile> &log)
{
    std::vector<double> result;
    for (const auto &sample : log->samples())
        result.push_back(sample->startTimestamp());
    return result;
}

} // namespace

class TestLaserLogSync : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The store must already hold a signal, so call sessionWithSignal first.
    QSharedPointer<ImportedLaserLogFile> importLog(const QString &name, const QList<Shot> &shots, double lag)
    {
        return Session().data()->importLaserLog(writeFile(m_dir.filePath(name), logText(shots, lag)));
    }

private Q_SLOTS:
    // A log whose clock is 5 s behind moves +5 s: its times, its offset and its samples; another
    // log's samples stay; a second call finds almost nothing left to move.
    void logBehindMovesForward()
    {
        DataManager &store = sessionWithSignal(kShots);
        const auto log = importLog(QStringLiteral("behind.csv"), kShots, 5.0);
        const auto other = importLog(QStringLiteral("other.csv"), {{"Z", 280, 290}}, 0.0);
        QVERIFY(log && other);
        const double firstTime = log->laserLogTime()->front();
        const std::vector<double> before = starts(log);
        const std::vector<double> otherBefore = starts(other);
        const double step = 0.5; // the index time's step bounds the resampling grid's

        MessageCapture capture;
        ImportHelper::instance()->autoSyncLaserLog(log);
        QVERIFY(std::abs(log->laserLogTime()->front() - firstTime - 5.0) <= step);
        QVERIFY(std::abs(log->timeOffset() - 5.0) <= step);
        const std::vector<double> after = starts(log);
        // The samples must move by exactly the offset the log reports, so this tolerance is far
        // tighter than the grid's 0.5.
        for (size_t i = 0; i < after.size(); ++i)
            QVERIFY(std::abs(after[i] - before[i] - log->timeOffset()) < 1e-6);
        QCOMPARE(starts(other), otherBefore);
        QVERIFY(capture.containsText(QStringLiteral("CALCULATED LASER *DELAY*: ")));
        QVERIFY(capture.containsText(QStringLiteral("CALCULATED LASER OFFSET: ")));

        ImportHelper::instance()->autoSyncLaserLog(log);
        // The offset describes the latest call and is not a running total: it was near 5 after the
        // first sync and is near 0 now.
        QVERIFY(std::abs(log->timeOffset()) <= step);
        (void)store;
    }

    // Non-finite beam values count as 0 in the correlation; the stored beam keeps them.
    void nonFiniteBeam()
    {
        DataManager &store = sessionWithSignal(kShots);
        // The reference points into the store's own vector, so the values written here are what
        // the sync reads.
        arma::vec &beam = *store.totalBeam();
        beam[3] = arma::datum::nan;
        beam[5] = arma::datum::inf;
        beam[7] = -arma::datum::inf;
        const auto log = importLog(QStringLiteral("nan.csv"), kShots, 5.0);
        const double firstTime = log->laserLogTime()->front();
        ImportHelper::instance()->autoSyncLaserLog(log);
        // A NaN carried into the correlation would spoil the delay and leave the log where it was,
        // so a move of 5 shows that these values were replaced for the calculation.
        QVERIFY(std::abs(log->laserLogTime()->front() - firstTime - 5.0) <= 0.5);
        QVERIFY(std::isnan((*store.totalBeam())[3]));
        QVERIFY(std::isinf((*store.totalBeam())[5]));
    }

    // Without instrument data files, laser times or a finite delay nothing changes.
    void nothingToAlign()
    {
        DataManager &store = sessionWithSignal(kShots);
        const auto log = importLog(QStringLiteral("alone.csv"), kShots, 5.0);
        // This is a copy of the values, so it stays as it was if a later sync moves the log in
        // place.
        const arma::vec times = *log->laserLogTime();

        // No instrument data files: a session that keeps the channels but drops the file records.
        QSharedPointer<ImportedLaserLogFile> empty(new ImportedLaserLogFile());
        MessageCapture capture;
        ImportHelper::instance()->autoSyncLaserLog(empty);
        QVERIFY(capture.containsText(QStringLiteral("Laser log not synchronised: ")));

        auto single = QSharedPointer<arma::vec>::create(1, arma::fill::value(ifx::base()));
        QSharedPointer<ImportedLaserLogFile> oneRow(new ImportedLaserLogFile());
        oneRow->setLaserData(ImportedLaserLogFile::lasertime, single);
        // One time against two states cannot be correlated, and the NaN delay that results must
        // change neither the time nor the offset.
        oneRow->setLaserData(ImportedLaserLogFile::laserstate, QSharedPointer<arma::vec>::create(2));
        ImportHelper::instance()->autoSyncLaserLog(oneRow); // unequal lengths: NaN delay
        QCOMPARE((*single)[0], ifx::base());
        QCOMPARE(oneRow->timeOffset(), 0.0);

        // After the reset the store gets a channel but no file record. The log outlives the reset
        // because this slot still holds a shared pointer to it.
        store.reset();
        store.registerTimeSeries(TimeSeriesData::tsInput,
                                 QSharedPointer<TimeSeriesData>::create(
                                     QStringLiteral("Ca43"), TimeSeriesData::tsInput,
                                     QSharedPointer<arma::vec>::create(arma::regspace<arma::vec>(0, 10) + base()),
                                     QSharedPointer<arma::vec>::create(11, arma::fill::ones)),
                                 false);
        ImportHelper::instance()->autoSyncLaserLog(log);
        QVERIFY(capture.containsText(QStringLiteral("files, so now autosyncing...")));
        // A tolerance of 0 demands identical times, so even a shift smaller than the grid step
        // would fail.
        QVERIFY(arma::approx_equal(*log->laserLogTime(), times, "absdiff", 0.0));
    }
};

MIRELO_TEST(TestLaserLogSync)
#include "tst_laserlogsync.moc"
