#pragma once

#include <QString>
#include <QStringList>

// The recent-session list after opening path: a listed entry (matched by the text before its
// first ";") moves to the front once, else path;file name is put first and the list cut to 8.
QStringList recentSessionsAfterOpening(const QStringList &entries, const QString &path);

// Loads the session file at path into the open session on a worker. The folder of path is
// remembered at once; the recent sessions and the session's name change only when the file was
// read. Ignored while a session load or save runs.
void openSessionFile(const QString &path);
