#pragma once

#include "channels/timeseriesdata.h"
#include "channels/timeseriessegment.h"
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/mireloplugin.h"
#include "results/result.h"

#include <QHash>
#include <QMap>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <utility>
#include <vector>

class Selection;
class TimeSeriesData;

// The built-in trace-elements scheme: baseline-subtracted counts, sensitivities through the
// external standards' groups and concentrations in µg/g, semi-quantitative or normalised to an
// internal standard.
class TraceElementsNext : public DataReductionScheme, public MireloPlugin::PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    enum OutputUnits : int { ppm = 0, ppb = 1, wtpc = 2, wtpc_oxide = 3 };
    Q_ENUM(OutputUnits)

    Q_INVOKABLE TraceElementsNext();
    ~TraceElementsNext() override;

    Q_INVOKABLE QWidget *settingsWidget() override;
    Q_INVOKABLE QWidget *PTsettingsWidget() override;
    bool settingsValid() override;
    Q_INVOKABLE QVariantMap settings() override;
    Q_INVOKABLE void setSetting(QString name, QVariant value) override;
    // The exceptions of the map replace the scheme's own.
    void restoreSettings(const QVariantMap &settings) override;

    QObject *newInstance() override;

    // True from the start of runDRS until just before its closing signals.
    bool isRunning() const;

    using Column = arma::Col<double>;
    using ColumnPtr = QSharedPointer<Column>;
    using ChannelPtr = QSharedPointer<TimeSeriesData>;
    using SelectionPtr = QSharedPointer<Selection>;

    // Called only while a run holds the settings lock.
    ColumnPtr sensitivity(ChannelPtr counts);
    ColumnPtr calculateSQ(ChannelPtr channel);

    QStringList internalElements(const SelectionPtr &selection) const;
    double internalValue(const SelectionPtr &selection) const;
    Result::Units internalUnits(const SelectionPtr &selection) const;
    bool hasInternalStandard(const SelectionPtr &selection);
    ColumnPtr calculateFQ(ChannelPtr channel, const SelectionPtr &selection);
    ColumnPtr calculateFQFromRatios(ChannelPtr channel, const SelectionPtr &selection);
    void createRatioChannels(ChannelPtr channel);
    void removeRatioChannels(ChannelPtr channel);

public Q_SLOTS:
    void runDRS() override;

private:
    struct Normalisation
    {
        int n = 0;
        arma::uword first = 0;
        double value = 0.0;
        QStringList elements;
        Result::Units units = Result::unknown;
    };
    bool normalisationStart(const SelectionPtr &selection, Normalisation &out);
    bool normalisationOf(const SelectionPtr &selection, Normalisation &out);
    // The index channel's segment of a selection, found once per run.
    TimeSeriesSegment indexSegment(const SelectionPtr &selection);
    // A normalisation through the ratio splines in two halves: the look-ups (in order, on the run's
    // thread) and the arithmetic (on any thread).
    struct RatioTerm
    {
        double he;
        ColumnPtr standard;
        ColumnPtr spline;
    };
    struct RatioPlan
    {
        bool usable = false;
        int n = 0;
        arma::uword first = 0;
        double f = 0.0;
        double value = 0.0;
        double cX = 0.0;
        std::vector<RatioTerm> terms;
        ColumnPtr counts;
    };
    void planFromRatios(const ChannelPtr &channel, const SelectionPtr &selection, RatioPlan &plan);
    static Column fromRatios(const RatioPlan &plan);
    QString settingText(const QString &key) const;
    bool settingFlag(const QString &key) const;
    QStringList ratioElementNames() const;
    ChannelPtr concentrationChannel(const ChannelPtr &input, Column &&values);
    // A channel on the index time, taking the index channel's time bounds when it holds that column.
    ChannelPtr onIndexTime(const QString &name, TimeSeriesData::TimeSeriesType type, ColumnPtr data) const;

    QMap<QString, QVariant> m_exceptions;
    ColumnPtr m_mask;
    ColumnPtr m_indexTimes;
    ChannelPtr m_indexChannel;
    QHash<QString, ChannelPtr> m_channelsByName;
    QHash<QString, ColumnPtr> m_semiQuantByName;
    QHash<Selection *, bool> m_internalStandardChecked;
    QHash<Selection *, std::pair<bool, Normalisation>> m_normalisations;
    QHash<Selection *, TimeSeriesSegment> m_indexSegments;
    // The normalisations' running sum, kept between selections so that its memory is reused.
    Column m_sum;
    std::atomic<bool> m_running{false};
};
