#pragma once

#include "mirelocore.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

class DataManager;
class QWidget;
class ReferenceMaterialManager;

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
    Q_INVOKABLE virtual QVariantMap settings();
    Q_INVOKABLE void restoreSettings(const QVariantMap &settings);
    Q_INVOKABLE virtual void setSetting(QString name, QVariant value);

    Q_INVOKABLE QVariant setting(const QString &name) const;
    Q_INVOKABLE void setDefaultSetting(QString name, QVariant value);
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
    mutable std::mutex m_settingsMutex;
    QFuture<void> m_future;
    QFutureWatcher<void> m_watcher;
    bool m_isPTAction = false;

private:
    void reportFailure(const QString &text);
    void failRun(std::exception_ptr error);

    std::atomic<bool> m_runFailed{false};
    std::atomic<bool> m_finishedEmitted{false};
};
