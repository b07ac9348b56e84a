/*
 * Runs the file dialogs and keeps one folder per settings key. Opening and saving take the same
 * path: startFolder reads the key, the Qt dialog runs, and remembered writes the chosen file's
 * folder back under that key. The session functions only fix the key and the filter.
 */
#include "base/filedialogs.h"

#include "base/settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

QString remembered(const QString &chosen, const QString &folderKey)
{
    // A cancelled dialog returns an empty name, whose absolute path would be the working folder;
    // skipping it keeps the folder stored before.
    if (!chosen.isEmpty())
        Settings::setValue(Settings::instance(), folderKey, QFileInfo(chosen).absolutePath());
    return chosen;
}

const QString s_sessionFolderKey = QStringLiteral("LastOpenSessionPath");

} // namespace

QString FileDialogs::openSession(QWidget *parent, const QString &title)
{
    return openFile(parent, title, s_sessionFolderKey, sessionFilter());
}

QString FileDialogs::saveSession(QWidget *parent, const QString &title)
{
    return saveFile(parent, title, s_sessionFolderKey, sessionFilter());
}

QString FileDialogs::sessionFilter()
{
    return QObject::tr("mirelo plenar sessions (*.mi4)");
}

QString FileDialogs::startFolder(const QString &folderKey)
{
    // The working folder is no choice of the user's: without a stored folder (or with one that has
    // gone) the dialog starts at home.
    const QString stored = Settings::value(Settings::instance(), folderKey, QString());
    // The folder is checked on each call, since it may have been deleted or unmounted since it was
    // stored.
    return !stored.isEmpty() && QFileInfo(stored).isDir() ? stored : QDir::homePath();
}

QString FileDialogs::openFile(QWidget *parent, const QString &title, const QString &folderKey, const QString &filter)
{
    return remembered(QFileDialog::getOpenFileName(parent, title, startFolder(folderKey), filter), folderKey);
}

QString FileDialogs::saveFile(QWidget *parent, const QString &title, const QString &folderKey, const QString &filter)
{
    return remembered(QFileDialog::getSaveFileName(parent, title, startFolder(folderKey), filter), folderKey);
}
