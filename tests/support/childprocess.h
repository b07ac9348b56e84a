/*
 * Runs one program to its end or time limit and reports the result as plain values. The static run
 * builds the environment, starts the child, waits and collects its standard output; the process
 * object and its temporary home are gone when it returns. Failures show in the flags of Outcome,
 * so read started and inTime before the rest.
 */
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

// A program run by a test in a process of its own: a home and XDG folders in a temporary folder,
// test-mode settings, the offscreen platform, no core file when it crashes, and a time limit.
class ChildProcess : public QProcess
{
public:
    // The defaults describe a program that never started, which is what the early returns of run
    // hand back.
    struct Outcome
    {
        bool started = false;
        bool inTime = false;
        bool crashed = false;
        int exitCode = -1;
        qint64 elapsedMs = 0;
        QByteArray output;
    };

    static Outcome run(const QString &program, const QStringList &arguments, int timeLimitMs,
                       const QProcessEnvironment &extra = QProcessEnvironment())
    {
        Outcome outcome;
        // Declared before the child so that it is destroyed after it, and the folder outlasts the
        // process object.
        QTemporaryDir home;
        if (!home.isValid())
            return outcome;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        // Applied last, so a caller's value replaces the ones set above, HOME included.
        for (const QString &key : extra.keys())
            environment.insert(key, extra.value(key));

        ChildProcess child;
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(home.path());
        child.setStandardInputFile(QProcess::nullDevice());
        child.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        child.start(program, arguments);
        outcome.started = child.waitForStarted(timeLimitMs);
        if (!outcome.started)
            return outcome;
        // The limit counts anew here, so starting and running together may take up to twice
        // timeLimitMs.
        outcome.inTime = child.waitForFinished(timeLimitMs);
        if (!outcome.inTime) {
            child.kill();
            child.waitForFinished(2000);
        }
        outcome.elapsedMs = timer.elapsed();
        // A killed child also ends with CrashExit, so the inTime test keeps a timeout from
        // counting as a crash.
        outcome.crashed = outcome.inTime && child.exitStatus() == QProcess::CrashExit;
        outcome.exitCode = child.exitCode();
        outcome.output = child.readAllStandardOutput();
        return outcome;
    }

protected:
    void setupChildProcess() override
    {
#ifdef Q_OS_UNIX
        // Runs in the child between fork and exec: the program inherits the limit, while the
        // test's own limit stays unchanged.
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
#endif
    }
};
