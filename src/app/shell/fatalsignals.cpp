#include "shell/fatalsignals.h"

#include "base/logger.h"
#include "shell/crashnote.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <boost/stacktrace.hpp>

#include <semaphore.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace {

void setHandler(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void onSegmentationFault(int signal)
{
    CrashNote::writeFromSignalHandler("Segmentation fault");
    onFatalSignal(signal, QStringLiteral("Segmentation fault"));
}

void onIllegalInstruction(int signal)
{
    CrashNote::writeFromSignalHandler("Illegal instruction");
    onFatalSignal(signal, QStringLiteral("Illegal instruction"));
}

void onAbort(int signal)
{
    CrashNote::writeFromSignalHandler("Abort");
    onFatalSignal(signal, QStringLiteral("Abort"));
}

// A termination request may arrive on any thread at any moment, also while that thread holds the
// logger's or the allocator's lock: the handler only wakes a thread of its own, which logs.
sem_t s_terminationRequested;

void onTermination(int)
{
    sem_post(&s_terminationRequested);
}

std::mutex s_workMutex;
std::function<void()> s_terminationWork;

// The termination work on the application's thread, waited for a while: a thread that is stuck does
// not keep the program from ending.
void runTerminationWork()
{
    auto done = std::make_shared<QSemaphore>();
    {
        // Cleared before the application object goes (setTerminationWork({})).
        std::lock_guard<std::mutex> lock(s_workMutex);
        QCoreApplication *app = QCoreApplication::instance();
        if (!s_terminationWork || !app)
            return;
        QMetaObject::invokeMethod(
            app,
            [work = s_terminationWork, done] {
                try {
                    work();
                } catch (...) {
                }
                done->release();
            },
            Qt::QueuedConnection);
    }
    done->tryAcquire(1, 20000);
}

void awaitTermination()
{
    while (sem_wait(&s_terminationRequested) != 0 && errno == EINTR) {
    }
    runTerminationWork();
    CrashNote::writeFromSignalHandler("Termination requested");
    onFatalSignal(SIGTERM, QStringLiteral("Termination requested"));
}

} // namespace

void installFatalSignalHandlers()
{
    setHandler(SIGSEGV, onSegmentationFault);
    setHandler(SIGILL, onIllegalInstruction);
    setHandler(SIGABRT, onAbort);
    static const bool watching = [] {
        sem_init(&s_terminationRequested, 0, 0);
        std::thread(awaitTermination).detach();
        return true;
    }();
    Q_UNUSED(watching)
    setHandler(SIGTERM, onTermination);
}

void setTerminationWork(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(s_workMutex);
    s_terminationWork = std::move(work);
}

void onFatalSignal(int signal, const QString &name)
{
    spdlog::logger *logger = Logger();
    logger->critical("{}", name.toStdString());
    const boost::stacktrace::stacktrace trace;
    for (const boost::stacktrace::frame &frame : trace)
        logger->critical("{} {}", frame.address(), boost::stacktrace::to_string(frame));
    logger->critical("End of stack trace. Exiting.");
    logger->flush();
    setHandler(signal, SIG_DFL);
    std::abort();
}
