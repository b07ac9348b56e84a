#pragma once

#include "log/logentry.h"
#include "mirelocore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>

#include <atomic>
#include <mutex>
#include <vector>

// Origin text of the call site: "file:line Class::function".
#define MI_ORIGIN LogEntry::sourceOrigin(__FILE__, __LINE__, LogEntry::qualifiedFunctionName(Q_FUNC_INFO))

// The application log: entries in memory, echoed to standard output through a type filter,
// and appended line by line to "mirelo_log.txt" in the application's data folder (the earlier runs'
// files kept as "mirelo_log.txt.1" and on, see LogFileRotation).
class MIRELO_CORE_EXPORT Log : public QObject
{
    Q_OBJECT

public:
    explicit Log(QObject *parent = nullptr);
    ~Log() override;

    void newEntryWithOrigin(const QString &message, const QString &origin, LogEntry::LogEntryType type,
                            const QDateTime &time);
    void newEntry(const QString &message, LogEntry::LogEntryType type, const QDateTime &time);

    Q_INVOKABLE void saveLogToFile(const QString &fileName) const;

    Q_INVOKABLE void information(const QString &message, const QDateTime &time = QDateTime::currentDateTime());
    Q_INVOKABLE void information(const char *msg, const QDateTime &time = QDateTime::currentDateTime());
    Q_INVOKABLE void informationWithOrigin(const QString &message, const QString &origin,
                                           const QDateTime &time = QDateTime::currentDateTime());
    Q_INVOKABLE void debug(const QString &message, const QDateTime &time = QDateTime::currentDateTime());
    Q_INVOKABLE void debugWithOrigin(const QString &message, const QString &origin,
                                     const QDateTime &time = QDateTime::currentDateTime());
    Q_INVOKABLE void warning(const QString &message, const QDateTime &time = QDateTime::currentDateTime());
    Q_INVOKABLE void warningWithOrigin(const QString &message, const QString &origin,
                                       const QDateTime &time = QDateTime::currentDateTime());
    Q_INVOKABLE void error(const QString &message, const QDateTime &time = QDateTime::currentDateTime());
    Q_INVOKABLE void errorWithOrigin(const QString &message, const QString &origin,
                                     const QDateTime &time = QDateTime::currentDateTime());
    Q_INVOKABLE void clear();
    Q_INVOKABLE unsigned long messageCount() const;

    std::vector<QSharedPointer<LogEntry>> entries() const;
    QSharedPointer<LogEntry> entryAt(unsigned long index) const;
    void setConsoleLogging(LogEntry::LogEntryTypes filter);
    void write(QJsonObject &json) const;
    void read(const QJsonArray &json);

    // Where the log file lives: the application's data folder, computed anew on every call, or the
    // folder set below.
    static QString logFilePath();
    // The log file's folder from now on instead (empty: the data folder again), for a program whose
    // runs at once must not share one file. Set before the log's first use, which
    // starts the file anew.
    static void setFileFolder(const QString &folder);

Q_SIGNALS:
    void newLogCreated();
    void beginAddEntry(int row_num);
    void endAddEntry();
    void newEntryAdded(const LogEntry &e);

private:
    void echo(const LogEntry &entry) const;
    static void appendFileLine(const LogEntry &entry);

    mutable std::mutex m_lock;
    std::vector<QSharedPointer<LogEntry>> m_entries;
    std::atomic<int> m_consoleFilter;
};

// The one log of the process.
MIRELO_CORE_EXPORT Log &MiLog();
