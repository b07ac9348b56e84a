#pragma once

#include "mirelocore.h"
#include "results/groupstatsstruct.h"
#include "results/result.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWeakPointer>

#include <atomic>
#include <functional>
#include <mutex>

class Selection;
class SelectionGroup;
class TimeSeriesData;

// The session's results: one per selection and channel name, computed on first use and kept until an
// update recomputes it, its channel is pruned or the cache is cleared. Also group statistics, reference-
// material uncertainties, associated results and the propagation of excess errors.
class MIRELO_CORE_EXPORT ResultsManager : public QObject
{
    Q_OBJECT

public:
    enum OutlierRejectionType : int { None = 0, TwoSDRejection = 1, ThreeSDRejection = 2 };
    Q_ENUM(OutlierRejectionType)

    enum AverageType : int { Mean = 0, Median = 1, WeightedMean = 2 };
    Q_ENUM(AverageType)

    enum UncertaintyType : int {
        TwoSDabsolute = 0,
        TwoSDpercent = 1,
        TwoSDppm = 2,
        TwoSEabsolute = 3,
        TwoSEpercent = 4,
        TwoSEppm = 5
    };
    Q_ENUM(UncertaintyType)

    using AssociatedResultFunction = std::function<Result(QSharedPointer<Selection>)>;

    explicit ResultsManager(QObject *parent = nullptr);
    ~ResultsManager() override;

    // The address of the cached result, computed first when absent; valid until clear or pruneChannel.
    Result *result_ptr(const QSharedPointer<Selection> &s, const QSharedPointer<TimeSeriesData> &t);
    // Drops the results of one channel name from every selection.
    void pruneChannel(const QString &channelName);
    GroupStatsStruct groupStats(const QSharedPointer<SelectionGroup> &group,
                                const QSharedPointer<TimeSeriesData> &channel, OutlierRejectionType rejection,
                                AverageType average, UncertaintyType form, bool usePropagated);

    void registerAssociatedResult(const QString &name, AssociatedResultFunction function);
    Result associatedResult(QSharedPointer<Selection> s, const QString &name);
    QStringList associatedResultNames() const;
    void updateAssociatedResults(QStringList names, QList<QSharedPointer<Selection>> selections);
    void updateAssociatedResults(QStringList names, QList<QSharedPointer<SelectionGroup>> groups);

Q_SIGNALS:
    void updateStart();
    void updateFinished();

public Q_SLOTS:
    void setEnabled(bool b);
    void clear();
    void update(QList<QSharedPointer<Selection>> slist = QList<QSharedPointer<Selection>>(),
                QList<QSharedPointer<TimeSeriesData>> tlist = QList<QSharedPointer<TimeSeriesData>>());
    void update(QList<QSharedPointer<SelectionGroup>> sglist,
                QList<QSharedPointer<TimeSeriesData>> tlist = QList<QSharedPointer<TimeSeriesData>>());
    void propagateErrors(QList<QSharedPointer<SelectionGroup>> sglist, QList<QSharedPointer<TimeSeriesData>> tlist,
                         QSharedPointer<TimeSeriesData> nonDriftCorrectedChannel, const QString &rmName);
    void addRefMatUncertsInQuad(QList<QSharedPointer<SelectionGroup>> sglist = QList<QSharedPointer<SelectionGroup>>(),
                                QList<QSharedPointer<TimeSeriesData>> tlist = QList<QSharedPointer<TimeSeriesData>>());
    void addRefMatUncertsInQuad(QList<QSharedPointer<Selection>> sellist, QList<QSharedPointer<TimeSeriesData>> tlist);

private Q_SLOTS:
    Result computeResult(const QSharedPointer<Selection> &s, const QSharedPointer<TimeSeriesData> &t);

public:
    Q_INVOKABLE void read(const QJsonObject &json);
    Q_INVOKABLE void write(QJsonObject &json) const;
    Q_INVOKABLE Result result(const QSharedPointer<Selection> &s, const QSharedPointer<TimeSeriesData> &t);
    Q_INVOKABLE double value(const QSharedPointer<Selection> &s, const QSharedPointer<TimeSeriesData> &t);
    Q_INVOKABLE double uncertainty(const QSharedPointer<Selection> &s, const QSharedPointer<TimeSeriesData> &t);
    Q_INVOKABLE double groupMean(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel);
    Q_INVOKABLE bool isEnabled() const;
    // Whether results of the channel of that name carry limits of detection (concentrations do).
    static bool hasLimitsOfDetection(const QString &channelName);

private:
    // What a group-statistics entry was made from besides its key.
    struct GroupStatsTag
    {
        int rejection;
        int average;
        int form;
        bool usePropagated;
        quint64 generation;
    };

    QList<QSharedPointer<Selection>> allSelections() const;
    void changed() { m_generation.fetch_add(1, std::memory_order_acq_rel); }

    // Never copied: a detach would move the entries whose addresses result_ptr hands out.
    QHash<QSharedPointer<Selection>, QHash<QString, Result>> m_results;
    QHash<QString, QHash<QSharedPointer<Selection>, Result>> m_associatedResults;
    QHash<QString, AssociatedResultFunction> m_associatedResultFunctions;
    QHash<QString, GroupStatsStruct> m_groupStatsCache;
    std::atomic<bool> m_enabled{true};
    std::mutex m_mutex;

    // Writers through result addresses and the removers; taken before m_mutex, never across a signal.
    std::recursive_mutex m_writerMutex;
    // Raised on every store into or removal from m_results and every propagated-uncertainty write.
    std::atomic<quint64> m_generation{0};
    // Guards the group-statistics cache and its tags; never held while results are fetched.
    std::mutex m_groupStatsMutex;
    QHash<QString, GroupStatsTag> m_groupStatsTags;
    // The key text last built for a group and channel object, so that a repeated request skips building it.
    struct GroupStatsKeyMemo
    {
        QWeakPointer<SelectionGroup> group;
        QWeakPointer<TimeSeriesData> channel;
        quint32 groupHash;
        quint32 channelHash;
        QString key;
        // The cache entry and tag of the key, while both are in the cache; a hit reads them without the key.
        const GroupStatsTag *tag = nullptr;
        const GroupStatsStruct *stats = nullptr;
    };
    QHash<QPair<const void *, const void *>, GroupStatsKeyMemo> m_groupStatsKeys;
    // Raised under m_groupStatsMutex on every change of the cache, its tags or the memos: while it stands, a
    // thread's copy of an entry it was served is what the memo would serve again.
    std::atomic<quint64> m_groupStatsVersion{0};
    // Tells this manager's copies from those of a manager that lived at the same address.
    const quint64 m_instance;
};
