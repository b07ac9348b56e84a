/*
 * Implements a log entry whose state is guarded by one mutex per object. Each getter returns a
 * copy made under the lock, so a caller never holds a reference into an entry that another thread
 * may be changing. Origin text is built in one place, setSource, which the static sourceOrigin
 * reuses through a temporary entry.
 */
#include "log/logentry.h"

LogEntry::LogEntry() = default;

// Stores the origin text as given; file and source text stay empty and the line number stays 0
// until a setter fills them.
LogEntry::LogEntry(const QString &message, const QString &origin, LogEntryType type, const QDateTime &time)
    : m_message(message), m_origin(origin), m_time(time), m_type(type)
{
}

LogEntry::LogEntry(const LogEntry &other)
{
    // Only the source needs locking, as no other thread can know the new object yet. One lock
    // across all the copies keeps the fields consistent with each other.
    std::lock_guard<std::mutex> guard(other.m_lock);
    m_message = other.m_message;
    m_origin = other.m_origin;
    m_file = other.m_file;
    m_sourceText = other.m_sourceText;
    m_lineno = other.m_lineno;
    m_time = other.m_time;
    m_type = other.m_type;
}

LogEntry::~LogEntry() = default;

QString LogEntry::message() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_message;
}

QString LogEntry::origin() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_origin;
}

QString LogEntry::file() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_file;
}

int LogEntry::lineno() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lineno;
}

QDateTime LogEntry::time() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_time;
}

LogEntry::LogEntryType LogEntry::type() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_type;
}

void LogEntry::setMessage(const QString &message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_message = message;
}

void LogEntry::setOrigin(const QString &origin)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_origin = origin;
}

void LogEntry::setFile(const QString &file)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_file = file;
}

void LogEntry::setLineno(int lineno)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_lineno = lineno;
}

void LogEntry::setTime(const QDateTime &time)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_time = time;
}

void LogEntry::setType(LogEntryType type)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_type = type;
}

void LogEntry::setSource(const char *file, int line, const QString &text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_file = QString::fromUtf8(file);
    m_lineno = line;
    m_sourceText = text;
    m_origin = m_file + QLatin1Char(':') + QString::number(line) + QLatin1Char(' ') + text;
}

QString LogEntry::sourceOrigin(const char *file, int line, const QString &text)
{
    LogEntry entry;
    entry.setSource(file, line, text);
    return entry.origin();
}

QString LogEntry::qualifiedFunctionName(const char *signature)
{
    const QString text = QString::fromUtf8(signature);
    int end = text.indexOf(QLatin1Char('('));
    // Text without a parameter list is searched to its end.
    if (end < 0)
        end = text.size();
    // Skip the return type: the name starts after the last blank outside template brackets.
    int depth = 0;
    // For "void Foo::bar(int)", end is 13 and the blank at 4 sets start to 5, so the result is the
    // 8 characters "Foo::bar". In "QMap<int, QString> Foo::bar()" the blank after the comma is at
    // depth 1 and is passed over.
    int start = 0;
    for (int i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>'))
            --depth;
        else if (c == QLatin1Char(' ') && depth == 0)
            start = i + 1;
    }
    return text.mid(start, end - start);
}
