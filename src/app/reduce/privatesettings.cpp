#include "reduce/privatesettings.h"

#include "reduce/interruptcleanup.h"
#include "reduce/runfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace privatesettings {

// A folder in memory where there is one (the user's runtime folder, else /dev/shm): the run's
// settings and materials do not outlive it, and there the sync after each settings write is free.
QString baseFolder()
{
    for (const QString &candidate : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")}) {
        const QFileInfo folder(candidate);
        if (!candidate.isEmpty() && folder.isDir() && folder.isWritable())
            return folder.absoluteFilePath();
    }
    return QDir::tempPath();
}

} // namespace privatesettings

PrivateSettings::PrivateSettings() : m_folder(privatesettings::baseFolder() + QStringLiteral("/mirelo-reduce-XXXXXX"))
{
    if (!m_folder.isValid())
        return;
    InterruptCleanup::add(m_folder.path());
    RunFolders::claim(m_folder.path());
    RunFolders::sweep(QFileInfo(m_folder.path()).path(), QStringLiteral("mirelo-reduce-"));
    const QString user = m_folder.filePath(QStringLiteral("settings"));
    const QString system = m_folder.filePath(QStringLiteral("system-settings"));
    QDir().mkpath(user);
    QDir().mkpath(system);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, user);
        QSettings::setPath(format, QSettings::SystemScope, system);
    }
}

PrivateSettings::~PrivateSettings()
{
    if (!m_folder.isValid())
        return;
    InterruptCleanup::remove(m_folder.path());
    m_folder.remove();
    RunFolders::release(m_folder.path());
}
