#include "fileprobe.h"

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
const QByteArray s_doneLine("done");

// The text of the last step the probe announced, or a stand-in when it announced none.
QString lastStep(const QByteArray &output)
{
    QString step;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith(s_stepPrefix))
            step = QString::fromUtf8(line.mid(s_stepPrefix.size()));
    return step.isEmpty() ? QStringLiteral("starting") : step;
}

// Verdicts of checkOnce, by kind, program, path, size and time of change.
class Verdicts
{
public:
    static QString key(const QString &path, FileProbe::Kind kind, const QString &program)
    {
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
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer elapsed;
    elapsed.start();
    probe.start(program, {kind == SessionFile ? QStringLiteral("--session") : QStringLiteral("--netcdf"), path});
    if (!probe.waitForStarted(timeLimit))
        return QStringLiteral("its check could not start: %1").arg(probe.errorString());
    const int left = std::max(1, timeLimit - int(elapsed.elapsed()));
    if (!probe.waitForFinished(left)) {
        probe.kill();
        probe.waitForFinished(1000);
        return QStringLiteral("its check did not finish within %1 s; last step: %2")
            .arg(timeLimit / 1000.0)
            .arg(lastStep(probe.readAllStandardOutput()));
    }
    const QByteArray output = probe.readAllStandardOutput();
    if (probe.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("its check crashed at: %1").arg(lastStep(output));
    if (probe.exitCode() != 0 || !output.split('\n').contains(s_doneLine))
        return QStringLiteral("its check failed at: %1").arg(lastStep(output));
    return QString();
}

QString FileProbe::checkOnce(const QString &path, Kind kind)
{
    const QString program = programPath();
    if (!QFileInfo(program).isExecutable())
        return check(path, kind, timeLimitMs, program);
    const QString key = Verdicts::key(path, kind, program);
    QString verdict;
    if (verdicts().find(key, verdict))
        return verdict;
    verdict = check(path, kind, timeLimitMs, program);
    verdicts().keep(key, verdict);
    return verdict;
}
