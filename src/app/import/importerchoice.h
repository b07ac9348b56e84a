#pragma once

#include <QString>

class AbstractImporter;

// Asks every importer plug-in, in ascending plug-in name order, whether it reads the file at path
// and returns the last one that accepts it (null when none does); the caller owns it. Refusers and
// acceptors replaced by a later one are deleted at once. Plug-ins whose name contains
// skipNamesContaining (when not empty) are not asked.
AbstractImporter *chooseImporter(const QString &path, const QString &skipNamesContaining = QString());
