/*
 * Stages each output in a temporary folder of its own and moves the finished files out by
 * renaming. A target is first passed to add, the writer then writes to the path from stagedPath,
 * and commit moves whatever it finds in the stages. The destructor removes the stages with
 * anything left in them, whether or not commit ran.
 */
#include "reduce/outputstage.h"

#include "reduce/interruptcleanup.h"
#include "reduce/runfolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <cstdio>

bool OutputStage::add(const QString &target, QString &error)
{
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    if (!folder.exists()) {
        error = QObject::tr("the output folder %1 does not exist").arg(folder.path());
        return false;
    }
    // Caught before the run, since a file cannot be renamed over a folder at the end.
    if (info.isDir()) {
        error = QObject::tr("the output %1 is a folder").arg(target);
        return false;
    }
    // Made beside the target because rename works only within one file system.
    auto stage = std::make_unique<QTemporaryDir>(folder.filePath(QStringLiteral(".mirelo-reduce-XXXXXX")));
    if (!stage->isValid()) {
        error = QObject::tr("the output folder %1 cannot be written").arg(folder.path());
        return false;
    }
    InterruptCleanup::add(stage->path());
    RunFolders::claim(stage->path());
    RunFolders::sweep(folder.path(), QStringLiteral(".mirelo-reduce-"));
    m_entries.push_back({info.absoluteFilePath(), std::move(stage)});
    return true;
}

OutputStage::~OutputStage()
{
    for (const Entry &entry : m_entries) {
        InterruptCleanup::remove(entry.stage->path());
        entry.stage->remove();
        RunFolders::release(entry.stage->path());
    }
}

QString OutputStage::stagedPath(const QString &target) const
{
    const QString absolute = QFileInfo(target).absoluteFilePath();
    // Compared as absolute paths, so "out.csv" and "./sub/../out.csv" must not be mixed:
    // absoluteFilePath keeps links unresolved, and a target never added gives an empty string.
    for (const Entry &entry : m_entries)
        if (entry.target == absolute)
            return QDir(entry.stage->path()).filePath(QFileInfo(absolute).fileName());
    return QString();
}

bool OutputStage::commit(QStringList &placed, QString &error)
{
    for (const Entry &entry : m_entries) {
        const QDir stage(entry.stage->path());
        const QDir folder = QFileInfo(entry.target).absoluteDir();
        QDirIterator it(stage.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            // The path below the stage is kept: "parts/a.csv" in the stage becomes "parts/a.csv"
            // beside the target, with its folder made if needed.
            const QString relative = stage.relativeFilePath(from);
            // The lock file belongs to the stage folder and must not land among the results.
            if (relative == QLatin1String(RunFolders::lockName))
                continue;
            const QString to = folder.filePath(relative);
            QDir().mkpath(QFileInfo(to).absolutePath());
            // rename(2) replaces the target in one step.
            if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
                error = QObject::tr("%1 could not be put in place").arg(to);
                return false;
            }
            // Grows with each successful rename, so after a failure it names the files already
            // moved.
            placed << to;
        }
    }
    return true;
}
