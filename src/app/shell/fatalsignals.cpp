#include "shell/fatalsignals.h"

#include "base/logger.h"

#include <boost/stacktrace.hpp>

#include <semaphore.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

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
    onFatalSignal(signal, QStringLiteral("Segmentation fault"));
}

void onIllegalInstruction(int signal)
{
    onFatalSignal(signal, QStringLiteral("Illegal instruction"));
}

void onAbort(int signal)
{
    onFatalSignal(signal, QStringLiteral("Abort"));
}

// A termination request may arrive on any thread at any moment, also while that thread holds the
// logger's or the allocator's lock: the handler only wakes a thread of its own, which logs.
sem_t s_terminationRequested;

void onTermination(int)
{
    sem_post(&s_terminationRequested);
}

void awaitTermination()
{
    while (sem_wait(&s_terminationRequested) != 0 && errno == EINTR) {
    }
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
