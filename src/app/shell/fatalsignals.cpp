#include "shell/fatalsignals.h"

#include "shell/logger.h"

#include <boost/stacktrace.hpp>

#include <csignal>
#include <cstdlib>
#include <string>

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

void onTermination(int signal)
{
    onFatalSignal(signal, QStringLiteral("Termination requested"));
}

} // namespace

void installFatalSignalHandlers()
{
    setHandler(SIGSEGV, onSegmentationFault);
    setHandler(SIGILL, onIllegalInstruction);
    setHandler(SIGABRT, onAbort);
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
