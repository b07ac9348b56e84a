/*
 * Builds the program's spdlog logger on first use and feeds it from the core log. Entries arrive
 * through connectCoreLog's signal, forwardLogEntry maps their type to a level, and the logger
 * hands them to its sinks: console, file and, once attached, the log window.
 */
#include "base/logger.h"

#include "base/texteditsink.h"
#include "log/log.h"
#include "log/logentry.h"
#include "log/logfilerotation.h"

#include <QFileInfo>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <memory>
#include <vector>

namespace {

const char *const s_loggerName = "mirelo-plenar";
const char *const s_logFileName = "mirelo-plenar.log";

std::shared_ptr<spdlog::logger> makeLogger()
{
    std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stdout_color_sink_mt>()};
    std::string fileFailure;
    // The earlier runs' files stay, the last one as "mirelo-plenar.log.1".
    LogFileRotation::rotate(QString::fromLatin1(s_logFileName));
    try {
        // The flag true truncates the file, so the rotation has to come before this or the last
        // run's log would be lost.
        sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(s_logFileName, true));
    } catch (const spdlog::spdlog_ex &e) {
        // Kept until the logger exists, which can then report it.
        fileFailure = e.what();
    }
    auto logger = std::make_shared<spdlog::logger>(s_loggerName, sinks.begin(), sinks.end());
    if (!fileFailure.empty())
        logger->warn("No log file {}: {}", s_logFileName, fileFailure);
    return logger;
}

} // namespace

spdlog::logger *Logger()
{
    static const std::shared_ptr<spdlog::logger> logger = makeLogger();
    return logger.get();
}

QString programLogFilePath()
{
    return QFileInfo(QString::fromLatin1(s_logFileName)).absoluteFilePath();
}

void attachLogWindow(QTextEdit *window, int lineLimit)
{
    spdlog::logger *logger = Logger();
    // spdlog does not lock the sink list, so attach the window before other threads log.
    logger->sinks().push_back(std::make_shared<TextEditSink>(window, lineLimit));
    // The level belongs to the whole logger: console and file receive trace and debug messages
    // from here on too.
    logger->set_level(spdlog::level::trace);
}

void forwardLogEntry(const LogEntry &entry)
{
    spdlog::level::level_enum level;
    switch (entry.type()) {
    case LogEntry::leInformation:
    case LogEntry::leOther:
        level = spdlog::level::info;
        break;
    case LogEntry::leDebug:
        level = spdlog::level::debug;
        break;
    case LogEntry::leWarning:
        level = spdlog::level::warn;
        break;
    case LogEntry::leError:
        level = spdlog::level::err;
        break;
    case LogEntry::leCriticalError:
        level = spdlog::level::critical;
        break;
    default:
        return;
    }
    // The message as it is: no format string.
    const QByteArray message = entry.message().toUtf8();
    Logger()->log(level, spdlog::string_view_t(message.constData(), size_t(message.size())));
}

void connectCoreLog(QObject *context)
{
    // The connection ends when context is destroyed; a second call would log each entry twice.
    QObject::connect(&MiLog(), &Log::newEntryAdded, context, &forwardLogEntry);
}
