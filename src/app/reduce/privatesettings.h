#pragma once

#include <QString>
#include <QTemporaryDir>

// Settings of this run only: every QSettings of the process reads and writes a store in a temporary
// folder, removed at the end, so the user's program settings are never read or changed and runs at
// once do not meet. Made before any QSettings object.
class PrivateSettings
{
public:
    PrivateSettings();
    ~PrivateSettings();
    PrivateSettings(const PrivateSettings &) = delete;
    PrivateSettings &operator=(const PrivateSettings &) = delete;

    bool valid() const { return m_folder.isValid(); }
    // The run's own folder (settings, reference materials).
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};
