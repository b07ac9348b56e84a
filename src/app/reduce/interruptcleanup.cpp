/*
 * Deletes the registered folders when a signal ends the process. The handler does no more than
 * send the signal number through a pipe; a detached thread blocked on the other end does the
 * deleting, since locks, allocation and Qt calls are not allowed inside a handler. The folder list
 * is shared between that thread and the callers of add and remove, under one mutex.
 */
#include "reduce/interruptcleanup.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace interruptcleanup {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::mutex s_mutex;
std::atomic<bool> s_enabled{false};
// Read end first, write end second; the handler uses the second, so the pipe has to exist before a
// handler is installed.
int s_wake[2] = {-1, -1};

QStringList &folders()
{
    static QStringList list;
    return list;
}

// Async-signal-safe: one byte down the pipe.
void onSignal(int signo)
{
    // The handler may interrupt code that is about to read errno after a failed call, so the value
    // is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    if (::write(s_wake[1], &byte, 1) < 0) {
        // Nothing safe to do here; the process goes on.
    }
    errno = saved;
}

void removeAll()
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    for (const QString &folder : qAsConst(folders())) {
        // The run may still be writing into it: a file made meanwhile is caught by the next attempt.
        for (int attempt = 0; attempt < 3 && QFileInfo::exists(folder); ++attempt)
            QDir(folder).removeRecursively();
    }
    folders().clear();
}

void watch()
{
    unsigned char byte = 0;
    // A read cut short by a signal is retried.
    while (::read(s_wake[0], &byte, 1) != 1)
        if (errno != EINTR)
            return;
    const int signo = byte;
    removeAll();
    std::fprintf(stderr, "mirelo-reduce: interrupted (%s); the run's temporary files were removed\n", strsignal(signo));
    std::fflush(stderr);
    // Ended by the signal itself, as its sender expects.
    std::signal(signo, SIG_DFL);
    // A thread inherits its creator's signal mask; if the signal were blocked here, raise would
    // leave it pending.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signo);
    // Reached only if the raised signal did not end the process; SIGINT, number 2, then gives
    // status 130.
    std::_Exit(128 + signo);
}

} // namespace interruptcleanup

bool InterruptCleanup::enable()
{
    using namespace interruptcleanup;
    if (s_enabled)
        return true;
    if (::pipe2(s_wake, O_CLOEXEC) != 0)
        return false;
    std::thread(watch).detach();
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signo : kSignals)
        sigaction(signo, &action, nullptr);
    s_enabled = true;
    return true;
}

void InterruptCleanup::add(const QString &folder)
{
    using namespace interruptcleanup;
    if (!s_enabled || folder.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(s_mutex);
    // Stored as an absolute path so that remove finds the same text, however the folder was
    // spelled.
    folders() << QFileInfo(folder).absoluteFilePath();
}

void InterruptCleanup::remove(const QString &folder)
{
    using namespace interruptcleanup;
    if (!s_enabled || folder.isEmpty())
        return;
    // Waits while removeAll is deleting, so an owner does not delete the same folder at the same
    // time.
    const std::lock_guard<std::mutex> lock(s_mutex);
    folders().removeAll(QFileInfo(folder).absoluteFilePath());
}
