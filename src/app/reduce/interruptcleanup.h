#pragma once

#include <QString>

// The folders a run removes when it is interrupted (SIGINT, SIGTERM, SIGHUP: Ctrl-C, a scheduler's
// time limit, a closed terminal): its private settings and its staged outputs, which would otherwise
// stay behind, the first in memory until the machine restarts. The signal's handler only wakes a
// thread; the thread removes the folders and ends the process by the same signal. Active only in a
// program that enabled it: elsewhere adding a folder does nothing.
class InterruptCleanup
{
public:
    // Installs the handlers and starts the thread; once, before the run makes its folders.
    static bool enable();
    static void add(const QString &folder);
    // Before the folder's owner removes it.
    static void remove(const QString &folder);
};
