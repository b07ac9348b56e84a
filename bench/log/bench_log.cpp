// Cost of a log entry (memory, file line, filtered console) against a bare open-append-close of the
// same line with QFile.
#include "log/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include "benchrule.h"

#include <memory>

namespace {

// Times kCalls log entries per iteration, first through the application's Log, then by opening,
// appending to and closing a QFile for every line. Both benchmarks call dataFolder() before they
// log or ask for a path, so that Qt's standard paths lie in a temporary home. Items are iterations
// times kCalls, so 3 iterations count as 30,000 lines and the two rates compare directly.
constexpr int kCalls = 10000;

// A temporary home with the application's data folder in it.
class DataFolder
{
public:
    // The order matters: test mode puts Qt's paths below HOME, and AppDataLocation ends in the
    // organization and application names, so all of these are set before mkpath() asks for the
    // folder.
    DataFolder()
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
        QCoreApplication::setApplicationName(QStringLiteral("bench_log"));
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }

private:
    QTemporaryDir m_home;
};

DataFolder &dataFolder()
{
    static DataFolder folder;
    return folder;
}

void BM_LogInformation(benchmark::State &state)
{
    dataFolder();
    for (auto _ : state) {
        Log log;
        log.setConsoleLogging(LogEntry::LogEntryTypes());
        const QString message = QStringLiteral("benchmark message");
        for (int i = 0; i < kCalls; ++i)
            log.information(message);
        benchmark::DoNotOptimize(log.messageCount());
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
MIRELO_BENCHMARK_ONCE(BM_LogInformation)->Unit(benchmark::kMillisecond);

void BM_QFileAppendLine(benchmark::State &state)
{
    dataFolder();
    const QString path = Log::logFilePath();
    for (auto _ : state) {
        // Each iteration starts without the lines of the last one, so the file does not grow from
        // iteration to iteration.
        QFile::remove(path);
        const QString message = QStringLiteral("benchmark message");
        for (int i = 0; i < kCalls; ++i) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
                state.SkipWithError("cannot open log file");
            // Declared after file and so destroyed before it: the stream flushes its text while
            // the file is still open, and then the file closes.
            QTextStream stream(&file);
            stream << "[" << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
                   << "][] " << message << "\n";
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
MIRELO_BENCHMARK_ONCE(BM_QFileAppendLine)->Unit(benchmark::kMillisecond);

} // namespace
