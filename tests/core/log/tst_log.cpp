/*
 * Checks what a Log promises for each entry: a place in the in-memory list, a line in the log
 * file, an echo on std::cout if the console filter lets its type through, and a series of signals.
 * Most tests create a local Log, which starts the file afresh, and compare the list, the file
 * lines and the captured console text with strings built from the same time. The file's path comes
 * from static calls, so the Log objects here share one file, and init() resets it before each
 * test. The later tests cover file rotation, a folder that has gone, receivers that log from
 * inside a signal, and several threads logging at once.
 */
#include "log/log.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

// Redirects std::cout into a string for the life of the object.
class CoutCapture
{
public:
    CoutCapture() : m_old(std::cout.rdbuf(m_buffer.rdbuf())) {}
    // Gives std::cout its own buffer back before m_buffer is destroyed, so later output cannot
    // reach a dead buffer.
    ~CoutCapture() { std::cout.rdbuf(m_old); }
    QString text() const { return QString::fromStdString(m_buffer.str()); }

private:
    // Must stay declared before m_old, whose initializer hands this buffer to std::cout and so
    // needs it already constructed.
    std::stringstream m_buffer;
    std::streambuf *m_old;
};

// The default home of the log file; fileInAFolderOfItsOwn() checks that the log falls back to it.
QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Gives an empty list both for an empty file and for one that cannot be opened, so tests that care
// about the difference check QFile::exists() themselves.
QStringList logFileLines()
{
    QFile file(Log::logFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Skipping empty parts drops the piece after the final newline, so the list size equals the
    // number of entries as long as no message holds a line break.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Time text as the file, the console and the JSON carry it, down to milliseconds. Tests pass the
// entry an explicit time so that they can build the same text here.
QString stamp(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// Logs one entry and reads the count from inside a directly connected signal.
class Reentrant : public QObject
{
public:
    explicit Reentrant(Log &log) : m_log(log) {}
    void onSignal()
    {
        // Logging below emits the same signal again and re-enters this method; the flag ends that
        // after one nested entry.
        if (m_done)
            return;
        // Has to be set before the nested call, or the recursion would not stop.
        m_done = true;
        m_log.information(QStringLiteral("from receiver"));
        // Read while the outer call is still emitting, so a lock held by that call would show up
        // here as a hang.
        m_countSeen = m_log.messageCount();
    }
    unsigned long m_countSeen = 0;

private:
    // Held by reference, so the log has to outlive the receiver; the test declares the log first.
    Log &m_log;
    bool m_done = false;
};

} // namespace

class TestLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // unopenableLogFile() removes this folder and the log does not create it, so it is made
        // again before each test and each data row.
        QVERIFY(QDir().mkpath(dataFolder()));
        // The result is ignored because the file may well not exist yet.
        QFile::remove(Log::logFilePath());
    }

    void freshLogTruncatesFile()
    {
        {
            // The inner scope closes the file, so the old line is on disk before the log is
            // constructed.
            QFile old(Log::logFilePath());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("line of an earlier run\n");
        }
        // No entry is logged here: construction alone has to leave an existing, empty file.
        Log log;
        QCOMPARE(log.messageCount(), 0ul);
        QVERIFY(QFile::exists(Log::logFilePath()));
        QCOMPARE(QFileInfo(Log::logFilePath()).size(), 0);
    }

    void informationAndDebugLines()
    {
        Log log;
        CoutCapture console;
        const QDateTime t1 = QDateTime::currentDateTime();
        log.information(QStringLiteral("m"), t1);
        // Compared as a plain number because the type is also stored as a number in the JSON that
        // write() produces.
        QCOMPARE(int(log.entryAt(0)->type()), 1);
        // With no origin the second pair of brackets stays, but empty.
        QCOMPARE(logFileLines(), QStringList{"[" + stamp(t1) + "][] m"});
        QVERIFY(console.text().isEmpty());

        const QDateTime t2 = t1.addMSecs(5);
        // The message comes first and the origin second in the call, while the printed line shows
        // the origin first.
        log.debugWithOrigin(QStringLiteral("Y"), QStringLiteral("X"), t2);
        // The console line has the type tag between time and origin; the file line below has no
        // tag.
        QCOMPARE(console.text(), "[" + stamp(t2) + "][debug][X] Y\n");
        // value(1) gives an empty string if the second line is missing, so the comparison fails
        // instead of reading out of range.
        QCOMPARE(logFileLines().value(1), "[" + stamp(t2) + "][X] Y");

        // Texts beyond Latin-1 reach the file as UTF-8 bytes.
        const QString name = QString::fromUtf8("¹⁷⁶Yb/µg·g⁻¹ – 測定");
        log.warningWithOrigin(name, name, t2);
        // Read as raw bytes, since decoding the text first would hide a wrong encoding.
        QFile file(Log::logFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith("][" + name.toUtf8() + "] " + name.toUtf8() + "\n"));
    }

    void consoleFilter_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("tag"); // null: nothing echoed

        // 2 | 4 = 6, so debug and warning pass and the other single types do not.
        const int dw = LogEntry::leDebug | LogEntry::leWarning;
        QTest::newRow("debug|warning: debug") << dw << 2 << "[debug]";
        QTest::newRow("debug|warning: warning") << dw << 4 << "[warning]";
        QTest::newRow("debug|warning: information") << dw << 1 << QString();
        QTest::newRow("debug|warning: error") << dw << 8 << QString();
        // An entry is echoed when the filter holds all bits of its type. Type 0 has no bits and
        // passes only under filter 0. The empty but non-null tag means that a line is echoed
        // without a type name.
        QTest::newRow("type 0 under filter 0") << 0 << 0 << "";
        QTest::newRow("type 0 under debug") << 2 << 0 << QString();
        QTest::newRow("filter 0: information") << 0 << 1 << QString();
        QTest::newRow("filter 0: debug") << 0 << 2 << QString();
        // 6 & 6 = 6, so both bits are there and the line is echoed, without a tag because 6 is no
        // single type. Under filter 2 in the next row, 2 & 6 = 2 and nothing is echoed.
        QTest::newRow("type 6 with both bits") << dw << 6 << "";
        QTest::newRow("type 6 with debug only") << 2 << 6 << QString();
        // From here on filter and type are equal, so the entry passes and the row fixes the tag
        // text of that type.
        QTest::newRow("critical error") << 16 << 16 << "[critical error]";
        QTest::newRow("other") << 32 << 32 << "[other]";
        QTest::newRow("default") << 64 << 64 << "[default]";
        QTest::newRow("error") << 8 << 8 << "[error]";
        QTest::newRow("info") << 1 << 1 << "[info]";
    }

    void consoleFilter()
    {
        QFETCH(int, filter);
        QFETCH(int, type);
        QFETCH(QString, tag);
        Log log;
        log.setConsoleLogging(LogEntry::LogEntryTypes(filter));
        CoutCapture console;
        const QDateTime t = QDateTime::currentDateTime();
        log.newEntryWithOrigin(QStringLiteral("msg"), QStringLiteral("o"), LogEntry::LogEntryType(type), t);
        // isNull() and not isEmpty(): an empty tag still expects a line on the console.
        if (tag.isNull())
            QVERIFY(console.text().isEmpty());
        else
            QCOMPARE(console.text(), "[" + stamp(t) + "]" + tag + "[o] msg\n");
        // Every entry reaches the file, whatever the filter.
        QCOMPARE(logFileLines(), QStringList{"[" + stamp(t) + "][o] msg"});
    }

    void rowsAndClear()
    {
        Log log;
        // The spies are attached after construction, so they count only what the calls below emit.
        QSignalSpy begin(&log, &Log::beginAddEntry);
        QSignalSpy created(&log, &Log::newLogCreated);
        log.information(QStringLiteral("a"));
        log.information(QStringLiteral("b"));
        log.clear();
        QCOMPARE(log.messageCount(), 0ul);
        QCOMPARE(created.count(), 1);
        // clear() empties the list in memory and leaves the lines already written to the file.
        QCOMPARE(logFileLines().size(), 2);
        log.information(QStringLiteral("c"));
        QCOMPARE(begin.count(), 3);
        QCOMPARE(begin.at(0).at(0).toInt(), 0);
        QCOMPARE(begin.at(1).at(0).toInt(), 1);
        // Row numbers follow the list, not the file, so they start again at 0 after clear().
        QCOMPARE(begin.at(2).at(0).toInt(), 0);
    }

    void signalOrder()
    {
        Log log;
        QStringList order;
        // Sender and receiver live in the same thread, so the slots run during the call and the
        // order list is complete when warning() returns.
        connect(&log, &Log::beginAddEntry, this, [&](int) { order << "begin"; });
        connect(&log, &Log::endAddEntry, this, [&] { order << "end"; });
        connect(&log, &Log::newEntryAdded, this, [&](const LogEntry &e) { order << "added " + e.message(); });
        log.warning(QStringLiteral("w"));
        QCOMPARE(order, (QStringList{"begin", "end", "added w"}));
    }

    void writeAndRead()
    {
        Log source;
        const QDateTime t = QDateTime::currentDateTime();
        source.informationWithOrigin(QStringLiteral("one"), QStringLiteral("A"), t);
        auto withSource = source.entryAt(0);
        // entryAt() gives access to the stored entry itself: the origin "A" is replaced by
        // "x.cpp:3 X::y", and write() below sees the change.
        withSource->setSource("x.cpp", 3, QStringLiteral("X::y"));
        source.error(QStringLiteral("two"), t.addMSecs(1));
        QJsonObject json;
        // Puts another value under the key first, to show that write() replaces it.
        json.insert(QStringLiteral("Log Entries"), QStringLiteral("replaced"));
        source.write(json);
        const QJsonArray array = json.value(QStringLiteral("Log Entries")).toArray();
        QCOMPARE(array.size(), 2);
        const QJsonObject first = array.at(0).toObject();
        // File name and line number get no keys of their own; they survive only as text inside the
        // origin.
        QCOMPARE(first.keys(), (QStringList{"Message", "Origin", "Time", "Type"}));
        QCOMPARE(first.value("Type").toInt(), 1);
        QCOMPARE(first.value("Time").toString(), stamp(t));

        const int linesBefore = logFileLines().size();
        // Constructing a second log empties the shared file, although source still exists.
        Log target;
        QSignalSpy created(&target, &Log::newLogCreated);
        QSignalSpy added(&target, &Log::newEntryAdded);
        target.read(array);
        // Reading announces itself once as a new log and not entry by entry, so a receiver has to
        // take up the entries on newLogCreated.
        QCOMPARE(created.count(), 1);
        QCOMPARE(added.count(), 0);
        QCOMPARE(target.messageCount(), 2ul);
        // A new Log truncated the file; reading writes no line.
        QVERIFY(logFileLines().size() <= linesBefore);
        QCOMPARE(logFileLines().size(), 0);
        const auto e0 = target.entryAt(0);
        const auto e1 = target.entryAt(1);
        QCOMPARE(e0->message(), QStringLiteral("one"));
        QCOMPARE(e0->origin(), QStringLiteral("x.cpp:3 X::y"));
        QCOMPARE(e0->type(), LogEntry::leInformation);
        // The stored text ends at milliseconds, so the times are compared at that precision.
        QCOMPARE(e0->time().toMSecsSinceEpoch(), t.toMSecsSinceEpoch());
        QCOMPARE(e0->file(), QString());
        QCOMPARE(e0->lineno(), 0);
        QCOMPARE(e1->message(), QStringLiteral("two"));
        QCOMPARE(e1->type(), LogEntry::leError);

        // A second read appends after what is there.
        target.read(array);
        // 2 entries + 2 read again = 4, and index 2 is the first of the second batch.
        QCOMPARE(target.messageCount(), 4ul);
        QCOMPARE(target.entryAt(2)->message(), QStringLiteral("one"));
    }

    void readMalformedElement()
    {
        Log log;
        // 42 is no object and counts as one without keys. It still becomes an entry, so the
        // entries keep the positions of the array elements.
        log.read(QJsonArray{42, QJsonObject{{"Message", "ok"}, {"Time", "not a time"}}});
        QCOMPARE(log.messageCount(), 2ul);
        const auto bad = log.entryAt(0);
        QVERIFY(bad->message().isEmpty());
        QVERIFY(bad->origin().isEmpty());
        // A missing type reads as 0, not as the 32 of a default-constructed LogEntry.
        QCOMPARE(int(bad->type()), 0);
        QVERIFY(bad->time().isNull());
        QVERIFY(log.entryAt(1)->time().isNull());
    }

    void entryAtOutOfRange()
    {
        Log log;
        log.information(QStringLiteral("a"));
        bool thrown = false;
        try {
            // The count is one past the last valid index, the smallest index that has to throw.
            log.entryAt(log.messageCount());
        } catch (const std::out_of_range &e) {
            thrown = true;
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("invalid vector subscript"));
        }
        QVERIFY(thrown);
        log.information(QStringLiteral("b")); // the lock was released
        QCOMPARE(log.messageCount(), 2ul);
    }

    void saveLogToFile()
    {
        Log log;
        log.information(QStringLiteral("saved"));
        QTemporaryDir dir;
        bool thrown = false;
        try {
            // The folder "missing" does not exist and is not created, so opening the file fails
            // and the call throws.
            log.saveLogToFile(dir.path() + QStringLiteral("/missing/log.json"));
        } catch (const std::runtime_error &e) {
            thrown = true;
            QCOMPARE(QString::fromLatin1(e.what()),
                     QStringLiteral("[Log::write] couldn't open the specified file for writing."));
        }
        QVERIFY(thrown);

        const QString path = dir.path() + QStringLiteral("/log.json");
        // The same log saves normally after the failed attempt.
        log.saveLogToFile(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("\n    \"Log Entries\"")); // indented
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(object.keys(), QStringList{"Log Entries"});
        QCOMPARE(object.value("Log Entries").toArray().size(), 1);
    }

    // A program's folder takes the file from the data folder, and giving it up gives it back.
    void fileInAFolderOfItsOwn()
    {
        QTemporaryDir own;
        // Static, and set before the log is constructed, because construction is what starts the
        // file.
        Log::setFileFolder(own.path());
        QCOMPARE(Log::logFilePath(), own.filePath(QStringLiteral("mirelo_log.txt")));
        {
            Log log;
            CoutCapture console;
            log.warning(QStringLiteral("its own"));
        }
        // An empty path stands for the default data folder. It has to be restored here, since the
        // setting would carry over to later tests.
        Log::setFileFolder(QString());
        QFile file(own.filePath(QStringLiteral("mirelo_log.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith("] its own\n"));
        QCOMPARE(Log::logFilePath(), dataFolder() + QStringLiteral("/mirelo_log.txt"));
    }

    // Each new log keeps the earlier runs' files: the last as ".1", then ".2" and ".3"; the oldest
    // beyond goes, and an empty file is not kept (it would push a kept one out).
    void earlierRunsAreKept()
    {
        QTemporaryDir own;
        Log::setFileFolder(own.path());
        // Each call is the whole life of one log, that is one run of a program; an empty line
        // makes a run that logs nothing.
        const auto run = [](const QString &line) {
            Log log;
            CoutCapture console;
            if (!line.isEmpty())
                log.warning(line);
        };
        for (const char *line : {"run 1", "run 2", "run 3", "run 4", "run 5"})
            run(QLatin1String(line));
        // After run 5 the kept files hold runs 4, 3 and 2. This start moves run 5 to ".1", 4 to
        // ".2" and 3 to ".3", and run 2 goes. The next start finds an empty current file and moves
        // nothing.
        run(QString());
        run(QString());
        Log::setFileFolder(QString());
        // The text ends with a newline, so the last piece of the split is empty and the last line
        // is the one before it. An empty file splits into a single piece.
        const auto lastLine = [&own](const char *name) {
            QFile file(own.filePath(QLatin1String(name)));
            if (!file.open(QIODevice::ReadOnly))
                return QByteArray("<none>");
            const QList<QByteArray> lines = file.readAll().split('\n');
            return lines.size() < 2 ? QByteArray("<empty>") : lines.at(lines.size() - 2);
        };
        QCOMPARE(lastLine("mirelo_log.txt"), QByteArray("<empty>"));
        QVERIFY(lastLine("mirelo_log.txt.1").endsWith("] run 5"));
        QVERIFY(lastLine("mirelo_log.txt.2").endsWith("] run 4"));
        QVERIFY(lastLine("mirelo_log.txt.3").endsWith("] run 3"));
        // The full listing also proves that no ".4" is left behind.
        QCOMPARE(QDir(own.path()).entryList(QDir::Files),
                 (QStringList{"mirelo_log.txt", "mirelo_log.txt.1", "mirelo_log.txt.2", "mirelo_log.txt.3"}));
    }

    void unopenableLogFile()
    {
        Log log;
        // Removed only after construction, so it is the writing of the next entry that meets the
        // missing folder.
        QVERIFY(QDir(dataFolder()).removeRecursively());
        QSignalSpy added(&log, &Log::newEntryAdded);
        CoutCapture console;
        log.debug(QStringLiteral("kept"));
        // The failed write costs only the file line: the list, the signal and the console still
        // get the entry.
        QCOMPARE(log.messageCount(), 1ul);
        QCOMPARE(added.count(), 1);
        QVERIFY(console.text().endsWith(QStringLiteral("[debug][] kept\n")));
        QVERIFY(!QFile::exists(Log::logFilePath()));
        QVERIFY(!QDir(dataFolder()).exists()); // never created by the log
    }

    void receiversMayCallBack_data()
    {
        QTest::addColumn<bool>("onBegin");
        QTest::newRow("beginAddEntry") << true;
        QTest::newRow("newEntryAdded") << false;
    }

    void receiversMayCallBack()
    {
        QFETCH(bool, onBegin);
        Log log;
        Reentrant receiver(log);
        if (onBegin)
            connect(
                &log, &Log::beginAddEntry, &receiver, [&](int) { receiver.onSignal(); }, Qt::DirectConnection);
        else
            connect(
                &log, &Log::newEntryAdded, &receiver, [&](const LogEntry &) { receiver.onSignal(); },
                Qt::DirectConnection);
        // Connected after the receiver, so with beginAddEntry the nested row 1 is recorded before
        // the outer row 0. The check at the end therefore adds the rows up instead of expecting an
        // order.
        QSignalSpy begin(&log, &Log::beginAddEntry);
        log.information(QStringLiteral("first"));
        QCOMPARE(log.messageCount(), 2ul);
        // 2 in both cases: the outer entry already counts when beginAddEntry goes out, and the
        // nested one is added to it.
        QCOMPARE(receiver.m_countSeen, 2ul);
        QCOMPARE(log.entryAt(0)->message(), QStringLiteral("first"));
        QCOMPARE(log.entryAt(1)->message(), QStringLiteral("from receiver"));
        QCOMPARE(begin.count(), 2);
        QCOMPARE(begin.at(0).at(0).toInt() + begin.at(1).at(0).toInt(), 1); // rows 0 and 1, each once
    }

    void manyThreads()
    {
        Log log;
        // An empty filter keeps thousands of lines off the console.
        log.setConsoleLogging(LogEntry::LogEntryTypes());
        std::set<int> rows;
        // The slot below runs in the worker threads, so the set and the flag need a lock.
        std::mutex rowsLock;
        bool duplicateRow = false;
        // The direct connection makes the slot run in the logging thread. Queued to this thread,
        // the calls would still be waiting when the rows are checked, because the thread blocks in
        // wait().
        connect(
            &log, &Log::beginAddEntry, this,
            [&](int row) {
                std::lock_guard<std::mutex> guard(rowsLock);
                duplicateRow = duplicateRow || !rows.insert(row).second;
            },
            Qt::DirectConnection);

        // A receiver living in another thread gets each entry queued, as a copy.
        QThread receiverThread;
        QObject receiver;
        // Moving the receiver is what makes the default connection below queue its calls into the
        // other thread.
        receiver.moveToThread(&receiverThread);
        // Atomic because the receiver thread writes it while this thread polls it.
        std::atomic<int> queued{0};
        std::atomic<bool> copied{true};
        connect(&log, &Log::newEntryAdded, &receiver, [&](const LogEntry &e) {
            queued++;
            if (QThread::currentThread() != &receiverThread || e.message().isEmpty())
                copied = false;
        });
        receiverThread.start();

        const int threads = 8;
        const int perThread = 500;
        std::vector<std::unique_ptr<QThread>> workers;
        for (int t = 0; t < threads; ++t) {
            // t is captured by value, since the loop changes it while the workers run.
            workers.emplace_back(QThread::create([&log, t] {
                for (int i = 0; i < perThread; ++i)
                    log.information(QStringLiteral("thread %1 message %2").arg(t).arg(i));
            }));
            workers.back()->start();
        }
        for (auto &w : workers)
            QVERIFY(w->wait(60000));

        QCOMPARE(log.messageCount(), static_cast<unsigned long>(threads * perThread));
        QVERIFY(!duplicateRow);
        QCOMPARE(int(rows.size()), threads * perThread);
        QCOMPARE(*rows.begin(), 0);
        // 4000 different rows, the lowest 0 and the highest 3999, leave no gap.
        QCOMPARE(*rows.rbegin(), threads * perThread - 1);

        const QStringList lines = logFileLines();
        QCOMPARE(lines.size(), threads * perThread);
        const auto entries = log.entries();
        // Line i has to match entry i, so the order in the file must be the order in the list even
        // when threads compete.
        for (int i = 0; i < lines.size(); ++i) {
            const QString expected = "[" + stamp(entries[i]->time()) + "][] " + entries[i]->message();
            if (lines.at(i) != expected)
                QFAIL(qPrintable(QStringLiteral("line %1: %2").arg(i).arg(lines.at(i))));
        }

        // The workers are done, but their queued calls may not be, so the count is polled for up
        // to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(queued.load(), threads * perThread, 30000);
        QVERIFY(copied.load());
        // The thread has to end before its QThread object is destroyed at the end of the test.
        receiverThread.quit();
        QVERIFY(receiverThread.wait(10000));
    }

    void miLogIsOneObject()
    {
        QCOMPARE(&MiLog(), &MiLog());
        // Without a parent, no other QObject deletes the shared log.
        QVERIFY(MiLog().parent() == nullptr);
    }
};

MIRELO_TEST(TestLog)
#include "tst_log.moc"
