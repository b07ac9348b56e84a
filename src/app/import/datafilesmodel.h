#pragma once

#include "mireloarray.h"
#include "records/logsample.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>

#include <memory>

class AbstractImporter;

// Channel name -> the channel's values.
using DataHash = QHash<QString, QSharedPointer<arma::vec>>;

// The instrument data files chosen in the import window, one row per file an importer reads,
// previewed on workers.
class DataFilesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct DataFile
    {
        QString path;
        QString fileName;
        QString status;
        QStringList sampleNames;
        QStringList channelNames;
        quint64 sizeInBytes = 0;
        QDateTime startTime;
        QDateTime endTime;
        double duration = 0.0;
        bool excluded = false;
        // The importer that accepted the file; the model owns those of its rows.
        AbstractImporter *importer = nullptr;
        DataHash data;
        QSharedPointer<arma::vec> time;
        double offset = 0.0;
        QList<LogSample> logSamples;
        QHash<QString, QPair<QString, QString>> masses;
        QHash<QString, double> dwellTimes;
        // The sample name written in the file, where the file's own name replaced it.
        QString internalName;
        // How the time stamp was read, where its format was guessed.
        QString dateNote;
        // What the file lost that its importer read around (rows left out, channels missing).
        QStringList warnings;
    };

    enum Roles {
        DataFileRole = Qt::UserRole,
        ChannelNamesRole,
        SampleNamesRole,
        StartTimeRole,
        EndTimeRole,
        DurationRole,
        SizeRole,
        DataRole,
        TimeRole,
        OffsetRole,
        ExcludedRole
    };

    explicit DataFilesModel(QObject *parent = nullptr);
    ~DataFilesModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Probes and previews every file on the global pool; rows appear as files finish.
    void loadFiles(const QStringList &paths);
    // Probes and previews one file on the calling thread; the caller owns the record's importer.
    DataFile loadDataFile(const QString &path) const;
    // With a date format, its importer reads the file with it (given as the dynamic property dateKey), the
    // stored preference left as it is.
    static DataFile loadDataFile(const QString &path, bool ignoreLogSamples, const QString &dateKey = QString(),
                                 const QString &dateFormat = QString());
    // Reads the row's file again with another Agilent or X Series date format (guessed against
    // reference when empty). Runs one at a time.
    void reprocess(const QModelIndex &index, const QString &format, const QDateTime &reference);
    // Reads the rows' files again with a format guessed from their own date texts, one format for
    // all where it converts them; reference (a laser log's time) picks among candidates when valid.
    // The stored format is not changed: a format that read a file is offered (guessedFormats).
    void reprocessAutomatically(const QModelIndexList &indexes, const QDateTime &reference);
    // The date formats, by settings key, that read files of this import where they differ from the stored
    // preference: used for this import, to be kept only when the user says so (keepGuessedFormats).
    QHash<QString, QString> guessedFormats() const { return m_guessedFormats; }
    // Stores the offered formats as the preferences for later imports.
    void keepGuessedFormats();
    // The laser logs' time that guesses of a new load aim at; invalid without laser logs.
    void setReferenceTime(const QDateTime &reference) { m_referenceTime = reference; }
    // Whether files are being loaded or read again.
    bool busy() const { return m_loadPending || m_reprocessing; }
    static QPair<arma::vec, arma::vec> combinedChannel(QList<DataFile> files, const QString &channel);
    QList<DataFile> dataFiles() const;
    void resetOffsets();

    QFutureWatcher<DataFile> m_watcher;
    bool m_ignoreLogSamples = false;

Q_SIGNALS:
    void dataProcessed();
    void logSamplesProcessed(DataFilesModel::DataFile file, QList<LogSample> logSamples);
    void guessedFormatsChanged();

private:
    // The importers of a run that the model took over; the others go when the run ends.
    using Adopted = std::shared_ptr<QSet<AbstractImporter *>>;
    struct Reprocessing
    {
        QPersistentModelIndex index;
        QString key;
        QString format;
        QDateTime reference;
        bool agilent = true;
        QString path;
        // A guessed format, said so in the row's note when the file reads with it.
        bool remember = false;
        QString text;
    };

    void onResultReady(int position);
    void onLoadFinished();
    void adopt(AbstractImporter *importer, const Adopted &from);
    void dropImportersNotIn(const QList<DataFile> &kept, const QList<DataFile> &before);
    void startNextReprocessing();
    // Guesses formats for the rows whose time stamps failed or lie far from the others'.
    void repairTimeStamps();
    // The file's own name for rows whose sample name is shared with another row.
    void makeNamesUnique();
    bool plausible(const DataFile &file, const QDateTime &reference) const;
    QDateTime medianStart() const;
    void onReprocessingFinished();
    // Deletes the importers a run hands over that the model did not take, once the run ends.
    static void releaseWhenDone(const QFuture<DataFile> &future, const Adopted &adopted);

    QList<DataFile> m_dataFiles;
    QFuture<DataFile> m_future;
    Adopted m_adopted;
    QList<Reprocessing> m_reprocessQueue;
    bool m_reprocessing = false;
    bool m_loadPending = false;
    Reprocessing m_current;
    QHash<QString, QString> m_guessedFormats;
    QDateTime m_referenceTime;
    QFuture<DataFile> m_reprocessFuture;
    QFutureWatcher<DataFile> m_reprocessWatcher;
};

Q_DECLARE_METATYPE(QSharedPointer<arma::vec>)
Q_DECLARE_METATYPE(DataHash)
Q_DECLARE_METATYPE(DataFilesModel::DataFile)
