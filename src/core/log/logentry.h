/*
 * Defines the log entry that is shared between threads, and the type flags used to filter entries.
 * Single getters and setters are atomic, but a series of calls is not: another thread may write in
 * between, so copy the entry to read several fields that belong together.
 */
#pragma once

#include "mirelocore.h"

#include <QDateTime>
#include <QFlags>
#include <QMetaType>
#include <QString>

#include <mutex>

// One entry of the application log. Every accessor holds the entry's own lock.
class MIRELO_CORE_EXPORT LogEntry
{
public:
    // Each value is a separate bit, so types combine into a filter: leWarning | leError is 4 | 8 =
    // 12.
    enum LogEntryType : int {
        leInformation = 1,
        leDebug = 2,
        leWarning = 4,
        leError = 8,
        leCriticalError = 16,
        leOther = 32,
        leDefault = 64
    };
    Q_DECLARE_FLAGS(LogEntryTypes, LogEntryType)

    LogEntry();
    LogEntry(const QString &message, const QString &origin, LogEntryType type, const QDateTime &time);
    // Written by hand because std::mutex cannot be copied; the copy gets a fresh mutex of its own.
    LogEntry(const LogEntry &other);
    LogEntry &operator=(const LogEntry &) = delete;
    ~LogEntry();

    QString message() const;
    QString origin() const;
    QString file() const;
    int lineno() const;
    QDateTime time() const;
    LogEntryType type() const;

    void setMessage(const QString &message);
    void setOrigin(const QString &origin);
    void setFile(const QString &file);
    void setLineno(int lineno);
    void setTime(const QDateTime &time);
    void setType(LogEntryType type);
    void setSource(const char *file, int line, const QString &text);

    // The origin text that setSource builds: "file:line text".
    static QString sourceOrigin(const char *file, int line, const QString &text);
    // "Class::function" from a compiler's function signature text.
    static QString qualifiedFunctionName(const char *signature);

private:
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_lock;
    QString m_message;
    QString m_origin;
    QString m_file;
    QString m_sourceText;
    qint32 m_lineno = 0;
    QDateTime m_time;
    LogEntryType m_type = leOther;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(LogEntry::LogEntryTypes)
Q_DECLARE_METATYPE(LogEntry)
