#include "reduce/privatesettings.h"

#include <QDir>
#include <QSettings>

PrivateSettings::PrivateSettings() : m_folder(QDir::tempPath() + QStringLiteral("/mirelo-reduce-XXXXXX"))
{
    if (!m_folder.isValid())
        return;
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
