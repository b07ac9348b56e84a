#include "async/handover.h"
#include "dataprocessor.h"
#include "schemefixture.h"
#include "testregistry.h"
#include "traceelementsnext.h"

#include <QPointer>
#include <QSemaphore>
#include <QtConcurrent>
#include <QtTest>

// Listed first among the sources of this test program, so that it makes the holder.
class TestDataProcessor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUp()
    {
        QSettings().setValue(QStringLiteral("TraceElements/defaultRM"), QStringLiteral("G_NIST610"));
        DataProcessor *holder = DataProcessor::instance();
        QCOMPARE(DataProcessor::instance(), holder);
        QVERIFY(!holder->parent());
        TraceElementsNext *scheme = holder->traceElements();
        QVERIFY(scheme);
        QCOMPARE(holder->traceElements(), scheme);
        QVERIFY(!scheme->parent());
        QCOMPARE(scheme->setting(QStringLiteral("ReferenceMaterial")).toString(), QStringLiteral("G_NIST610"));
    }

    void resetReplacesTheScheme()
    {
        DataProcessor *holder = DataProcessor::instance();
        QPointer<TraceElementsNext> old = holder->traceElements();
        old->setSetting(QStringLiteral("Full-Quant"), false);
        bool oldDuringReset = false;
        bool aliveAtEnd = false;
        QMetaObject::Connection begin = connect(&Session(), &SessionManager::beginSessionReset, this,
                                                [&] { oldDuringReset = holder->traceElements() == old; });
        // Connected before the holder's own end handler? No: the holder connected first, so this
        // sees the new scheme; the old one is still alive until the event loop runs.
        QMetaObject::Connection end =
            connect(&Session(), &SessionManager::endSessionReset, this, [&] { aliveAtEnd = !old.isNull(); });
        Session().newSession();
        disconnect(begin);
        disconnect(end);
        QVERIFY(oldDuringReset);
        QVERIFY(aliveAtEnd);
        TraceElementsNext *fresh = holder->traceElements();
        QVERIFY(fresh != old.data());
        QCOMPARE(fresh->setting(QStringLiteral("Full-Quant")), QVariant(true));
        QVERIFY(!fresh->setting(QStringLiteral("ReferenceMaterial")).isValid());
        QTRY_VERIFY(old.isNull());
    }

    // A scheme that is still running when a reset begins goes only after its run has finished.
    void runningSchemeGoesAfterItsRun()
    {
        te::build();
        DataProcessor *holder = DataProcessor::instance();
        QPointer<TraceElementsNext> running = holder->traceElements();
        running->setSetting(QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam"));
        running->setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("RM_A"));
        running->setSetting(QStringLiteral("Full-Quant"), false);
        QSemaphore started;
        QSemaphore release;
        connect(
            running.data(), &DataReductionScheme::message, running.data(),
            [&](const QString &m) {
                if (m == QLatin1String("Starting...")) {
                    started.release();
                    release.acquire();
                }
            },
            Qt::DirectConnection);
        TraceElementsNext *scheme = running.data();
        // The settings and the session written here reach the worker before its run starts.
        async::handOver(scheme);
        QFuture<void> run = QtConcurrent::run([scheme] {
            async::takeOver(scheme);
            scheme->runDRS();
        });
        started.acquire();
        emit Session().beginSessionReset();
        emit Session().endSessionReset();
        QTest::qWait(100);
        QVERIFY(!running.isNull());
        QVERIFY(holder->traceElements() != running.data());
        release.release();
        QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, 30000));
        QTRY_VERIFY(running.isNull());
        QVERIFY(Session().data()->timeSeriesExists(QStringLiteral("Sr88_ppm"), TimeSeriesData::tsOutput));
    }
};

MIRELO_TEST(TestDataProcessor)
#include "tst_dataprocessor.moc"
