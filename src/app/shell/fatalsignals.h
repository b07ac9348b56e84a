#pragma once

#include <QString>

// Installs the handlers of SIGSEGV, SIGILL, SIGABRT and SIGTERM, in that order.
void installFatalSignalHandlers();

// Logs name, a stack trace of this thread and "End of stack trace. Exiting." at critical level,
// flushes the program logger, restores the signal's default handler and aborts.
[[noreturn]] void onFatalSignal(int signal, const QString &name);
