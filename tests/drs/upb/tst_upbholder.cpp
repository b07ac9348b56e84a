/*
 * Checks how the shared DataProcessor owns its schemes: repeated calls give the same U-Pb scheme,
 * and a session reset puts a fresh one in its place. Old schemes are watched through a QPointer,
 * which turns null once the object is deleted. The last test runs a scheme on a worker thread and
 * stops it midway with two semaphores, so that the reset falls inside the run. Only then is the
 * run let go, and the deletion is awaited in the event loop.
 */
#include "dataprocessor.h"
#include "testregistry.h"
#include "traceelementsnext.h"
#include "upbfixture.h"

#include <QPointer>
#include <QSemaphore>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>

// Listed first among the sources of this test program, so that it makes the holder.
class TestUPbHolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void holderMakesBothSchemes()
    {
        DataProcessor *holder = DataProcessor::instance();
        QCOMPARE(DataProcessor::instance(), holder);
        UPbGeochronology *upb = holder->uPbGeochronology();
        QVERIFY(upb);
        // A QObject with a parent cannot be moved to another thread and would be deleted along
        // with that parent.
        QVERIFY(!upb->parent());
        QVERIFY(holder->traceElements());
        QCOMPARE(holder->uPbGeochronology(), upb);
    }

    void resetReplacesTheUPbScheme()
    {
        DataProcessor *holder = DataProcessor::instance();
        QPointer<UPbGeochronology> old = holder->uPbGeochronology();
        old->setSetting(QStringLiteral("MaskCutoff"), 5);
        bool oldDuringReset = false;
        // The slot runs inside newSession(), while the reset is beginning. It captures locals by
        // reference, so it is disconnected as soon as the reset returns.
        const QMetaObject::Connection begin = connect(&Session(), &SessionManager::beginSessionReset, this,
                                                      [&] { oldDuringReset = holder->uPbGeochronology() == old; });
        Session().newSession();
        disconnect(begin);
        QVERIFY(oldDuringReset);
        UPbGeochronology *fresh = holder->uPbGeochronology();
        QVERIFY(fresh != old.data());
        QCOMPARE(fresh->setting(QStringLiteral("MaskCutoff")), QVariant(1000));
        // The deletion may come after newSession() has returned, so the check repeats while events
        // are processed.
        QTRY_VERIFY(old.isNull());
    }

    // A reset while a PT run waits at "Doing drift correction...": the holder hands out the new scheme at
    // once, the old one lives until its run has ended and is deleted afterwards.
    void resetDuringARunKeepsTheOldScheme()
    {
        QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
        const upbt::Generated g = upbt::generate();
        upbt::buildSession(g);
        DataProcessor *holder = DataProcessor::instance();
        QPointer<UPbGeochronology> running = holder->uPbGeochronology();
        upbt::configure(*running);
        running->setPTAction(true);
        QSemaphore reached;
        QSemaphore release;
        // The direct connection runs the lambda on the thread that emits the message, so acquire()
        // halts the run and leaves the test thread free to reset.
        connect(
            running.data(), &DataReductionScheme::message, running.data(),
            [&](const QString &m) {
                if (m == QLatin1String("Doing drift correction...")) {
                    reached.release();
                    release.acquire();
                }
            },
            Qt::DirectConnection);
        std::atomic<bool> stage2{false};
        connect(
            running.data(), &UPbGeochronology::stage2Complete, running.data(), [&] { stage2 = true; },
            Qt::DirectConnection);
        UPbGeochronology *scheme = running.data();
        QFuture<void> run = QtConcurrent::run([scheme] {
            DataProcessor::RunHold hold(scheme);
            scheme->runDRSAsync();
        });
        QVERIFY(reached.tryAcquire(1, 60000));
        // The two reset signals are emitted by hand, without newSession(), while the run is held.
        emit Session().beginSessionReset();
        emit Session().endSessionReset();
        // Events are processed for 100 ms, so that a deletion queued too early would show in the
        // next check.
        QTest::qWait(100);
        QVERIFY(!running.isNull());
        QVERIFY(holder->uPbGeochronology() != running.data());
        release.release();
        QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, 60000));
        QVERIFY(stage2);
        QTRY_VERIFY(running.isNull());
        QVERIFY(upbt::exists(QStringLiteral("Final Pb206/U238")));
    }
};

MIRELO_TEST(TestUPbHolder)
#include "tst_upbholder.moc"
