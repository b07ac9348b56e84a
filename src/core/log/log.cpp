/*
 * Collects log entries in memory and copies each new one to the console, if its type passes the
 * filter, and to a text file. The helpers for the severities lead to newEntryWithOrigin(), which
 * stores and writes the entry under m_lock and emits the signals after releasing it. The entries
 * can also be saved as JSON and read back. The file's folder is shared by the whole process and
 * has its own lock, taken inside m_lock when a line is written, so code holding the folder lock
 * must not log.
 */
#include "log/log.h"

#include "log/logfilerotation.h"

#include <QCoreApplication>

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <iostream>
#include <mutex>
#include <stdexcept>

namespace {

// Used for the console, the text file and the JSON, and again by read() to parse the JSON times,
// so changing it makes earlier saved logs unreadable in their time field. It carries no time zone.
const char *const kTimeFormat = "yyyy-MM-dd hh:mm:ss.zzz";

// A value outside the listed types gives an empty tag, so the line is still printed, just without
// one.
const char *consoleTag(int type)
{
    switch (type) {
    case LogEntry::leInformation:
        return "[info]";
    case LogEntry::leDebug:
        return "[debug]";
    case LogEntry::leWarning:
        return "[warning]";
    case LogEntry::leError:
        return "[error]";
    case LogEntry::leCriticalError:
        return "[critical error]";
    case LogEntry::leOther:
        return "[other]";
    case LogEntry::leDefault:
        return "[default]";
    default:
        return "";
    }
}

// The log file's folder a program set; empty: the application's data folder.
std::mutex s_folderLock;

// The string is made at the first call, so it can be used even while other static objects are
// being initialised. The reference leads to the shared string itself: hold s_folderLock while
// using it.
QString &fileFolder()
{
    static QString folder;
    return folder;
}

} // namespace

Log::Log(QObject *parent) : QObject(parent), m_consoleFilter(LogEntry::leDebug)
{
    // Lets a queued signal carry a LogEntry to a receiver in another thread.
    qRegisterMetaType<LogEntry>("LogEntry");
    // The earlier runs' files are kept aside, so that this run's file holds only its own lines; the
    // folder is never created here.
    const QString path = logFilePath();
    // Must come before the truncating open below, which would otherwise wipe the previous run's
    // lines before they are kept aside.
    LogFileRotation::rotate(path);
    QFile file(path);
    // Opening creates the file or empties it. Failure, for instance because the folder does not
    // exist, is ignored here: appendFileLine() tries again for each line, so writing begins once
    // the folder is there.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
}

Log::~Log()
{
    clear();
}

// Copies the folder under its lock and builds the path from the copy. With the folder "/tmp/run"
// the result is "/tmp/run/mirelo_log.txt". The fallback folder depends on the application's name,
// so that should be set before the log is first used.
QString Log::logFilePath()
{
    QString folder;
    {
        const std::lock_guard<std::mutex> guard(s_folderLock);
        folder = fileFolder();
    }
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder + QStringLiteral("/mirelo_log.txt");
}

// Takes effect with the next line, since the path is worked out anew for each one. Rotating and
// emptying happen only when the log is constructed, so call this before the first use of MiLog()
// to have them apply to the new folder. An empty string brings back the data folder.
void Log::setFileFolder(const QString &folder)
{
    const std::lock_guard<std::mutex> guard(s_folderLock);
    fileFolder() = folder;
}

void Log::newEntryWithOrigin(const QString &message, const QString &origin, LogEntry::LogEntryType type,
                             const QDateTime &time)
{
    auto entry = QSharedPointer<LogEntry>::create(message, origin, type, time);
    int row = 0;
    {
        // Held for append, echo and file line so the three orders agree; released before any signal.
        std::lock_guard<std::mutex> guard(m_lock);
        // The size before appending is the index the new entry gets: with three entries stored,
        // row is 3.
        row = static_cast<int>(m_entries.size());
        m_entries.push_back(entry);
        echo(*entry);
        appendFileLine(*entry);
    }
    // A directly connected slot may call entries() or log a message itself; with m_lock still
    // held, that would lock a std::mutex twice in one thread.
    Q_EMIT beginAddEntry(row);
    Q_EMIT endAddEntry();
    // The local shared pointer keeps the entry alive even if a slot has cleared the log in the
    // meantime.
    Q_EMIT newEntryAdded(*entry);
}

// The empty origin still gets its brackets, so a line reads "[time][info][] text" on the console.
void Log::newEntry(const QString &message, LogEntry::LogEntryType type, const QDateTime &time)
{
    newEntryWithOrigin(message, QString(), type, time);
}

// Called with m_lock held, so lines from different threads do not mix.
void Log::echo(const LogEntry &entry) const
{
    // The filter is atomic, so setConsoleLogging() can change it without m_lock. It governs the
    // console only: a type left out here is still stored and written to the file.
    const LogEntry::LogEntryTypes filter = LogEntry::LogEntryTypes(m_consoleFilter.load());
    if (!filter.testFlag(entry.type()))
        return;
    std::cout << "[" << entry.time().toString(QLatin1String(kTimeFormat)).toStdString() << "]"
              << consoleTag(entry.type()) << "[" << entry.origin().toStdString() << "] "
              << entry.message().toStdString() << "\n";
    // Flushed for each entry, so that the last lines are visible even if the process ends
    // abruptly.
    std::cout.flush();
}

// Opens and closes the file for each line, so a finished line does not wait in a buffer of this
// process, and a changed folder is picked up at once. The caller holds m_lock, which keeps the
// lines in the order of the entries.
void Log::appendFileLine(const LogEntry &entry)
{
    QFile file(logFilePath());
    // A line that cannot be written is dropped from the file only. Do not report it through the
    // log: m_lock is held here, so the call would block on itself.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    // Encoded here in one piece: a text stream with its codec cost more than the line.
    const QString line = QLatin1Char('[') + entry.time().toString(QLatin1String(kTimeFormat)) + QLatin1String("][") +
                         entry.origin() + QLatin1String("] ") + entry.message() + QLatin1Char('\n');
    file.write(line.toUtf8());
}

// Writes one JSON object with the array under "Log Entries", replacing the file's earlier content,
// and throws if it cannot be opened. write() takes m_lock itself, so it must not be held here.
void Log::saveLogToFile(const QString &fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("[Log::write] couldn't open the specified file for writing.");
    QJsonObject json;
    write(json);
    file.write(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

void Log::information(const QString &message, const QDateTime &time)
{
    newEntry(message, LogEntry::leInformation, time);
}

// The bytes are decoded as UTF-8, so text with other than ASCII characters must be in that
// encoding.
void Log::information(const char *msg, const QDateTime &time)
{
    newEntry(QString::fromUtf8(msg), LogEntry::leInformation, time);
}

void Log::informationWithOrigin(const QString &message, const QString &origin, const QDateTime &time)
{
    newEntryWithOrigin(message, origin, LogEntry::leInformation, time);
}

void Log::debug(const QString &message, const QDateTime &time)
{
    newEntry(message, LogEntry::leDebug, time);
}

void Log::debugWithOrigin(const QString &message, const QString &origin, const QDateTime &time)
{
    newEntryWithOrigin(message, origin, LogEntry::leDebug, time);
}

void Log::warning(const QString &message, const QDateTime &time)
{
    newEntry(message, LogEntry::leWarning, time);
}

void Log::warningWithOrigin(const QString &message, const QString &origin, const QDateTime &time)
{
    newEntryWithOrigin(message, origin, LogEntry::leWarning, time);
}

void Log::error(const QString &message, const QDateTime &time)
{
    newEntry(message, LogEntry::leError, time);
}

void Log::errorWithOrigin(const QString &message, const QString &origin, const QDateTime &time)
{
    newEntryWithOrigin(message, origin, LogEntry::leError, time);
}

// Empties only the list in memory; the log file keeps its lines, and entries still held elsewhere
// stay valid. The signal comes after the lock is released, so that a slot can query the log.
void Log::clear()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.clear();
    }
    Q_EMIT newLogCreated();
}

unsigned long Log::messageCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<unsigned long>(m_entries.size());
}

// Returns a copy of the list, so the caller can go through it without the lock while others add or
// clear. The entries themselves are shared, not copied.
std::vector<QSharedPointer<LogEntry>> Log::entries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries;
}

// Check and access happen under one lock because another thread may clear the log after the caller
// asked for messageCount(). A caller must therefore expect the exception even for an index that
// was valid before; with three entries, index 3 throws.
QSharedPointer<LogEntry> Log::entryAt(unsigned long index) const
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (index < m_entries.size())
            return m_entries[index];
    }
    throw std::out_of_range("invalid vector subscript");
}

void Log::setConsoleLogging(LogEntry::LogEntryTypes filter)
{
    m_consoleFilter.store(int(filter));
}

// Adds one key to the given object and leaves its other keys alone.
void Log::write(QJsonObject &json) const
{
    QJsonArray array;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto &entry : m_entries) {
            QJsonObject object;
            object.insert(QStringLiteral("Time"), entry->time().toString(QLatin1String(kTimeFormat)));
            // Stored as a number, so the enum's values are part of the saved format: renumbering
            // them changes the meaning of logs saved earlier.
            object.insert(QStringLiteral("Type"), int(entry->type()));
            object.insert(QStringLiteral("Origin"), entry->origin());
            object.insert(QStringLiteral("Message"), entry->message());
            array.append(object);
        }
    }
    json.insert(QStringLiteral("Log Entries"), array);
}

// Takes the array itself, not the object write() fills. The entries are added after those present,
// so call clear() first to replace them. They are neither echoed nor written to the log file, and
// a single newLogCreated() stands for them all.
void Log::read(const QJsonArray &json)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const QJsonValue &value : json) {
            // A value that is not an object counts as an empty one, and missing keys give empty
            // texts, type 0 and an invalid time; the entry is added all the same.
            const QJsonObject object = value.toObject();
            const QString message = object.value(QStringLiteral("Message")).toString();
            const QString origin = object.value(QStringLiteral("Origin")).toString();
            const auto type = LogEntry::LogEntryType(object.value(QStringLiteral("Type")).toInt());
            const QDateTime time =
                QDateTime::fromString(object.value(QStringLiteral("Time")).toString(), QLatin1String(kTimeFormat));
            m_entries.push_back(QSharedPointer<LogEntry>::create(message, origin, type, time));
        }
    }
    Q_EMIT newLogCreated();
}

Log &MiLog()
{
    // Constructed at the first call, even if several threads arrive together, and that is when the
    // old files are rotated and the new one is emptied.
    static Log log;
    // Made by whichever thread logs first: queued calls and signals must still reach it on the application's thread.
    static const bool onApplicationThread = [] {
        // Runs once, during the first call. If no application object exists by then, the log stays
        // with the thread that made it.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            if (log.thread() != app->thread()) {
                log.moveToThread(app->thread());
            }
        }
        return true;
    }();
    Q_UNUSED(onApplicationThread)
    return log;
}
