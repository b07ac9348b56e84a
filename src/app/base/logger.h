#pragma once

#include <QString>

#include <spdlog/logger.h>

class LogEntry;
class QObject;
class QTextEdit;

// The program logger "mirelo-plenar": the console and the file "mirelo-plenar.log" in the working
// folder (started anew when the logger is made, the earlier runs' files kept as "mirelo-plenar.log.1" and on). Made on
// the first call; later calls return it unchanged. When the file cannot be opened the logger goes on without it and
// warns once on the console.
spdlog::logger *Logger();

// The absolute path of the program logger's file.
QString programLogFilePath();

// Adds the log window's sink (at most lineLimit lines kept) and lets every level through.
void attachLogWindow(QTextEdit *window, int lineLimit);

// Logs a core log entry's message again at the level of its type; the default type is not logged.
void forwardLogEntry(const LogEntry &entry);

// Forwards every entry of the core log (added on any thread) on context's thread.
void connectCoreLog(QObject *context);
