/*
 * Starts the program named by MIRELO_REDUCE_PROGRAM for a test and collects what it printed,
 * returned and left behind. A Child is built from the arguments, then given its optional
 * environment, file size limit or core, then started. Those settings must come first, because
 * start() copies them into the new process. wait() blocks until the end, kills a process that
 * overruns and fills a Finished. run() joins these steps when no setting is needed, and beside it
 * stand small file helpers and two JSON configs for the shared data sets.
 */
#pragma once

#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <sched.h>
#include <signal.h>

#ifndef MIRELO_REDUCE_PROGRAM
#error "the reduction tests need MIRELO_REDUCE_PROGRAM"
#endif

// Running the command-line reduction as a child process: its own empty home, so any settings it
// wrote there would show.
namespace reducekit {

inline QString latools()
{
    // Joined at compile time, so MIRELO_SHARED_DATA_DIR has to be a plain string literal.
    return QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test");
}

inline QString zircons()
{
    return QStringLiteral(MIRELO_SHARED_DATA_DIR "/simulated/zircon-upb");
}

struct Finished
{
    bool inTime = false;
    // Also set when wait() had to kill the process, so look at inTime first.
    bool crashed = false;
    int exitCode = -1;
    QString errors;
    QByteArray output;
    // Files the program left in its home.
    QStringList homeFiles;
};

// A process that may be pinned to one core, the first of those this process may use.
class PinnableProcess : public QProcess
{
public:
    void pinToOneCore() { m_oneCore = true; }

protected:
    // Runs in the child between fork and exec: pid 0 below means the child itself, the mask
    // survives the exec, and the test process keeps its own cores.
    void setupChildProcess() override
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (!m_oneCore || sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
            return;
        // Searches the allowed set because core 0 may be outside it: with cores 4 and 5 allowed,
        // the child gets 4.
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET(core, &allowed)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(core, &one);
                sched_setaffinity(0, sizeof(one), &one);
                return;
            }
    }

private:
    bool m_oneCore = false;
};

class Child
{
public:
    explicit Child(const QStringList &arguments) : m_arguments(arguments) {}

    // Wins over what start() sets itself, HOME included, because these values are inserted last.
    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }

    // A file may grow to `kib` KiB only, and a write beyond fails as on a full disk (no signal).
    void limitFileSize(int kib) { m_fileSizeLimitKiB = kib; }

    void pinToOneCore() { m_process.pinToOneCore(); }

    // Only for a running child: processId() is 0 otherwise, and kill() with pid 0 signals the
    // caller's whole process group.
    void sendSignal(int signo) { ::kill(pid_t(m_process.processId()), signo); }

    // The child's home folder, made before it starts.
    QString home() const { return m_home.path(); }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(m_environment);
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(m_home.path());
        // A read from standard input ends at once instead of waiting for a terminal.
        m_process.setStandardInputFile(QProcess::nullDevice());
        // 0 stands for no limit, and the program is then started without a shell.
        if (m_fileSizeLimitKiB == 0) {
            m_process.start(testPath(MIRELO_REDUCE_PROGRAM), m_arguments);
            return;
        }
        // The ignored signal and the limit both survive exec, so a write past the limit returns an
        // error instead of ending the program. The exec also keeps the process id, so sendSignal()
        // reaches the program and not the shell. The program is passed as $0, and the quoted "$@"
        // keeps arguments with spaces whole.
        m_process.start(
            QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"),
                        QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(m_fileSizeLimitKiB),
                        testPath(MIRELO_REDUCE_PROGRAM)} +
                m_arguments);
    }

    Finished wait(int timeLimitMs = 300000)
    {
        Finished finished;
        // Also false when the program could not be started, not only when it ran too long.
        finished.inTime = m_process.waitForFinished(timeLimitMs);
        if (!finished.inTime) {
            m_process.kill();
            // Lets Qt collect the killed process, so that its status and last output can be read
            // below.
            m_process.waitForFinished(2000);
        }
        finished.crashed = m_process.exitStatus() == QProcess::CrashExit;
        finished.exitCode = m_process.exitCode();
        finished.errors = QString::fromLocal8Bit(m_process.readAllStandardError());
        finished.output = m_process.readAllStandardOutput();
        QDir home(m_home.path());
        // Top level only, hidden entries included: a .config folder shows as one name, whatever it
        // holds.
        for (const QFileInfo &entry :
             home.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            finished.homeFiles << entry.fileName();
        return finished;
    }

private:
    QStringList m_arguments;
    int m_fileSizeLimitKiB = 0;
    QProcessEnvironment m_environment;
    QTemporaryDir m_home;
    // Declared after m_home and so destroyed before it: a child still running is killed before its
    // home is deleted.
    PinnableProcess m_process;
};

inline Finished run(const QStringList &arguments, int timeLimitMs = 300000)
{
    Child child(arguments);
    child.start();
    return child.wait(timeLimitMs);
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give empty bytes.
inline QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under folder, relative.
inline QStringList filesUnder(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    QList<QFileInfo> pending = root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    while (!pending.isEmpty()) {
        const QFileInfo entry = pending.takeFirst();
        // Folders are queued and not listed, so an empty folder leaves no trace in the result.
        if (entry.isDir())
            pending << QDir(entry.filePath()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        else
            files << root.relativeFilePath(entry.filePath());
    }
    files.sort();
    return files;
}

// The latools-test run: the first ablation of each standard is NIST 610, the second NIST 612, the
// samples calcite with 40.04 wt% Ca.
inline QByteArray traceElementsConfig()
{
    return R"({
        "groups": [{"pattern": "STD-* #1", "material": "G_NIST610"},
                   {"pattern": "STD-* #2", "material": "G_NIST612"},
                   {"pattern": "Sample-*", "group": "Calcite"}],
        "primary": "G_NIST610",
        "internalStandard": {"channel": "Ca43", "value": 40.04, "units": "wtpc"}
    })";
}

// The simulated zircons: 91500 primary, the other zircons as secondaries, the unknowns together.
inline QByteArray uPbConfig()
{
    return R"({
        "groups": [{"pattern": "91500-*", "material": "Z_91500"},
                   {"pattern": "Temora2-*", "material": "Z_Temora2"},
                   {"pattern": "Plesovice-*", "material": "Z_Plesovice"},
                   {"pattern": "GJ1-*", "material": "Z_GJ1"},
                   {"pattern": "Z-*", "group": "Unknowns"},
                   {"pattern": "NIST610-*", "group": "NIST610"}],
        "primary": "Z_91500"
    })";
}

} // namespace reducekit
