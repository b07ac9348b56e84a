#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStringList>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace appkit {

// Makes a temporary folder the working folder of the test process (once), so the program log
// "mirelo-plenar.log" never lands in the build tree.
inline QString enterTemporaryWorkingFolder()
{
    static QTemporaryDir folder;
    static const bool entered = QDir::setCurrent(folder.path());
    Q_UNUSED(entered)
    return folder.path();
}

// One logged line as a sink saw it.
struct LoggedLine
{
    spdlog::level::level_enum level;
    std::string message;
    QThread *thread;
};

// Records what reaches a logger, with the thread that logged it.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<LoggedLine> lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        m_lines.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        m_lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size()), QThread::currentThread()});
    }
    void flush_() override {}

private:
    std::vector<LoggedLine> m_lines;
};

// Adds a capture sink to the logger for the life of the object.
class LoggerCapture
{
public:
    explicit LoggerCapture(spdlog::logger *logger) : m_logger(logger), m_sink(std::make_shared<CaptureSink>())
    {
        m_logger->sinks().push_back(m_sink);
    }
    ~LoggerCapture()
    {
        auto &sinks = m_logger->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
    std::vector<LoggedLine> lines() const { return m_sink->lines(); }
    int count(spdlog::level::level_enum level, const std::string &message) const
    {
        int n = 0;
        for (const LoggedLine &line : lines())
            n += line.level == level && line.message == message;
        return n;
    }

private:
    spdlog::logger *m_logger;
    std::shared_ptr<CaptureSink> m_sink;
};

// A child process with a home of its own and no core dump, in the given working folder.
class Child
{
public:
    explicit Child(const QString &workingFolder)
    {
        rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(workingFolder);
        // Fresh news, so a started program sends no request.
        QSettings(m_home.filePath(QStringLiteral(".config/mirelo-software/mirelo-plenar.conf")), QSettings::IniFormat)
            .setValue(QStringLiteral("LastNewsFetch"), QDate::currentDate());
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess &process() { return m_process; }
    // The home folder of the child's runs.
    QString home() const { return m_home.path(); }
    // Runs the program to its end; false when it did not end in time.
    bool run(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
    {
        m_process.start(program, arguments);
        return m_process.waitForFinished(timeoutMs);
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

// The name of the application's widget style, also under a style sheet (which wraps the style).
inline QString baseStyleName()
{
    QStyle *style = QApplication::style();
    if (auto *base = style->findChild<QStyle *>(QString(), Qt::FindDirectChildrenOnly))
        style = base;
    return style->objectName().toLower();
}

inline QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace appkit
