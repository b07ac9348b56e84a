/*
 * Runs a separate program on a file and turns its output and its way of ending into a verdict: an
 * empty string for success, otherwise a reason. check starts the process, waits for it within one
 * time limit and reads the lines it printed, which begin with "step " or "error " or say "done".
 * checkOnce puts a store of earlier verdicts in front of check; that store is shared by the whole
 * process and guarded by a mutex.
 */
#include "fileprobe.h"

#include "log/log.h"
#include "plugins/importerprobe.h"
#include "plugins/pluginmanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace {

const QByteArray s_stepPrefix("step ");
const QByteArray s_errorPrefix("error ");
const QByteArray s_doneLine("done");
// Enough of the standard error for a sanitizer's report with its stack.
constexpr int s_keptErrorOutput = 16000;

// The text of the last step the probe announced, or a stand-in when it announced none.
QString lastStep(const QByteArray &output)
{
    // Later lines overwrite earlier ones, so the loop ends with the last step; a step line without
    // text counts as none.
    QString step;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith(s_stepPrefix))
            step = QString::fromUtf8(line.mid(s_stepPrefix.size()));
    return step.isEmpty() ? QStringLiteral("starting") : step;
}

// The last step and, when the probe said why it stopped, its reason.
QString failedStep(const QByteArray &output)
{
    QString reason;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith(s_errorPrefix))
            reason = QString::fromUtf8(line.mid(s_errorPrefix.size()));
    // "step open" followed by "error bad header" gives "open (bad header)". The two-argument arg()
    // fills both places in one pass, so a "%2" inside the step text stays as it is.
    return reason.isEmpty() ? lastStep(output) : QStringLiteral("%1 (%2)").arg(lastStep(output), reason);
}

// What the probe wrote on its standard error (the library's complaints, a sanitizer's report)
// goes to the log with the file it was about.
void logErrorOutput(const QString &path, const QByteArray &errors)
{
    const QByteArray text = errors.trimmed();
    if (text.isEmpty())
        return;
    MiLog().warningWithOrigin(QStringLiteral("The check of \"%1\" wrote on its standard error: %2")
                                  .arg(path, QString::fromUtf8(text.left(s_keptErrorOutput))),
                              QStringLiteral("FileProbe::check"));
}

// Verdicts of checkOnce, by kind, program, path, size and time of change.
class Verdicts
{
public:
    static QString key(const QString &path, FileProbe::Kind kind, const QString &program)
    {
        // A change of size or time gives a new key, which is how an old verdict stops being found.
        // The numbers go in first and the two names together last, so percent signs in a path are
        // not taken for markers.
        const QFileInfo info(path);
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(int(kind))
            .arg(info.size())
            .arg(info.lastModified().toMSecsSinceEpoch())
            .arg(program, info.absoluteFilePath());
    }
    bool find(const QString &key, QString &verdict)
    {
        const QMutexLocker locker(&m_mutex);
        const auto it = m_verdicts.constFind(key);
        if (it == m_verdicts.cend())
            return false;
        verdict = *it;
        return true;
    }
    void keep(const QString &key, const QString &verdict)
    {
        const QMutexLocker locker(&m_mutex);
        // The whole table goes when it is full; the cost is a repeated probe, not a wrong verdict.
        if (m_verdicts.size() >= s_kept)
            m_verdicts.clear();
        m_verdicts.insert(key, verdict);
    }

private:
    static constexpr int s_kept = 256;
    QMutex m_mutex;
    QHash<QString, QString> m_verdicts;
};

Verdicts &verdicts()
{
    static Verdicts kept;
    return kept;
}

} // namespace

QString FileProbe::programPath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("mirelo-h5probe.exe");
#else
    const QString name = QStringLiteral("mirelo-h5probe");
#endif
    return PluginManager::pluginFolder(QCoreApplication::applicationDirPath()) + QLatin1Char('/') + name;
}

bool FileProbe::isHdf5(const QString &path)
{
    return ImporterProbe::hasHdf5Signature(path);
}

QString FileProbe::check(const QString &path, Kind kind, int timeLimit, const QString &program)
{
    if (!QFileInfo(program).isExecutable())
        return QStringLiteral("its check could not run: %1 is missing").arg(program);

    QProcess probe;
    // With the null device as input, a read by the probe meets the end at once instead of waiting
    // on an open pipe.
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.setReadChannel(QProcess::StandardOutput);
    QElapsedTimer elapsed;
    elapsed.start();
    probe.start(program, {kind == SessionFile ? QStringLiteral("--session") : QStringLiteral("--netcdf"), path});
    if (!probe.waitForStarted(timeLimit))
        return QStringLiteral("its check could not start: %1").arg(probe.errorString());
    // Starting and running share one limit: 300 ms spent on the start leaves 7700 of 8000. The
    // floor of 1 matters because a negative time would make waitForFinished wait without end.
    const int left = std::max(1, timeLimit - int(elapsed.elapsed()));
    if (!probe.waitForFinished(left)) {
        probe.kill();
        // Lets the killed process end, so its last output can be collected for the messages below.
        probe.waitForFinished(1000);
        logErrorOutput(path, probe.readAllStandardError());
        return QStringLiteral("its check did not finish within %1 s; last step: %2")
            .arg(timeLimit / 1000.0)
            .arg(lastStep(probe.readAllStandardOutput()));
    }
    const QByteArray output = probe.readAllStandardOutput();
    logErrorOutput(path, probe.readAllStandardError());
    // Tested before the exit code, which means nothing after a crash.
    if (probe.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("its check crashed at: %1").arg(lastStep(output));
    // Exit code 0 is not enough: "done" must also stand on a line of its own, so a probe that
    // leaves early counts as failed.
    if (probe.exitCode() != 0 || !output.split('\n').contains(s_doneLine))
        return QStringLiteral("its check failed at: %1").arg(failedStep(output));
    return QString();
}

QString FileProbe::checkOnce(const QString &path, Kind kind)
{
    const QString program = programPath();
    // Answered without being kept, so a probe program installed later is used at the next call.
    if (!QFileInfo(program).isExecutable())
        return check(path, kind, timeLimitMs, program);
    // Made before the probe runs, so the verdict belongs to the file as it was at the start.
    const QString key = Verdicts::key(path, kind, program);
    QString verdict;
    if (verdicts().find(key, verdict))
        return verdict;
    verdict = check(path, kind, timeLimitMs, program);
    verdicts().keep(key, verdict);
    return verdict;
}
