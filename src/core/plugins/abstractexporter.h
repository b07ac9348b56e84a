#pragma once

#include "mirelocore.h"
#include "plugins/exportconfig.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <exception>

class Selection;
class SelectionGroup;
class TimeSeriesData;

// Base of every exporter plug-in: result tables and the session writer. It runs exportData as a
// session task and gives derived exporters the channels, groups and selections the configuration
// asks for.
class MIRELO_CORE_EXPORT AbstractExporter : public QObject
{
    Q_OBJECT

public:
    enum SortOption : int { soGroup = 0, soTime = 1, soName = 2 };

    AbstractExporter();
    ~AbstractExporter() override;

    QString fileName();
    void setFileName(QString fileName);
    ExportConfig config();
    void setConfig(ExportConfig config);

    QList<QSharedPointer<TimeSeriesData>> listOfChannelsToExport();
    QList<QSharedPointer<SelectionGroup>> listOfGroupsToExport();
    QList<QSharedPointer<Selection>> listOfSelectionsToExport();
    // Stable sorts by each key in turn: the last key is the primary one.
    QList<QSharedPointer<Selection>> sortSelections(QList<SortOption> options);

    // Whether the last run of exportData ended with an exception.
    bool failed() const;

    // Blocks until a worker run started by exportDataAsync has ended, its finished emitted;
    // returns at once when there is none. Not for the worker itself.
    void waitForFinished();

Q_SIGNALS:
    void finished();
    void task(QString);
    void progress(int);
    void message(QString);

public Q_SLOTS:
    // Writes the file; emits finished exactly once at the end, also after a failure.
    virtual void exportData() = 0;
    // Runs exportData as a session task, on the global pool when "Multithreading/Exporters" is true.
    void exportDataAsync();

private:
    void failExport(std::exception_ptr error);

    QString m_fileName;
    ExportConfig m_config;
    QFuture<void> m_future;
    QFutureWatcher<void> m_watcher;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_finishedEmitted{false};
};
