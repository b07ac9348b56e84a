#pragma once

#include <QString>

#include <functional>

// Installs the handlers of SIGSEGV, SIGILL, SIGABRT and SIGTERM, in that order. Each first writes the
// crash note (CrashNote::prepare), then logs.
void installFatalSignalHandlers();

// Work for the application's thread when termination is requested, before the program ends (such
// as writing the recovery copy of unsaved work); it is waited for up to 20 seconds. Empty: none; to
// be set empty before the application object is destroyed.
void setTerminationWork(std::function<void()> work);

// Logs name, a stack trace of this thread and "End of stack trace. Exiting." at critical level,
// flushes the program logger, restores the signal's default handler and aborts.
[[noreturn]] void onFatalSignal(int signal, const QString &name);
