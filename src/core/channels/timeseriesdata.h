#pragma once

#include "channels/columnbounds.h"
#include "mireloarray.h"
#include "mirelocore.h"

#include <QFlags>
#include <QJsonObject>
#include <QObject>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <mutex>

class DataManager;
class Selection;
class SelectionGroup;
class TimeSeriesSegment;
class TimeSeriesStats;

// One channel: a time series on the session's time base.
class MIRELO_CORE_EXPORT TimeSeriesData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString machine READ machineName WRITE setMachineName NOTIFY machineNameChanged)
    Q_PROPERTY(int points READ length)
    Q_PROPERTY(TimeSeriesData::TimeSeriesType type READ type WRITE setType)
    Q_PROPERTY(QString units READ units WRITE setUnits)
    Q_PROPERTY(double dwellTime READ dwellTimeInMSecs WRITE setDwellTimeInMSecs NOTIFY dwellTimeChanged)

public:
    enum TimeSeriesType : int { tsInput = 1, tsIntermediate = 2, tsOutput = 4, tsSpline = 8, tsTemp = 16 };
    Q_ENUM(TimeSeriesType)
    Q_DECLARE_FLAGS(TimeSeriesTypes, TimeSeriesType)

    enum StatsMethod : int {
        smMeanNoOutlierRejection = 0,
        smMean2SDOutlierRejection = 1,
        smMean3SDOutlierRejection = 2,
        smMedianMADNoOutlierRejection = 3,
        smMedianMAD2SDOutlierRejection = 4,
        smMedianMAD3SDOutlierRejection = 5,
        smGeoMeanNoOutlierRejection = 6,
        smGeoMean2SDOutlierRejection = 7,
        smGeoMean3SDOutlierRejection = 8,
        Default = 9
    };
    Q_ENUM(StatsMethod)

    using Column = arma::Col<double>;
    using ColumnPtr = QSharedPointer<Column>;

    static const TimeSeriesTypes AllTimeSeriesTypes;

    TimeSeriesData(const QString &name, TimeSeriesType type, ColumnPtr time, ColumnPtr data);
    explicit TimeSeriesData(const QJsonObject &json);
    ~TimeSeriesData() override;

    // A channel on the time column of `other`, left as the public constructor would leave it; the
    // time bounds are taken from `other` instead of scanning the shared column again.
    static QSharedPointer<TimeSeriesData> onTimeOf(const TimeSeriesData &other, const QString &name,
                                                   TimeSeriesType type, ColumnPtr data);
    // The same with the data bounds taken while `data` was filled.
    static QSharedPointer<TimeSeriesData> onTimeOf(const TimeSeriesData &other, const QString &name,
                                                   TimeSeriesType type, ColumnPtr data, const ColumnBounds &dataBounds);
    // A channel whose bounds were taken while its columns were filled, left as the public constructor
    // would leave it. Each bounds object must have taken exactly its column's values (std::invalid_argument).
    static QSharedPointer<TimeSeriesData> fromScanned(const QString &name, TimeSeriesType type, ColumnPtr time,
                                                      const ColumnBounds &timeBounds, ColumnPtr data,
                                                      const ColumnBounds &dataBounds);

    QString name() const;
    void setName(const QString &name);
    TimeSeriesType type() const;
    void setType(TimeSeriesType type);

    ColumnPtr time() const;
    double time(quint64 index) const;
    void setTime(const Column &time);
    void setTime(ColumnPtr time);
    ColumnPtr data() const;
    double data(quint64 index) const;
    void setData(const Column &data);
    void setData(ColumnPtr data);

    double dataMax() const;
    double dataMin() const;
    double timeMax() const;
    double timeMin() const;
    QRectF bounds() const;
    int length() const;

    QString units() const;
    void setUnits(const QString &units);
    QString machineName() const;
    void setMachineName(const QString &name);
    double dwellTimeInMSecs() const;
    void setDwellTimeInMSecs(double ms);

    QVariantMap properties() const;
    bool hasProperty(const QString &name) const;
    // Hash of the cached bounds and of the modification counter, so changed data always hashes anew.
    uint hash(uint seed) const;

    void insertData(quint64 row, const Column &values, bool emitSignal);
    void insertTime(quint64 row, const Column &values, bool emitSignal);

    quint64 startIndex(const QSharedPointer<Selection> &selection) const;
    quint64 endIndex(const QSharedPointer<Selection> &selection) const;
    quint64 midIndex(const QSharedPointer<Selection> &selection) const;
    ColumnPtr extractData(const QSharedPointer<Selection> &selection) const;
    ColumnPtr extractTime(const QSharedPointer<Selection> &selection) const;

    void write(QJsonObject &json) const;
    void read(const QJsonObject &json);

    // Statistics over a selection's points.
    TimeSeriesSegment segment(const QSharedPointer<Selection> &selection) const;
    int numberOfPoints(const QSharedPointer<Selection> &selection) const;
    TimeSeriesStats stats(const TimeSeriesSegment &segment) const;
    TimeSeriesStats stats(const arma::Col<quint64> &indices, StatsMethod method) const;
    TimeSeriesStats stats(const QSharedPointer<Selection> &selection, StatsMethod method) const;
    double mean(const QSharedPointer<Selection> &selection) const;
    double raw_mean(const QSharedPointer<Selection> &selection) const;
    double median(const QSharedPointer<Selection> &selection) const;
    double sd(const QSharedPointer<Selection> &selection) const;
    double twosd(const QSharedPointer<Selection> &selection) const;
    double se(const QSharedPointer<Selection> &selection) const;
    double twose(const QSharedPointer<Selection> &selection) const;
    double sum(const QSharedPointer<Selection> &selection) const;
    double min(const QSharedPointer<Selection> &selection) const;
    double max(const QSharedPointer<Selection> &selection) const;

    // Statistics over the selection means of a group.
    arma::vec means(const QSharedPointer<SelectionGroup> &group) const;
    double groupMean_raw(const QSharedPointer<SelectionGroup> &group) const;
    double groupUncertainty(const QSharedPointer<SelectionGroup> &group) const;
    double median(const QSharedPointer<SelectionGroup> &group) const;
    double sd(const QSharedPointer<SelectionGroup> &group) const;
    double min(const QSharedPointer<SelectionGroup> &group) const;
    double max(const QSharedPointer<SelectionGroup> &group) const;
    double groupMSWD(const QSharedPointer<SelectionGroup> &group) const;
    double groupProbOfFit(const QSharedPointer<SelectionGroup> &group) const;

    // The session's data manager when the channel was made; not owned.
    DataManager *dataManager() const { return m_dataManager; }

    static QString typeAsString(TimeSeriesType type);
    static TimeSeriesType stringAsType(const QString &text);

public Q_SLOTS:
    void calculateTimeBounds();
    void calculateDataBounds();

Q_SIGNALS:
    void dataChanged();
    void timeChanged();
    void nameChanged();
    void typeChanged();
    void unitsChanged();
    void machineNameChanged();
    void dwellTimeChanged();
    void propertyChanged();

private:
    friend class DataManager;
    friend class ResultsManager;

    // The bounds as calculateDataBounds and calculateTimeBounds store them.
    struct Bounds
    {
        double dataMin;
        double dataMax;
        double timeMin;
        double timeMax;
    };
    // A channel whose bounds are already known, as the public constructor would leave it.
    TimeSeriesData(const QString &name, TimeSeriesType type, ColumnPtr time, ColumnPtr data, const Bounds &bounds);
    // Copies made in the same pass that takes their bounds, in the stored form.
    static ColumnPtr copyData(const Column &data, double &min, double &max);
    static ColumnPtr copyTime(const Column &time, double &min, double &max);
    static void requireScanned(quint64 length, const ColumnBounds &bounds, ColumnBounds::Kind kind);

    // The hash with seed 0 and the modification counter it covers, read together.
    uint hash(quint64 &modifications) const;
    // The modification counter, read without the lock: while it is unchanged, so is the hash.
    quint64 modifications() const { return m_modifications.load(std::memory_order_acquire); }

    // Callers hold m_lock; a null column reads as an empty one.
    const Column &timeColumnLocked() const;
    const Column &dataColumnLocked() const;
    void connectBounds();
    QVariantMap propertiesLocked() const;
    void readLocked(const QJsonObject &json);
    quint64 searchLocked(double value, double &timeMin, double &timeMax) const;
    ColumnPtr extract(const QSharedPointer<Selection> &selection, bool wantData, const char *signature) const;
    static quint64 lowerBound(const Column &time, double value);
    // The points start to end of the data column, under the lock; a bad range raises Armadillo's error.
    Column pointsOf(quint64 start, quint64 end) const;
    Column finitePointsOf(quint64 start, quint64 end) const;
    StatsMethod groupMethod(const QSharedPointer<Selection> &selection, DataManager *manager) const;
    static void insertRows(ColumnPtr &column, quint64 row, const Column &values);
    // A block of rows inserted where its span (startMs to endMs, milliseconds since the epoch) belongs,
    // found with the time bounds, and the bounds widened by the block's (`timeBounds` taken over `time`):
    // the channel as insertData, insertTime, calculateDataBounds and calculateTimeBounds in turn leave it,
    // without a pass over the rows it had. The channel must have a time point.
    void insertBlock(double startMs, double endMs, const Column &time, const ColumnBounds &timeBounds,
                     const Column &data);
    // Callers hold m_lock; each raises the modification counter as a bounds calculation does.
    void setTimeBoundsLocked(const ColumnBounds &bounds);
    void setDataBoundsLocked(const ColumnBounds &bounds);

    TimeSeriesType m_type = tsTemp;
    ColumnPtr m_time;
    ColumnPtr m_data;
    double m_dataMax;
    double m_dataMin;
    double m_timeMax;
    double m_timeMin;
    DataManager *m_dataManager = nullptr;
    mutable std::mutex m_lock;
    QString m_name;
    // Raised under m_lock with every change of a column or a bound.
    std::atomic<quint64> m_modifications{0};
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TimeSeriesData::TimeSeriesTypes)
