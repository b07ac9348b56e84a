/*
 * Declares the store that a program asks for channels, imported records, selection groups and the
 * common time base, and that announces changes through Qt signals. Channels lie in six lists
 * chosen by type, and nine mutexes, indexed by one enum, guard these lists, the record lists and
 * the group list. The active group and selection have a mutex of their own, since worker threads
 * read them. List getters return by value lists of shared pointers, so a caller can walk a result
 * after the store has changed. Raw data enters through the slots, while derived channels are
 * registered as Intermediate.
 */
#pragma once

#include "channels/timeseriesdata.h"
#include "mireloarray.h"
#include "mirelocore.h"
#include "records/importedlaserlogfile.h"
#include "records/importedmassspecfile.h"
#include "records/laserlogsample.h"
#include "records/mireloimportedfile.h"
#include "records/mirelosamplemetadata.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <mutex>

// The store of one session's data: channels, file and sample records, groups and the time base.
class MIRELO_CORE_EXPORT DataManager : public QObject
{
    Q_OBJECT

public:
    using Column = arma::Col<double>;
    using ColumnPtr = QSharedPointer<Column>;
    using ChannelPtr = QSharedPointer<TimeSeriesData>;
    using ChannelList = QList<ChannelPtr>;

    explicit DataManager(QObject *parent = nullptr);
    ~DataManager() override;

    // Takes a single type, where the lookups below take a set of types: listIndex() has a list
    // index for single types only.
    void registerTimeSeries(TimeSeriesData::TimeSeriesType type, ChannelPtr series, bool replace);

    ChannelList timeSeriesList(TimeSeriesData::TimeSeriesTypes types, const QVariantMap &filter) const;
    ChannelPtr timeSeries(const QString &name, TimeSeriesData::TimeSeriesTypes types) const;
    // The channel of that name, or null where there is none.
    ChannelPtr findTimeSeries(const QString &name, TimeSeriesData::TimeSeriesTypes types) const;
    ChannelPtr timeSeriesAt(int index, TimeSeriesData::TimeSeriesTypes types) const;
    ChannelPtr timeSeriesByElement(const QString &element) const;
    ChannelPtr timeSeriesByMass(TimeSeriesData::TimeSeriesType type, double mass, double tolerance) const;
    int timeSeriesCount(TimeSeriesData::TimeSeriesTypes types) const;
    bool timeSeriesExists(const QString &name, TimeSeriesData::TimeSeriesTypes types) const;
    QStringList channelList(TimeSeriesData::TimeSeriesTypes types, const QString &filterText) const;
    bool nameExists(const QList<QSharedPointer<SelectionGroup>> &groups, const QString &name) const;
    bool nameExists(const ChannelList &channels, const QString &name) const;
    QVariantMap metadata(QSharedPointer<Selection> selection) const;
    static QStringList listOfElementSymbols();

    // The shared pointer comes by value, so the channel lives at least until the call returns,
    // even when the store held the last other reference.
    void removeTimeSeries(ChannelPtr series);
    void removeTimeSeriesByType(TimeSeriesData::TimeSeriesTypes types);
    void reset();

    // Record lists and data intake.
    void appendFileToFileList(QSharedPointer<MireloImportedFile> file);
    void appendSampleToSampleList(QSharedPointer<MireloSampleMetaData> sample);
    void appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample> sample);
    QDateTime getFileStartTime(const QDir &path) const;
    QDateTime getFileEndTime(const QDir &path) const;
    bool checkIfMSFileAlreadyLoaded(const QDir &path) const;
    bool checkForFileOverlap(const QString &name, const QDateTime &start, const QDateTime &end,
                             const QString &machineName) const;
    // Copies with blocks of their own, made under the list's lock (not to be held by the caller when it asks).
    QList<QSharedPointer<MireloImportedFile>> importedFilesList() const;
    QList<QSharedPointer<MireloSampleMetaData>> samplesMetaDataList() const;
    QList<QSharedPointer<LaserLogSample>> laserLogSamples() const;
    QList<QSharedPointer<ImportedMassSpecFile>> importedMassSpecFiles() const;
    QList<QSharedPointer<ImportedLaserLogFile>> importedLaserLogFiles() const;
    // Pair this with its unlock on the same thread, on early returns and exceptions too, or the
    // list stays locked. std::mutex is not recursive, so between the two calls do not lock again
    // or ask for importedFilesList(), which needs the same lock.
    void lockImportedFilesList();
    void unlockImportedFilesList();
    void lockImportedSamplesList();
    void unlockImportedSamplesList();
    void lockImportedLaserLogsList();
    void unlockImportedLaserLogsList();

    // Index time and total beam.
    void setIndexTime(ColumnPtr indexTime);
    void setIndexTimeToLongestTimeSeries();
    void clearIndexTime();
    ColumnPtr indexTime() const;
    ColumnPtr totalBeam() const;
    int totalBeamNoOfPnts() const;
    double totalBeam_max() const;
    double totalBeam_min() const;
    double globalStartTimeInSec() const;
    double globalEndTimeInSec() const;
    double globalStartTimeInMilliSec() const;
    double globalEndTimeInMilliSec() const;
    QDateTime globalStartTime() const;
    QDateTime globalEndTime() const;

    TimeSeriesData::StatsMethod baselineStatsMethod() const;
    TimeSeriesData::StatsMethod normalStatsMethod() const;
    void setBaselineStatsMethod(TimeSeriesData::StatsMethod method);
    void setNormalStatsMethod(TimeSeriesData::StatsMethod method);

    QSharedPointer<SelectionGroup> createSelectionGroup(const QString &name, SelectionGroup::SelectionGroupType type);
    void addSelectionGroup(QSharedPointer<SelectionGroup> group, bool emitSignals);
    // Also undoes the group's wiring, so a group adopted again is wired once.
    void removeSelectionGroup(QSharedPointer<SelectionGroup> group);
    QSharedPointer<SelectionGroup> selectionGroup(const QString &name) const;
    QStringList selectionGroupNames() const;
    bool containsSelectionGroup(QSharedPointer<SelectionGroup> group) const;
    bool isSelectionGroup(const QString &name) const;
    QSharedPointer<SelectionGroup> firstBaselineGroup() const;
    bool haveBaselineGroup() const;
    QList<QSharedPointer<SelectionGroup>> selectionGroups() const;
    QList<QSharedPointer<SelectionGroup>> selectionGroups(SelectionGroup::SelectionGroupTypes types) const;
    // The worst error status over the selections of the groups (empty: every group); sesOK when
    // there is nothing to check.
    Selection::SelectionErrorStatus checkSelections(QList<QSharedPointer<SelectionGroup>> groups) const;

    // The shared pointer keeps the group alive for a worker even if another thread makes a
    // different group active meanwhile. Ask once and test that result: a call of
    // activeSelectionGroupIsNull() followed by this one may see two different states.
    QSharedPointer<SelectionGroup> activeSelectionGroup() const;
    void setActiveSelectionGroup(QSharedPointer<SelectionGroup> group);
    QSharedPointer<Selection> activeSelection() const;
    void setActiveSelection(QSharedPointer<Selection> selection);
    bool activeSelectionIsNull() const;
    bool activeSelectionGroupIsNull() const;

    // Derived channels, all registered as Intermediate.
    double convertISUnits(const QString &units, double value);
    void createTimeSeriesFromMetaData(const QString &propertyName, QList<QSharedPointer<Selection>> selections,
                                      const QString &outputName, double fillValue, double missingValue);
    void createTimeSeriesFromSums(ChannelPtr source, const QString &outputName,
                                  const QList<QPair<QDateTime, QDateTime>> &intervals, bool overwrite,
                                  bool interpolate);
    void createTimeSeriesFromSums(ChannelPtr source, const QString &outputName,
                                  const QList<QSharedPointer<Selection>> &selections, double windowLength,
                                  double windowGap, bool overwrite, bool interpolate);

    // The store's part of a saved session.
    QJsonObject write();
    void read(const QJsonObject &json);

Q_SIGNALS:
    void dataChanged();
    void channelCreated(const QString &channel);
    void channelChanged(const QString &channel);
    void channelDeleted(const QString &channel);
    void logsChanged();
    // The shared pointers in these signals let a receiver keep a record, group or selection in use
    // after the store has let go of it. A queued connection copies the arguments, so their types
    // must be known to Qt's meta-type system.
    void logFileAdded(QSharedPointer<MireloImportedFile> file, int index);
    void logFileRemoved(QSharedPointer<MireloImportedFile> file, int index);
    void dataFileAdded(QSharedPointer<MireloImportedFile> file, int index);
    void dataFileRemoved(QSharedPointer<MireloImportedFile> file, int index);
    void selectionsChanged();
    void selectionChanged(QSharedPointer<Selection> s);
    void selectionPropertiesChanged();
    void activeSelectionChanged();
    void selectionsCreated(QSharedPointer<SelectionGroup> g, QList<QSharedPointer<Selection>> sels);
    void selectionsDeleted(QSharedPointer<SelectionGroup> g, QList<QSharedPointer<Selection>> sels);
    void activeSelectionGroupChanged();
    void selectionGroupsChanged();
    void selectionGroupChanged(QSharedPointer<SelectionGroup> g);
    void selectionGroupDeleted(QSharedPointer<SelectionGroup> g);
    void selectionGroupCreated(QSharedPointer<SelectionGroup> g);
    // The selection is null unless the sender names one, so a receiver has to test it.
    void requestTimeRange(const QDateTime &start, const QDateTime &end,
                          QSharedPointer<Selection> sel = QSharedPointer<Selection>());
    void drsAboutToRun();
    void drsFinishedSuccessfully();

public Q_SLOTS:
    // Being slots, these methods can also be called by name through Qt's meta-object system.
    // Renaming one or changing its parameters can therefore break a caller without a compile
    // error.
    void registerTimeSeriesFromMireloArrays(const QString &typeString, const QString &name,
                                            const QVariantMap &properties, const MireloArray &data,
                                            const MireloArray &time = MireloArray());
    // The arrays come as raw pointers, so the signature hands over no ownership and the caller
    // must keep them valid for the whole call. The last three lists default to empty and may be
    // left out.
    bool addRawDataToInputData(const QString &sampleName, const QStringList &channels,
                               const QHash<QString, MireloArray *> &inputdata, MireloArray *inputtime,
                               const QDateTime &sampleStartTime, const QDateTime &sampleEndTime, int nlines,
                               const QString &machineName, const QList<float> &dwellTimeList = QList<float>(),
                               const QList<QPair<QString, QString>> &massesList = QList<QPair<QString, QString>>(),
                               const QStringList &collectorNames = QStringList());
    void unloadFileData(const QString &filePath);
    void calculateTotalBeam();
    double calculateAvgMSsampInterval();
    void unloadLaserLogFile(const QString &pathToLogFile);
    QString dateFormatPrompt();
    QSharedPointer<ImportedLaserLogFile> importLaserLog(const QString &fileName, double offset_s = -1111111111);
    void applyOffsetToLaserLogSamples(const QString &pathToLogFile, double newOffset, bool adjustTime = true);
    QMap<QString, QVariant> importMirelo3ISFile(const QString &fileName = QString(), bool applyToRMs = false);

protected:
    // Identifies the set of loaded mass-spectrometer files.
    uint indexHash() const;

private:
    // List (and lock) index of a single channel type; -1 for anything else.
    static int listIndex(TimeSeriesData::TimeSeriesType type);
    // Static and without arguments, so the mutex cannot belong to one store: every instance gets
    // the same one.
    static std::mutex &sessionLock();
    // The index must be 0 to 5; rule out the -1 of listIndex() first, as it is no element of
    // m_channels. The list is a copy, but the channels in it are shared.
    ChannelList copyList(int index) const;
    // The first Input channel with more points than every one before it; null when none has points.
    static ChannelPtr longestChannel(const ChannelList &inputs);
    // A block's time column and, once a channel has been made from it, its bounds.
    struct BlockTime
    {
        // A reference, not a copy: the column must outlive this struct.
        const Column &column;
        // While this is false, min and max are only the initial 0 and say nothing about the
        // column. makeInputChannel() takes the struct by non-const reference, so bounds found for
        // the first channel of a block can serve the block's other channels.
        bool bounded = false;
        double min = 0.0;
        double max = 0.0;
    };
    ChannelPtr makeInputChannel(const QString &name, const QString &key, BlockTime &time, const Column &data,
                                const QString &machineName, int index, const QList<float> &dwellTimeList,
                                const QList<QPair<QString, QString>> &massesList,
                                const QStringList &collectorNames) const;
    // The connections belong in m_groupWiring, from where unwireGroups() can undo them. The key
    // there is a raw pointer that does not keep the group alive, so an entry must go before its
    // group is freed, or a new group at the same address would look wired already.
    void wireGroup(const QSharedPointer<SelectionGroup> &group, bool created);
    void unwireGroups(const QList<QSharedPointer<SelectionGroup>> &groups);
    // Registers a derived channel in place of any of its name, computed before anything is removed.
    void replaceDerivedChannel(ChannelPtr channel);

    // The values are array positions. 0 to 5 index both m_channels and m_locks, so laser log
    // channels are m_channels[5] under m_locks[5]; 6 to 8 index m_locks only, 8 being the last of
    // its nine. A new channel type needs a place among the first values, which shifts the later
    // ones, and larger arrays as well as an answer from listIndex().
    enum LockIndex : int {
        InputLock = 0,
        IntermediateLock = 1,
        OutputLock = 2,
        SplineLock = 3,
        TempLock = 4,
        LaserLogLock = 5,
        ImportedFilesLock = 6,
        ImportedSamplesLock = 7,
        GroupListLock = 8
    };

    // Strong references: a group or selection that has left the lists stays alive until these are
    // reset.
    QSharedPointer<SelectionGroup> m_activeSelectionGroup;
    QSharedPointer<Selection> m_activeSelection;
    // Guards the active group and selection, which workers read.
    mutable std::mutex m_activeLock;
    ChannelList m_channels[6];
    mutable std::mutex m_locks[9];
    QList<QSharedPointer<SelectionGroup>> m_groups;
    // Connections of each wired group, under the group-list lock.
    QHash<const SelectionGroup *, QList<QMetaObject::Connection>> m_groupWiring;
    ColumnPtr m_indexTime;
    ColumnPtr m_totalBeam;
    quint32 m_indexHash = 0;
    QList<QSharedPointer<MireloImportedFile>> m_files;
    QList<QSharedPointer<ImportedMassSpecFile>> m_massSpecFiles;
    QList<QSharedPointer<ImportedLaserLogFile>> m_laserLogFiles;
    QList<QSharedPointer<MireloSampleMetaData>> m_samples;
    QList<QSharedPointer<LaserLogSample>> m_laserLogSamples;
    // Atomic, so the methods can be read and set from different threads without a mutex. The two
    // are still separate values: a reader may see a new baseline method beside the old normal one.
    // The defaults differ, with outlier rejection for normal selections only.
    std::atomic<TimeSeriesData::StatsMethod> m_baselineStatsMethod{TimeSeriesData::smMeanNoOutlierRejection};
    std::atomic<TimeSeriesData::StatsMethod> m_normalStatsMethod{TimeSeriesData::smMean3SDOutlierRejection};
};
