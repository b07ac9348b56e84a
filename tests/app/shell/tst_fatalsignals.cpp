/*
 * Starts child processes that end by a signal, then judges them by their exit status and by the
 * log files they leave in a temporary working folder. messages() turns a log into parallel lists
 * of texts and levels, and traceEnd() walks one stack trace in them and returns where the next may
 * begin, so that consecutive traces can be checked in a chain. Other tests cover what the
 * following start reports and keeps after a crash, and a termination request that arrives during
 * heavy logging.
 */
#include "appkit.h"
#include "testpaths.h"
#include "testregistry.h"

#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace {

// The message of each line of the program log, without time, logger and level.
QStringList messages(const QString &logFile, QStringList *levels = nullptr)
{
    // Group 1 is the level, group 2 the message. Static, so the pattern is compiled once.
    static const QRegularExpression line(QStringLiteral("^\\[[-0-9: .]+\\] \\[mirelo-plenar\\] \\[([a-z]+)\\] (.*)$"));
    QStringList out;
    for (const QString &text : appkit::readLines(logFile)) {
        const QRegularExpressionMatch m = line.match(text);
        // An unparsed line is kept, with a marker and an empty level, so that both lists stay in
        // step by index. Inside a trace its empty level then fails the check for "critical".
        out << (m.hasMatch() ? m.captured(2) : QStringLiteral("<unparsed> ") + text);
        if (levels)
            *levels << m.captured(1);
    }
    return out;
}

// Checks one trace block from index: the name, at least one frame, the closing line; returns the
// index after it, -1 on a mismatch.
int traceEnd(const QStringList &lines, const QStringList &levels, int index, const QString &name, QString *why)
{
    if (index >= lines.size() || lines.at(index) != name) {
        *why = QStringLiteral("no \"%1\" at line %2").arg(name).arg(index);
        return -1;
    }
    // The search begins at index, so the closing line of an earlier trace is not taken for this
    // one's.
    const int end = lines.indexOf(QStringLiteral("End of stack trace. Exiting."), index);
    // With the name at 4, an end at 6 leaves one frame at 5, while an end at 5 leaves none. A
    // missing closing line gives -1 and is caught here too.
    if (end < index + 2) {
        *why = QStringLiteral("no frames after \"%1\"").arg(name);
        return -1;
    }
    // One frame must carry the handler's name, which shows that the trace holds resolved function
    // names and not just addresses.
    bool handlerNamed = false;
    for (int i = index; i <= end; ++i) {
        if (levels.at(i) != QLatin1String("critical")) {
            *why = QStringLiteral("line %1 is not critical").arg(i);
            return -1;
        }
        handlerNamed = handlerNamed || lines.at(i).contains(QLatin1String("onFatalSignal"));
    }
    if (!handlerNamed) {
        *why = QStringLiteral("no frame names onFatalSignal");
        return -1;
    }
    return end + 1;
}

} // namespace

// The fatal-signal handlers, each in a process of its own.
class TestFatalSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void traceThenAbort_data()
    {
        QTest::addColumn<QString>("signalName");
        QTest::addColumn<QString>("logged");
        QTest::newRow("SIGSEGV") << "SEGV"
                                 << "Segmentation fault";
        QTest::newRow("SIGILL") << "ILL"
                                << "Illegal instruction";
        QTest::newRow("SIGABRT") << "ABRT"
                                 << "Abort";
        QTest::newRow("SIGTERM to the program") << "TERM"
                                                << "Termination requested";
    }

    void traceThenAbort()
    {
        QFETCH(QString, signalName);
        QFETCH(QString, logged);
        QTemporaryDir work;
        appkit::Child child(work.path());
        QProcess &process = child.process();
        // This row runs the program itself, which is sent the signal from outside; the other rows
        // run the child, which raises the signal on itself.
        if (signalName == QLatin1String("TERM")) {
            process.start(testPath(MIRELO_PROGRAM), QStringList());
            QVERIFY(process.waitForStarted());
            // The handlers are installed before the first line is written.
            QByteArray out;
            // The output is gathered because the text may arrive split over several reads. The
            // loop gives up when nothing comes for 30 seconds, and the check after it then fails.
            while (!out.contains("Starting mirelo-plenar") && process.waitForReadyRead(30000))
                out += process.readAllStandardOutput();
            QVERIFY2(out.contains("Starting mirelo-plenar"), out.constData());
            process.terminate();
            // Two traces through addr2line: slow on a loaded machine.
            QVERIFY(process.waitForFinished(240000));
        } else {
            QVERIFY(child.run(testPath(MIRELO_SHELL_CHILD), {QStringLiteral("signal"), signalName}, 240000));
        }

        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        // For a process killed by a signal, QProcess on Unix gives the signal's number as the exit
        // code. It is SIGABRT in every row, whichever signal came first.
        QCOMPARE(process.exitCode(), int(SIGABRT));
        QStringList levels;
        const QStringList lines = messages(work.filePath(QStringLiteral("mirelo-plenar.log")), &levels);
        QString why;
        int next = traceEnd(lines, levels, lines.indexOf(logged), logged, &why);
        QVERIFY2(next > 0, qPrintable(why + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))));
        if (logged != QLatin1String("Abort")) {
            // abort() then runs the abort handler: a second trace.
            next = traceEnd(lines, levels, next, QStringLiteral("Abort"), &why);
            QVERIFY2(next > 0, qPrintable(why + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))));
        }
        // The last trace must also be the end of the log: a line written after it fails here.
        QCOMPARE(next, lines.size());
    }

    // A run ended by SIGSEGV: the next start says so once, in the start window, naming the two log files
    // of the crashed run, which it kept (as ".1") before writing its own. A run that ends normally leaves
    // none of its temporary folders.
    void nextStartAfterACrash()
    {
        QTemporaryDir work;
        QTemporaryDir temporary;
        appkit::Child child(work.path());
        QProcessEnvironment environment = child.process().processEnvironment();
        // Qt takes its temporary path from TMPDIR on Unix, so the folders the child makes can be
        // told from those of other programs.
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        child.process().setProcessEnvironment(environment);
        QStringList made;
        // Runs the child once and returns the note it printed. The folders it printed replace
        // those of the run before in made, so made describes the latest run that finished.
        const auto start = [&](const char *end) {
            if (!child.run(testPath(MIRELO_SHELL_CHILD), {QStringLiteral("start"), QLatin1String(end)}, 240000))
                return QStringLiteral("<no end>");
            const QString out = QString::fromUtf8(child.process().readAllStandardOutput());
            made.clear();
            // Differs from the child's own "<no note>", so output that lacks the line is not
            // mistaken for a start without a note.
            QString note = QStringLiteral("<no note line> ") + out;
            for (const QString &line : out.split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("note: ")))
                    note = line.mid(6);
                if (line.startsWith(QLatin1String("made: ")))
                    made << line.mid(6);
            }
            return note;
        };
        const QString programLog = work.filePath(QStringLiteral("mirelo-plenar.log"));
        const QString coreLog =
            child.home() + QStringLiteral("/.local/share/mirelo-software/mirelo-plenar/mirelo_log.txt");
        const auto contents = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
        };

        // Nothing ran before in this home and working folder, so there is no note yet.
        QCOMPARE(start("SEGV"), QStringLiteral("<no note>"));
        QCOMPARE(child.process().exitStatus(), QProcess::CrashExit);
        QVERIFY(contents(programLog).contains(QLatin1String("Segmentation fault")));

        const QString note = start("quit");
        QCOMPARE(child.process().exitStatus(), QProcess::NormalExit);
        // %1 is the core log and %2 the program log; the ".1" after each belongs to the name of
        // the kept file.
        QCOMPARE(note, QStringLiteral("The last run of the program ended abnormally (Segmentation fault). Its log "
                                      "files are kept: %1.1, %2.1. Please send them when you report the problem.")
                           .arg(coreLog, programLog));
        // The crashed run's files, each whole; this run's own start anew.
        QVERIFY(contents(programLog + QStringLiteral(".1")).contains(QLatin1String("End of stack trace. Exiting.")));
        // The child logs how it is going to end, which tells the runs' files apart.
        QVERIFY(contents(coreLog + QStringLiteral(".1")).contains(QLatin1String("started, to end by SEGV")));
        QVERIFY(!contents(programLog).contains(QLatin1String("End of stack trace")));
        QVERIFY(contents(coreLog).contains(QLatin1String("started, to end by quit")));
        QVERIFY(!contents(coreLog).contains(QLatin1String("by SEGV")));
        // One folder from KR2Client and one from FolderScanner, both made by the run that ended
        // normally. The count guards the loop below, which would pass on an empty list.
        QCOMPARE(made.size(), 2);
        for (const QString &folder : qAsConst(made)) {
            QVERIFY2(folder.startsWith(temporary.path() + QLatin1Char('/')), qPrintable(folder));
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        }

        // Said once; the crashed run's files move on to ".2".
        QCOMPARE(start("quit"), QStringLiteral("<no note>"));
        QVERIFY(contents(programLog + QStringLiteral(".2")).contains(QLatin1String("End of stack trace. Exiting.")));
        QVERIFY(contents(coreLog + QStringLiteral(".2")).contains(QLatin1String("started, to end by SEGV")));
        // Each start moves the files on by one: the normal run's log is now ".1" and the crashed
        // run's ".2".
        QVERIFY(contents(coreLog + QStringLiteral(".1")).contains(QLatin1String("started, to end by quit")));
    }

    // A termination request while every thread is inside the logger ends in the trace and SIGABRT,
    // never in a deadlock on the logger's lock.
    void terminationWhileLogging()
    {
        for (int round = 0; round < 5; ++round) {
            QTemporaryDir work;
            appkit::Child child(work.path());
            QProcess &process = child.process();
            process.start(testPath(MIRELO_SHELL_CHILD), {QStringLiteral("busy")});
            QVERIFY(process.waitForStarted());
            QByteArray out;
            while (!out.contains("busy") && process.waitForReadyRead(30000))
                out += process.readAllStandardOutput();
            QVERIFY(out.contains("busy"));
            // Waits of 0, 20, 40, 60 and 80 milliseconds, so that the signal meets the logging
            // threads at different moments.
            QTest::qWait(20 * round);
            process.terminate();
            // A deadlock would show here, as a child that has not ended within the 60 seconds.
            QVERIFY2(process.waitForFinished(60000), "no end after SIGTERM");
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
            QCOMPARE(process.exitCode(), int(SIGABRT));
            QStringList levels;
            const QStringList lines = messages(work.filePath(QStringLiteral("mirelo-plenar.log")), &levels);
            // Looks for this one line and does not use traceEnd, which would reject info lines
            // from the logging threads standing among those of the trace.
            QVERIFY(lines.contains(QStringLiteral("Termination requested")));
        }
    }
};

MIRELO_TEST(TestFatalSignals)
#include "tst_fatalsignals.moc"
