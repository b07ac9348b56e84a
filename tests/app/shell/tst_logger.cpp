/*
 * Exercises the process-wide logger in two ways. What depends on a fresh start, such as replacing
 * an old log file or failing to open one, runs in child processes with a temporary working folder.
 * The rest runs in this process, where LoggerCapture collects the lines that reach Logger(). The
 * remaining tests cover how core log entries map to spdlog levels and on which thread they are
 * logged.
 */
#include "appkit.h"
#include "testpaths.h"
#include "testregistry.h"

#include "base/logger.h"
#include "log/log.h"
#include "log/logentry.h"

#include <QRegularExpression>
#include <QtConcurrent>
#include <QtTest>

using appkit::LoggerCapture;

// The program logger: its file, its levels and the forwarding of core log entries.
class TestLogger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The log file is named relative to the working folder, so the folder has to change before the
    // first Logger() call in this class.
    void initTestCase() { appkit::enterTemporaryWorkingFolder(); }

    void secondCallKeepsTheFile()
    {
        spdlog::logger *logger = Logger();
        logger->info("first line of this process");
        // The file is read back below while the logger is still open, so buffered lines have to be
        // written out first.
        logger->flush();
        QCOMPARE(Logger(), logger);
        Logger()->info("second line of this process");
        Logger()->flush();
        const QStringList lines = appkit::readLines(QStringLiteral("mirelo-plenar.log"));
        // Only the first and last lines are fixed. If the second Logger() call had started the
        // file afresh, the first line would be gone.
        QVERIFY(lines.size() >= 2);
        QVERIFY(lines.at(0).endsWith(QLatin1String("[mirelo-plenar] [info] first line of this process")));
        QVERIFY(lines.last().endsWith(QLatin1String("second line of this process")));
    }

    // Two runs in one folder: the second run's file holds only its own lines; debug lines wait
    // for the trace level; every line ends in a line feed alone.
    void secondRunKeepsOnlyItsOwnLines()
    {
        QTemporaryDir work;
        // Both children use the same folder, one after the other, so B starts with the file that A
        // left.
        for (const char *marker : {"A", "B"}) {
            appkit::Child child(work.path());
            QVERIFY(child.run(testPath(MIRELO_SHELL_CHILD), {QStringLiteral("log"), QLatin1String(marker)}));
            QCOMPARE(child.process().exitCode(), 0);
        }
        QFile file(work.filePath(QStringLiteral("mirelo-plenar.log")));
        // Opened without QIODevice::Text, which could hide carriage returns from the check below.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.contains('\r'));
        const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A line left over from run A, or a debug line let through too early, would raise this
        // count.
        QCOMPARE(lines.size(), 2);
        const QRegularExpression first(QStringLiteral(
            "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] \\[mirelo-plenar\\] \\[info\\] run B$"));
        QVERIFY2(first.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        QVERIFY(lines.at(1).endsWith(QLatin1String("] [mirelo-plenar] [debug] debug after trace")));
    }

    // A log file that cannot be opened (here a folder of that name) costs only the file sink.
    void unopenableFileCostsOnlyThatSink()
    {
        QTemporaryDir work;
        // A folder in the file's place makes the open fail even for root, whom permission bits
        // would not stop.
        QVERIFY(QDir(work.path()).mkdir(QStringLiteral("mirelo-plenar.log")));
        appkit::Child child(work.path());
        QVERIFY(child.run(testPath(MIRELO_SHELL_CHILD), {QStringLiteral("log"), QStringLiteral("C")}));
        // The exit code means something only after a normal exit, so the status is checked first.
        QCOMPARE(child.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process().exitCode(), 0);
        const QString out = QString::fromUtf8(child.process().readAllStandardOutput());
        QCOMPARE(out.count(QLatin1String("[warning]")), 1);
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("No log file mirelo-plenar\\.log: .*Is a directory"))),
                 qPrintable(out));
        // Standard output still gets both the ordinary line and the debug line, so the other sink
        // and the level change keep working.
        QVERIFY(out.contains(QLatin1String("run C")));
        QVERIFY(out.contains(QLatin1String("debug after trace")));
        QVERIFY(QFileInfo(work.filePath(QStringLiteral("mirelo-plenar.log"))).isDir());
    }

    void forwardLogEntry_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        // Marks rows that must log nothing. spdlog's levels start at 0, so -1 cannot be one of
        // them.
        const int none = -1;
        QTest::newRow("information") << 1 << int(spdlog::level::info) << "an information";
        QTest::newRow("debug") << 2 << int(spdlog::level::debug) << "a debug line";
        QTest::newRow("warning") << 4 << int(spdlog::level::warn) << "a warning";
        QTest::newRow("error") << 8 << int(spdlog::level::err) << "an error";
        QTest::newRow("critical error") << 16 << int(spdlog::level::critical) << "a critical error";
        QTest::newRow("other") << 32 << int(spdlog::level::info) << "something else";
        QTest::newRow("default") << 64 << none << "only in the core log";
        QTest::newRow("no type") << 0 << none << "no type";
        // 3 combines the values for information and debug. Types are matched as whole values, not
        // bit by bit, so it fits neither and nothing is logged.
        QTest::newRow("two bits") << 3 << none << "information and debug";
        // The text must reach spdlog as an argument, not as a format string: there the braces
        // would be replaced, and the unclosed {0:d would be a format error.
        QTest::newRow("braces verbatim") << 4 << int(spdlog::level::warn) << "a {} and {0} and {0:d";
        QTest::newRow("unicode") << 1 << int(spdlog::level::info) << QString::fromUtf8("Plešovice µg/g");
    }

    void forwardLogEntry()
    {
        QFETCH(int, type);
        QFETCH(int, level);
        QFETCH(QString, message);
        // At a higher level the logger itself would drop the debug row before the capture saw it.
        Logger()->set_level(spdlog::level::trace);
        LoggerCapture capture(Logger());
        const LogEntry entry(message, QStringLiteral("origin not passed on"), LogEntry::LogEntryType(type),
                             QDateTime::currentDateTime());
        ::forwardLogEntry(entry);
        const std::vector<appkit::LoggedLine> lines = capture.lines();
        if (level < 0) {
            QCOMPARE(int(lines.size()), 0);
            return;
        }
        // Has to come before front(), which is undefined on an empty vector; a mismatch leaves the
        // slot here.
        QCOMPARE(int(lines.size()), 1);
        QCOMPARE(int(lines.front().level), level);
        QCOMPARE(QString::fromStdString(lines.front().message), message);
    }

    // An entry added on a worker reaches the program logger on the context's (GUI) thread.
    void workerEntryIsLoggedOnTheGuiThread()
    {
        QObject context;
        connectCoreLog(&context);
        LoggerCapture capture(Logger());
        // waitForFinished() blocks this thread without running its event loop. An entry queued to
        // this thread therefore arrives only while QTRY_COMPARE below processes events.
        QtConcurrent::run([] { MiLog().warning(QStringLiteral("from a worker")); }).waitForFinished();
        QTRY_COMPARE(capture.count(spdlog::level::warn, "from a worker"), 1);
        // Other lines may be captured too, so the thread is compared only for the worker's own
        // message.
        for (const appkit::LoggedLine &line : capture.lines())
            if (line.message == "from a worker")
                QCOMPARE(line.thread, QThread::currentThread());
    }
};

MIRELO_TEST(TestLogger)
#include "tst_logger.moc"
