#pragma once

#include <QString>

class QWidget;

// The program's file dialogs for sessions and exports: each starts in the folder last used for its kind
// (the folder a settings key holds; the home folder before any), filters by the file type, and
// remembers the folder of the file chosen.
class FileDialogs
{
public:
    // "mirelo plenar sessions (*.mi4)".
    static QString sessionFilter();
    // The folder the dialogs of folderKey start in.
    static QString startFolder(const QString &folderKey);
    // Session files, in the folder of "LastOpenSessionPath" (shared by opening and saving).
    static QString openSession(QWidget *parent, const QString &title);
    static QString saveSession(QWidget *parent, const QString &title);
    // The chosen file, empty when cancelled.
    static QString openFile(QWidget *parent, const QString &title, const QString &folderKey, const QString &filter);
    static QString saveFile(QWidget *parent, const QString &title, const QString &folderKey, const QString &filter);
};
