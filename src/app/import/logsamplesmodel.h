#pragma once

#include "import/logfilerecord.h"
#include "mireloarray.h"

#include <QAbstractTableModel>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QPair>

// The laser-log samples of the chosen laser-log files, one row per sample, file after file; the
// files are read on workers.
class LogSamplesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using LogFile = LogFileRecord;

    enum Roles {
        LogFileRole = Qt::UserRole + 1,
        LogSampleRole,
        SampleOffsetRole,
        DestinationRole,
        SampleExcludedRole,
        StartCropRole,
        EndCropRole
    };

    explicit LogSamplesModel(QObject *parent = nullptr);
    ~LogSamplesModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Reads the files on the global pool; the rows change when all of them are read.
    void loadFiles(const QStringList &paths);
    QList<LogFile> logFiles() const;
    QList<LogSample> samples() const;
    // Adds a log file's record; its samples become the last rows.
    void appendLogFile(const LogFile &file);
    // Puts file in the place of the records of its name (after the others when there is none);
    // a file without samples only removes them.
    void putLogFile(const LogFile &file);
    void refresh(bool resetOffsets);
    void renameDestination(const QString &oldName, const QString &newName);
    // Whether files are being read.
    bool isLoading() const { return m_watcher.isRunning(); }

    // The file and sample of a row; throw std::runtime_error("Invalid log sample index") beyond the rows.
    const LogFile &fileForIndex(const QModelIndex &index) const;
    LogFile &fileForIndex(const QModelIndex &index);
    const LogSample &sampleForIndex(const QModelIndex &index) const;
    LogSample &sampleForIndex(const QModelIndex &index);

    // Reads one laser-log file (any thread), matching names with the current settings and materials.
    static LogFile readLogFile(const QString &path);
    static QHash<QString, arma::vec> laserData(const QList<LogSample> &samples);
    static QPair<arma::vec, arma::vec> onOffSignal(const QList<LogSample> &samples, bool applyOffset);

Q_SIGNALS:
    void logsProcessed();

private:
    // One file's read: its record, or the reason it could not be read.
    struct Loaded
    {
        LogFile file;
        QString error;
    };

    void onLoadFinished();
    QPair<int, int> locate(int row) const;

    QList<LogFile> m_logFiles;
    QFuture<Loaded> m_future;
    QFutureWatcher<Loaded> m_watcher;
};
