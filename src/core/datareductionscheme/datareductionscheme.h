#pragma once

#include "mirelocore.h"

#include "mireloarray.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

class DataManager;
class QWidget;
class ReferenceMaterialManager;
class SelectionGroup;
class TimeSeriesData;

// Base of every data reduction scheme: its name and settings (mirrored into the session), its
// reports to the session's task registry and the framework's checked run.
class MIRELO_CORE_EXPORT DataReductionScheme : public QObject
{
    Q_OBJECT

public:
    explicit DataReductionScheme(const QString &name);
    ~DataReductionScheme() override;

    virtual QWidget *settingsWidget() = 0;
    virtual QWidget *PTsettingsWidget() = 0;
    virtual bool settingsValid();
    virtual void registerAssociatedResults();
    // After a session was opened with the scheme's settings: puts back what its results are made by
    // (by default its associated results).
    virtual void restoreAfterOpen();
    Q_INVOKABLE virtual QVariantMap settings();
    // Replaces every setting (mirrored into the session) and announces the change.
    Q_INVOKABLE virtual void restoreSettings(const QVariantMap &settings);
    Q_INVOKABLE virtual void setSetting(QString name, QVariant value);

    Q_INVOKABLE QVariant setting(const QString &name) const;
    // The setting without waiting: false while a run holds the settings (for readers on the GUI thread).
    bool settingIfFree(const QString &name, QVariant &value) const;
    Q_INVOKABLE void setDefaultSetting(QString name, QVariant value);
    // Removes the named (or matching) properties of every selection, with its signals blocked.
    Q_INVOKABLE void clearSelectionProperties(QStringList propNames);
    Q_INVOKABLE void clearSelectionProperties(const QRegularExpression &re);
    // "External Sensitivity <channel>" on every reference-material and sample selection.
    Q_INVOKABLE void storeExternalSensitivities();
    // The channel "RelativeYield" on the time of "TotalBeam".
    Q_INVOKABLE void calculateYield();
    Q_INVOKABLE bool isPTAction() const;

    const QString &settingsError() const;
    void saveSettingsAsDefault();
    void read(const QJsonObject &json);
    void write(QJsonObject &json) const;

    QString drsName() const;
    void setDRSName(const QString &name);
    bool finishedSuccessfully() const;
    void setPTAction(bool ptAction);

    // Runs the scheme with the framework's checks and clean-up around it: its own runDRS when
    // body is empty, else body. Nothing that the run throws leaves this call.
    void runDRSAsync(std::function<void()> body = std::function<void()>());

    // Reduction toolkit. Settings are read under the settings lock, which is released before the
    // data manager, the splines or the reference materials are called.
    using ColumnPtr = QSharedPointer<arma::Col<double>>;
    using ChannelPtr = QSharedPointer<TimeSeriesData>;

    // Makes the time of the channel named by "IndexChannel" the session's index time.
    ColumnPtr setupIndexChannel();
    void setIndexChannel(TimeSeriesData *channel);
    // Centred moving average of window points, in place.
    static void smooth(ColumnPtr data, int window);
    // Non-finite values become the mean of the finite values closer than window, in place.
    void replaceNaNs(ColumnPtr data, int window);

    // "<name>_CPS" on the index time for each channel: resampled, minus the group's spline, masked.
    void baselineSubtract(QSharedPointer<SelectionGroup> group, QList<ChannelPtr> channels, ColumnPtr mask,
                          int progressStart, int progressEnd);

    ColumnPtr createMask();
    ColumnPtr createMaskFromCutoff(ChannelPtr channel, double cutoff, double trim);
    ColumnPtr createMaskFromLaserLog(double trim);
    void applyMask(QList<ChannelPtr> channels);

    // The channel "BeamSeconds" on the index time, by the configured method.
    ColumnPtr createBeamSeconds();
    static void createBeamSecondsFromCutoff(ChannelPtr channel, double threshold);
    static void createBeamSecondsFromJump(ChannelPtr channel, double threshold);
    static void createBeamSecondsFromLaserLog(double trim);
    static void createBeamSecondsFromSamples(double trim);

    void abortIfMissingChannels(QStringList names);
    void printSettingsToDebug();
    double meanDifference(ColumnPtr values);

Q_SIGNALS:
    void progress(double);
    void message(QString);
    void finished();
    void settingsChanged();

public Q_SLOTS:
    virtual void runDRS() = 0;
    virtual void interrupt();

protected:
    // Reports an exception a run captured: "Error: %1", progress 100 and an error entry.
    void checkExceptions(std::exception_ptr error);

    DataManager *m_data = nullptr;
    ReferenceMaterialManager *m_rms = nullptr;
    QVariantMap m_settings;
    QString m_name;
    bool m_finishedSuccessfully = true;
    QString m_settingsError;
    // Recursive: a run holds it while it calls the toolkit, which reads settings under it too.
    mutable std::recursive_mutex m_settingsMutex;
    QFuture<void> m_future;
    QFutureWatcher<void> m_watcher;
    bool m_isPTAction = false;

private:
    // A toolkit read of a key: a key never set is added with an invalid value.
    QVariant toolkitSetting(const QString &key);

    void reportFailure(const QString &text);
    void failRun(std::exception_ptr error);

    std::atomic<bool> m_runFailed{false};
    std::atomic<bool> m_finishedEmitted{false};
};
