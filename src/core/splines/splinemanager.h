#pragma once

#include "mireloarray.h"
#include "mirelocore.h"
#include "splines/interpolator.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>

#include <mutex>

class SelectionGroup;
class TimeSeriesData;

// The session's spline channels: for a group and a channel, a curve of the group's spline type through
// the channel's per-selection results, evaluated on the session's index time. Cached per (group,
// channel) and recomputed when either has changed since.
class MIRELO_CORE_EXPORT SplineManager : public QObject
{
    Q_OBJECT

public:
    using Column = arma::Col<double>;
    using ColumnPtr = QSharedPointer<Column>;

    explicit SplineManager(QObject *parent = nullptr);
    ~SplineManager() override;

    // The cached spline channel, computed first when missing or stale; may be null.
    // Throws std::runtime_error for a null group or channel.
    QSharedPointer<TimeSeriesData> spline(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel);

    // The curve of the type through (x, y, w), at the given times or at the index time when null.
    ColumnPtr calculateSpline(const Column &x, const Column &y, const Column &w, Interpolator::InterpolatorType type,
                              ColumnPtr at);

    // A type that the number of points can carry.
    static Interpolator::InterpolatorType interpolatorAdjustedForAvailableData(int points,
                                                                               Interpolator::InterpolatorType type);

    void pruneChannel(const QString &name);
    void pruneGroup(const QString &name);

    // While one is held (a scheme holds one for its run), every spline is computed with the user's
    // spline preferences as they were when the first hold was taken; without one, each computation
    // reads them anew.
    class PreferencesHold
    {
    public:
        explicit PreferencesHold(SplineManager *manager);
        ~PreferencesHold();
        PreferencesHold(const PreferencesHold &) = delete;
        PreferencesHold &operator=(const PreferencesHold &) = delete;

    private:
        SplineManager *m_manager;
    };

public Q_SLOTS:
    void clear();
    void updateSpline(QSharedPointer<SelectionGroup> g, QSharedPointer<TimeSeriesData> t);
    void update(QList<QSharedPointer<SelectionGroup>> sglist,
                QList<QSharedPointer<TimeSeriesData>> tlist = QList<QSharedPointer<TimeSeriesData>>());

Q_SIGNALS:
    void updateStart();
    void updateFinished();

private:
    using Key = QPair<QString, QString>; // (group name, channel name)

    // Where the fit breaks into segments fitted apart (the user's preference), read once per update.
    struct Discontinuities
    {
        QString mode;
        double gapSeconds = 0.0;
        static Discontinuities fromSettings();
    };

    void computeSpline(QSharedPointer<SelectionGroup> g, QSharedPointer<TimeSeriesData> t,
                       const Discontinuities &discontinuities);
    // The held preferences, else those of the settings now.
    Discontinuities discontinuities();

    std::mutex m_holdMutex;
    int m_holds = 0;
    Discontinuities m_held;

    QHash<Key, QSharedPointer<TimeSeriesData>> m_splines;
};
