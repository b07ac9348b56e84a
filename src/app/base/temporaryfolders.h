#pragma once

#include <QString>

// Temporary folders the program keeps while it runs (files extracted for an import) and removes, with
// what they hold, at its end. Thread-safe.
namespace TemporaryFolders {

// The folder is removed by removeAll.
void removeAtExit(const QString &path);
// Removes every folder handed in so far.
void removeAll();

} // namespace TemporaryFolders
