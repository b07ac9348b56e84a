#pragma once

#include "channels/timeseriesdata.h"
#include "datareductionscheme/datareductionscheme.h"
#include "mireloarraymetatype.h"
#include "plugins/mireloplugin.h"
#include "results/result.h"

#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Also registered under "MireloArray", the name the signatures use.

namespace upb {
struct Scanned;
}
class Selection;
class SelectionGroup;
class ColumnBounds;
class CorrelationMemo;
class Interpolator;
class NLFitFunction;
class ReferenceMaterial;

// The built-in U-(Th)-Pb geochronology scheme: count rates, raw ratios and ages, down-hole profiles of
// the reference material and their fits (first stage); down-hole and drift corrected ratios and ages,
// U/Th, approximate concentrations, error correlations and propagated uncertainties (second stage).
class UPbGeochronology : public DataReductionScheme, public MireloPlugin::PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    enum FitRatio : int { Pb206_U238 = 0, Pb207_U235 = 1, Pb208_Th232 = 2 };
    Q_ENUM(FitRatio)
    enum FitFunction : int {
        Linear = 0,
        Exponential = 1,
        ExponentialWithLinear = 2,
        DoubleExponential = 3,
        SmoothedCubicSpline = 4,
        RunningMedian = 5,
        None = 6
    };
    Q_ENUM(FitFunction)

    // The down-hole record of one ratio.
    struct DownholeStruct
    {
        bool defaultFitFunction = true;
        int fitFunction = Exponential;
        QMap<QSharedPointer<Selection>, QPair<MireloArray, MireloArray>> selectionData;
        MireloArray meanData;
        MireloArray meanTime;
        MireloArray fitData;
        MireloArray fitTime;
        bool autoFit = true;
        double startTrim = 0.0;
        double endTrim = 0.0;
        double param1 = 1.0;
        double param2 = 1.0;
        double param3 = 1.0;
        double param4 = 1.0;
        double param5 = 1.0;
        // What the last automatic fit tried and chose.
        QString fitNote;

        QVariantMap toVariantMap() const;
    };
    using DownholeMap = QMap<FitRatio, DownholeStruct>;

    Q_INVOKABLE UPbGeochronology();
    ~UPbGeochronology() override;

    Q_INVOKABLE QWidget *settingsWidget() override;
    Q_INVOKABLE QWidget *PTsettingsWidget() override;
    Q_INVOKABLE void registerAssociatedResults() override;
    void restoreAfterOpen() override;
    Q_INVOKABLE double ageFrom76Ratio(double r);
    Q_INVOKABLE MireloArray ageFrom76Ratio(MireloArray r);

    QObject *newInstance() override;

    // "Exponential", "Linear", ... for a FitFunction value.
    static QString modelName(int fitFunction);
    // The values of the setting "CommonLeadCorrection".
    static QStringList commonLeadMethods();

    // What a run without a laser log does instead of the laser-log methods.
    static QString noLaserLogText();
    // What the last run took for beam seconds and the mask ("Cutoff threshold", "Laser log", ...; the
    // mask's empty when the run did not mask); empty before the first run.
    QPair<QString, QString> lastRunMethods() const;
    // The warning of a 207Pb correction whose line missed concordia for these selections.
    static QString missedConcordiaText(const QStringList &selections);

    // A copy of the down-hole records; read it after stage1Complete or stage2Complete.
    DownholeMap downholeMap() const;
    // Replaces the record of a ratio (its model, trims and parameters); not during a run.
    void setDownholeRecord(FitRatio r, const DownholeStruct &record);
    QStringList ratioLabels() const;
    bool calculate208() const;
    const MireloArray &ageTable() const;
    const MireloArray &ratio76Table() const;

Q_SIGNALS:
    void downholeSignal(QSharedPointer<Selection> selection, MireloArray time, MireloArray data, FitRatio r);
    void downholeMean(MireloArray time, MireloArray data, FitRatio r);
    void downholeFit(MireloArray time, MireloArray data, FitRatio r);
    void stage1Complete();
    void stage2Complete();

public Q_SLOTS:
    void runDRS() override;
    void continueAfterDownholeFit();
    void autoDownholeFit(FitRatio r);

private Q_SLOTS:
    void makeRawRatioAndAge(QString num, QString den, double l);
    void doDownhole(QSharedPointer<TimeSeriesData> ratio, QSharedPointer<SelectionGroup> group, FitRatio r);

private:
    using ChannelPtr = QSharedPointer<TimeSeriesData>;
    using GroupPtr = QSharedPointer<SelectionGroup>;

    // One settings entry under the settings lock; a missing key is added as an invalid value.
    QVariant readSetting(const QString &key);
    QString textSetting(const QString &key);
    double numberSetting(const QString &key);

    void onDownholeSignal(QSharedPointer<Selection> selection, MireloArray time, MireloArray data, FitRatio r);
    void onDownholeMean(MireloArray time, MireloArray data, FitRatio r);
    void onDownholeFit(MireloArray time, MireloArray data, FitRatio r);
    void resetDownhole(FitRatio r);

    void firstStage();
    void secondStage();
    void findIsotopeChannels();
    ChannelPtr channel(const QString &name) const;
    const MireloArray &counts(const QString &key) const;
    ChannelPtr makeChannel(const QString &name, TimeSeriesData::TimeSeriesType type, MireloArray &&values);
    // The same with the bounds taken while the values were written.
    ChannelPtr makeChannel(const QString &name, TimeSeriesData::TimeSeriesType type, upb::Scanned &&scanned);
    ChannelPtr makeChannel(const QString &name, TimeSeriesData::TimeSeriesType type, MireloArray &&values,
                           const ColumnBounds *bounds);
    // The group's spline of a channel, updated.
    ColumnPtr splineOf(const ChannelPtr &dc, const GroupPtr &group);
    void applyDownholeCorrection(FitRatio r, const DownholeStruct &record);
    void applyDriftCorrection(FitRatio r);
    ChannelPtr driftCorrect(const QString &dcName, const QString &finalName, const GroupPtr &group, double accepted);
    void concentrations(ReferenceMaterial *material, const GroupPtr &group);
    void propagatedUncertainties();
    // The results of these channels (those that exist) over every reference and sample selection.
    void indexResults(const QStringList &names);
    // Reads the channels through the session: the results manager may call it after the scheme is gone.
    static Result errorCorrelation(const QSharedPointer<Selection> &selection, const QString &xName,
                                   const QString &yName, CorrelationMemo &memo);
    // Fits a record's mean profile as autoDownholeFit does; returns what failed, or nothing.
    QString fitRecord(DownholeStruct &record);
    // The fits of these ratios side by side.
    void autoDownholeFits(const QList<FitRatio> &ratios);
    // A selection's age result is the age of its mean ratio, not the mean of the points' ages.
    void registerAgeOfMean(const QString &age, const QString &ratio, double lambda);
    void registerAge76OfMean(const QString &age, const QString &ratio);
    // The common-lead corrected ratios, ages and f206 beside the uncorrected ones, when switched on.
    void commonLeadCorrection();
    // The error correlation of the corrected ratios, when they exist; whether it was registered.
    static bool registerCorrectedCorrelation();
    // Warns of the selections whose 207Pb correction line meets concordia nowhere.
    void reportMissedConcordia();
    static NLFitFunction *analyticModel(int fitFunction, const std::vector<double> &p);
    static bool hasNonZero(ReferenceMaterial *material, const QString &name);

    QStringList m_ratioLabels;
    DownholeMap m_downhole;
    QMap<QString, QString> m_channelNames;
    // The 207Pb/206Pb table, made at its first use: most schemes made are never run.
    void makeAgeTable() const;
    mutable std::once_flag m_ageTableMade;
    mutable MireloArray m_ageTable;
    mutable MireloArray m_ratio76Table;
    bool m_calculate208 = true;
    // The constants the 207Pb/206Pb table was made with.
    double m_tableU = 137.818, m_tableL235 = 9.8485e-10, m_tableL238 = 1.55125e-10;
    // The index channel of the current run, so that new channels take over its time bounds.
    ChannelPtr m_indexChannel;
    // Written by the run, read by the panel.
    mutable std::mutex m_methodsLock;
    QPair<QString, QString> m_runMethods;
};

Q_DECLARE_METATYPE(UPbGeochronology::DownholeStruct)
Q_DECLARE_METATYPE(UPbGeochronology::DownholeMap)
