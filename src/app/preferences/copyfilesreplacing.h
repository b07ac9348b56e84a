#pragma once

#include <QString>
#include <QStringList>

// Copies every file of sourceFolder whose name matches one of the filters into targetFolder, replacing a
// file of the same name through a temporary file renamed over it (a failed copy leaves the old file). Each
// copy is logged; the target folder is not created.
void copyFilesReplacing(const QString &sourceFolder, const QString &targetFolder, const QStringList &nameFilters);
