#pragma once

#include <QString>

// The folders a run makes for itself (its private settings, its staged outputs) hold a lock file that
// the run keeps locked while it lives. A run killed outright (SIGKILL, the machine out of memory)
// cannot remove them; the next run that makes a folder of the kind beside them removes those nobody
// holds, so they do not pile up in memory or in the user's output folders.
class RunFolders
{
public:
    static const char *const lockName;

    // Locks the folder's lock file for as long as the process runs or until release, and writes this
    // machine's name and the process id into it; false when not locked.
    static bool claim(const QString &folder);
    // Before the owner removes the folder, or after: its lock is given up.
    static void release(const QString &folder);
    // Removes the folders in parent named prefix and six characters, owned by this user and not links,
    // that no live run holds: their lock file can be locked, or they have none and were last changed
    // more than an hour ago (a run killed before it locked, or one of a program without locks). A
    // folder whose lock names another machine is left for a day: on a shared file system that machine's
    // lock may not be seen here. Returns how many were removed.
    static int sweep(const QString &parent, const QString &prefix);
};
