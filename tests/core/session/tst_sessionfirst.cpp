/*
 * Checks the first use of the shared session object and the state it starts with. Qt Test runs the
 * slots in the order they are declared, and that order matters: the race for the first call has to
 * come before anything else touches Session(), and the checks for an empty session before a task
 * is registered. The last test takes its task out again.
 */
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "session/sessionmanager.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

// Nothing in this executable calls Session() before the first test below.
class TestSessionFirst : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoWorkersCallSessionFirstAtOnce()
    {
        // Serves as a starting gate: each worker counts it down and spins until it reaches zero,
        // so both call Session() at nearly the same moment.
        std::atomic<int> waiting{2};
        SessionManager *seen[2] = {nullptr, nullptr};
        auto worker = [&](int i) {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            // Each worker writes only its own element, and the main thread reads them after
            // wait(), so no lock is needed.
            seen[i] = &Session();
        };
        // Workers are QThreads, as the program's pools are.
        std::unique_ptr<QThread> a(QThread::create(worker, 0));
        std::unique_ptr<QThread> b(QThread::create(worker, 1));
        a->start();
        b->start();
        // The main thread is blocked here and handles no events, so the first call must complete
        // without its help. The time limit turns a hang into a failure.
        QVERIFY(a->wait(10000));
        QVERIFY(b->wait(10000));

        QVERIFY(seen[0] != nullptr);
        QCOMPARE(seen[0], seen[1]);
        QCOMPARE(seen[0], &Session());

        QThread *mainThread = QCoreApplication::instance()->thread();
        // A worker may have created these objects, but queued calls run in the thread an object
        // lives in, and the workers have already ended.
        QCOMPARE(Session().thread(), mainThread);
        QCOMPARE(Session().data()->thread(), mainThread);
        QCOMPARE(Session().RMs()->thread(), mainThread);
        QCOMPARE(Session().results()->thread(), mainThread);
        QCOMPARE(Session().splines()->thread(), mainThread);
    }

    void freshSessionIsEmpty()
    {
        SessionManager &session = Session();
        QCOMPARE(session.sessionFileName(), QStringLiteral(""));
        // QCOMPARE treats a null and an empty string as equal, so this needs its own check.
        QVERIFY(!session.sessionFileName().isNull());
        QVERIFY(!session.sessionModified());
        QVERIFY(!session.isCalibrationModified());
        QVERIFY(!session.ioInProgress());
        QVERIFY(session.drsSettingsMap().isEmpty());
        QVERIFY(session.qaqcModules().isEmpty());
        QVERIFY(session.tasksMap().isEmpty());
        QVERIFY(session.notes().isEmpty());
        QVERIFY(session.timeSeriesState().isEmpty());
        QVERIFY(session.qaqcState().isEmpty());
        QVERIFY(!session.uuid().isNull());
        QVERIFY(session.currentDRS() == nullptr);
        // Even an unused session has one work to cite, the reference with key 0.
        QCOMPARE(session.thingsToCite(), QSet<QString>{SessionManager::references.value(SessionManager::Reference(0))});

        // The managers the session owns and their parents.
        QCOMPARE(session.data()->parent(), static_cast<QObject *>(&session));
        QVERIFY(session.RMs() != nullptr);
        QCOMPARE(session.RMs()->parent(), static_cast<QObject *>(&session));
        QCOMPARE(session.results()->parent(), static_cast<QObject *>(nullptr));
        QCOMPARE(session.splines()->parent(), static_cast<QObject *>(nullptr));
    }

    void referencesAreTenSingleLineCitations()
    {
        const auto &references = SessionManager::references;
        QCOMPARE(references.size(), 10);
        for (int key = 0; key < 10; ++key) {
            QVERIFY2(references.contains(SessionManager::Reference(key)), qPrintable(QString::number(key)));
            const QString text = references.value(SessionManager::Reference(key));
            // The limits are in UTF-8 bytes, not characters: the en dash in a page range counts as
            // three.
            const int bytes = text.toUtf8().size();
            QVERIFY2(bytes >= 168 && bytes <= 299, qPrintable(QStringLiteral("%1: %2 bytes").arg(key).arg(bytes)));
            QVERIFY2(!text.contains(QLatin1Char('\n')), qPrintable(text));
            // Authors, the year in parentheses, then title and journal.
            QVERIFY2(QRegularExpression(QStringLiteral("^[^()]+, [A-Z][^()]* \\((19|20)\\d\\d\\) .+\\d+–\\d+\\.$"))
                         .match(text)
                         .hasMatch(),
                     qPrintable(text));
        }
        // A set drops duplicates, so ten entries mean ten different texts.
        QCOMPARE(QSet<QString>(references.cbegin(), references.cend()).size(), 10);
    }

    // The session lives in the main thread, so a worker's queued report is handled there.
    void workerRegistrationRunsInTheMainThread()
    {
        QObject job;
        QThread *handledIn = nullptr;
        QMetaObject::Connection c = connect(&Session(), &SessionManager::taskRegistered, this,
                                            [&](QObject *) { handledIn = QThread::currentThread(); });
        std::thread([&] { Session().registerTask(&job); }).join();
        // join() only ends the worker. The registration is applied once the event loop runs, which
        // this macro does while it waits.
        QTRY_VERIFY(Session().tasksMap().contains(&job));
        QCOMPARE(handledIn, QCoreApplication::instance()->thread());
        // The handler writes to a local variable, so it must not outlive this function.
        disconnect(c);
        // The job is a local object, so its pointer must leave the task map before the function
        // returns.
        Session().clearTask(&job);
    }
};

MIRELO_TEST(TestSessionFirst)
#include "tst_sessionfirst.moc"
