/*
 * Drives the session's task registry through its public slots and compares what comes out. Table
 * rows hold small step scripts that run against a few plain objects; each row is checked on the
 * debug lines printed, the signals emitted and the records left in the map. Further cases send
 * reports through connected signals without naming the object, check the order of the task list,
 * and call the registry from a second thread to see the work arrive on the test's own thread. All
 * cases share one session, so each starts from an empty map and clears what it registered.
 */
#include "session/sessionmanager.h"
#include "testregistry.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <thread>

namespace {

// Collects the debug output of the registry instead of printing it.
QStringList *s_captured = nullptr;
QtMessageHandler s_previous = nullptr;

// Qt takes a plain function as message handler and passes it no user data, hence the two
// file-level pointers. Warnings and failures go on to the earlier handler.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (s_captured && type == QtDebugMsg)
        s_captured->append(text);
    else if (s_previous)
        s_previous(type, context, text);
}

// Captures for as long as the object lives, also when a failing QVERIFY leaves the block early.
// The statics hold one list and one handler, so instances must not be nested.
class Capture
{
public:
    explicit Capture(QStringList *lines)
    {
        s_captured = lines;
        s_previous = qInstallMessageHandler(capture);
    }
    ~Capture()
    {
        qInstallMessageHandler(s_previous);
        s_captured = nullptr;
    }
};

// Long work with the signals that report to the registry.
class Job : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void progress(double progress);
    void message(QString message);
};

// QDebug prints a nameless QObject as class and address; an object name would be added inside the
// brackets, so the test objects go without one.
const QString kObject = QStringLiteral("QObject\\(0x[0-9a-f]+\\)");

} // namespace

class TestTaskRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so a record left behind by one case
    // fails the next one here.
    void init() { QVERIFY(Session().tasksMap().isEmpty()); }

    // Steps on the objects A, B, C (A titled "Import") and X (never registered); "-" is a null object.
    void edgeCases_data()
    {
        // Steps are split at ';' and then at blanks into a verb, an object letter and, where
        // needed, one value, so a message here is a single word.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("debug");   // expected lines, as patterns
        QTest::addColumn<QString>("signalsSeen"); // R registered, C changed, X cleared
        QTest::addColumn<QString>("registry");    // records by object name

        const QString reg =
            QStringLiteral("Registering taskObject!!!!: void SessionManager::registerTask\\(QObject\\*\\) ") + kObject;
        QTest::newRow("title from the property, empty without it")
            << "reg A; reg B" << QStringList{reg, reg} << "RA CA RB CB"
            << "A#0 'Import' 0 '' | B#1 '' 0 ''";
        // The second registration adds neither R nor C: the last CA comes from the progress
        // report, and the record still holds 20 instead of 0.
        QTest::newRow("second registration keeps the first record")
            << "reg A; progress A 20; reg A"
            << QStringList{reg, QStringLiteral("Already have task\\.\\.\\. ") + kObject} << "RA CA CA"
            << "A#0 'Import' 20 ''";
        // A takes 0 and B takes 1. Clearing A leaves one record, so C takes 1 as well: the order
        // is not a unique number.
        QTest::newRow("order is the count at registration")
            << "reg A; reg B; clear A; reg C" << QStringList{reg, reg, reg} << "RA CA RB CB XA RC CC"
            << "B#1 '' 0 '' | C#1 '' 0 ''";
        QTest::newRow("progress stored as given")
            << "reg A; progress A 150; message A Reading" << QStringList{reg} << "RA CA CA CA"
            << "A#0 'Import' 150 'Reading'";
        QTest::newRow("null register does nothing") << "reg -" << QStringList{} << ""
                                                    << "";
        // Called directly, the slot has no sender to stand in for the missing object, so it warns
        // and A keeps 0.
        QTest::newRow("null progress outside a signal")
            << "reg A; progress - 5"
            << QStringList{reg, QStringLiteral("Warning: updateTaskProgress was called with a null taskObject")}
            << "RA CA"
            << "A#0 'Import' 0 ''";
        QTest::newRow("null message outside a signal")
            << "message - hello"
            << QStringList{QStringLiteral("Warning: updateTaskMessage was called with a null taskObject")} << ""
            << "";
        QTest::newRow("progress of an unregistered object")
            << "progress X 5"
            << QStringList{QStringLiteral(
                   "Tried to update the progress of an object that doesn't have a task\\.\\.\\.")}
            << ""
            << "";
        // The second line prints the sender and not the object passed in; a direct call has none,
        // hence 0x0.
        QTest::newRow("message of an unregistered object")
            << "message X hello"
            << QStringList{QStringLiteral("Tried to update the message of an object that doesn't have a task\\.\\.\\."),
                           QStringLiteral("Here's the message: hello and the sender: QObject\\(0x0\\)")}
            << ""
            << "";
        QTest::newRow("clearing an unregistered object still announces it") << "clear X" << QStringList{} << "XX"
                                                                            << "";
        QTest::newRow("asking for an unregistered task")
            << "task X"
            << QStringList{QStringLiteral(
                   "SessionManager was asked for a task that didn't have the corresponding object in m_tasks\\.")}
            << ""
            << "";
        QTest::newRow("destroying a registered object clears it") << "reg A; delete A" << QStringList{reg} << "RA CA XA"
                                                                  << "";
    }

    void edgeCases()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, debug);
        QFETCH(QString, signalsSeen);
        QFETCH(QString, registry);

        SessionManager &session = Session();
        QMap<QString, QObject *> objects;
        // Keeps the address of a deleted object, so the signal of its destruction can still be
        // turned into a letter.
        QHash<QObject *, QString> names;
        for (const char *name : {"A", "B", "C", "X"}) {
            objects[name] = new QObject;
            names[objects[name]] = name;
        }
        objects["A"]->setProperty("task_title", QStringLiteral("Import"));

        QStringList seen;
        auto record = [&](const QString &tag) { return [&, tag](QObject *o) { seen << tag + names.value(o); }; };
        // Kept so they can be cut at the end: the receiver outlives this function, while the slots
        // write to its locals.
        QList<QMetaObject::Connection> connections{
            connect(&session, &SessionManager::taskRegistered, this, record("R")),
            connect(&session, &SessionManager::taskChanged, this, record("C")),
            connect(&session, &SessionManager::taskCleared, this, record("X"))};

        QStringList lines;
        {
            Capture capture(&lines);
            for (const QString &step : steps.split(';', Qt::SkipEmptyParts)) {
                const QStringList words = step.trimmed().split(' ');
                QObject *obj = objects.value(words.at(1));
                if (words[0] == "reg") {
                    session.registerTask(obj);
                } else if (words[0] == "progress") {
                    session.updateTaskProgress(words.at(2).toDouble(), obj);
                } else if (words[0] == "message") {
                    session.updateTaskMessage(words.at(2), obj);
                } else if (words[0] == "clear") {
                    session.clearTask(obj);
                } else if (words[0] == "task") {
                    QVERIFY(session.task(obj) == nullptr);
                } else if (words[0] == "delete") {
                    // take() drops the entry too, so the clean-up below does not clear or delete
                    // the object a second time.
                    delete objects.take(words.at(1));
                    QCoreApplication::processEvents();
                }
            }
        }

        QCOMPARE(lines.size(), debug.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(QRegularExpression("^" + debug.at(i) + "$").match(lines.at(i)).hasMatch(),
                     qPrintable(lines.at(i)));
        QCOMPARE(seen.join(' '), signalsSeen);

        QStringList records;
        const QMap<QObject *, Task> tasks = session.tasksMap();
        for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
            const Task &t = it.value();
            QCOMPARE(t.object, it.key());
            QVERIFY(t.startTime.isValid());
            records << QStringLiteral("%1#%2 '%3' %4 '%5'")
                           .arg(names.value(t.object))
                           .arg(t.order)
                           .arg(t.title)
                           .arg(t.progress)
                           .arg(t.message);
        }
        // The map is ordered by address, which changes from run to run; sorting the texts gives a
        // fixed order by letter.
        records.sort();
        QCOMPARE(records.join(" | "), registry);

        for (const auto &c : connections)
            disconnect(c);
        for (QObject *o : objects)
            session.clearTask(o);
        qDeleteAll(objects);
    }

    void reportsWithoutTheObjectNameTheSender()
    {
        SessionManager &session = Session();
        Job job;
        session.registerTask(&job);
        // The slot is named with the value alone, so the object falls back to its default and the
        // registry has to take the sender. A wrong signature in this string form shows only at run
        // time, hence the QVERIFY.
        QVERIFY(connect(&job, SIGNAL(progress(double)), &session, SLOT(updateTaskProgress(double))));
        QVERIFY(connect(&job, SIGNAL(message(QString)), &session, SLOT(updateTaskMessage(QString))));
        // Set up after the registration, whose own taskChanged would make the count 3.
        QSignalSpy changed(&session, &SessionManager::taskChanged);
        emit job.progress(42.5);
        emit job.message(QStringLiteral("Reading channels"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).value<QObject *>(), static_cast<QObject *>(&job));

        const Task *task = session.task(&job);
        QVERIFY(task != nullptr);
        QCOMPARE(task->object, static_cast<QObject *>(&job));
        QCOMPARE(task->progress, 42.5);
        QCOMPARE(task->message, QStringLiteral("Reading channels"));
        session.clearTask(&job);
    }

    void listStartsWithTheOldestTask()
    {
        SessionManager &session = Session();
        QObject objects[3];
        // Register in an order unlike the pointers' order.
        for (int i : {1, 2, 0}) {
            session.registerTask(&objects[i]);
            // Moves the clock on, so that the start times of the three records differ.
            QTest::qWait(3);
        }
        QList<QObject *> order;
        for (const Task &t : session.tasksList())
            order << t.object;
        QCOMPARE(order, (QList<QObject *>{&objects[1], &objects[2], &objects[0]}));
        for (QObject &o : objects)
            session.clearTask(&o);
    }

    // Reports from a worker are queued into the session's thread in the order they were made.
    void workerReportsArriveInOrderOnTheGuiThread()
    {
        SessionManager &session = Session();
        Job job;
        QList<QThread *> threads;
        auto c = connect(&session, &SessionManager::taskRegistered, this,
                         [&](QObject *) { threads << QThread::currentThread(); });
        // join() ends the worker while this thread has not processed events, so the four calls are
        // still queued and the map is without the job at the next check.
        std::thread([&] {
            session.registerTask(&job);
            session.updateTaskProgress(30, &job);
            session.updateTaskMessage(QStringLiteral("Baseline"), &job);
            session.updateTaskProgress(60, &job);
        }).join();
        QVERIFY(!session.tasksMap().contains(&job));
        QTRY_VERIFY(session.tasksMap().contains(&job));
        QCoreApplication::processEvents();
        QCOMPARE(threads, QList<QThread *>{QThread::currentThread()});
        const Task task = session.tasksMap().value(&job);
        // The later of the two progress reports wins; 30 here would mean that the order was lost.
        QCOMPARE(task.progress, 60.0);
        QCOMPARE(task.message, QStringLiteral("Baseline"));

        std::thread([&] { session.clearTask(&job); }).join();
        QTRY_VERIFY(!session.tasksMap().contains(&job));
        disconnect(c);
    }
};

MIRELO_TEST(TestTaskRegistry)
#include "tst_taskregistry.moc"
