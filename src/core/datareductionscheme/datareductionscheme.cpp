/*
 * Keeps a scheme's settings, mirrors changes into the session and runs the scheme between checks
 * and clean-up. A run is first prepared under a guard, then executed either in place or as a
 * guarded future, and an exception on either path ends in failRun(). The constructor's connections
 * pass messages, progress and the end of a run on to the session and the data manager. Two atomic
 * flags, one for failure and one for an already emitted finished(), link the run, the failure
 * handler and the future's watcher.
 */
#include "datareductionscheme.h"

#include "async/guardedrun.h"
#include "log/log.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "services/jsonvariant.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDebug>
#include <QSettings>

DataReductionScheme::DataReductionScheme(const QString &name) : QObject(nullptr), m_name(name)
{
    SessionManager &session = Session();
    m_data = session.data();
    m_rms = session.RMs();

    // The session is the context object, so a message emitted on a worker thread is queued and
    // handled in the session's thread.
    connect(this, &DataReductionScheme::message, &session,
            [this](QString text) { Session().updateTaskMessage(text, this); });
    // The session manager files the progress under the sender.
    connect(this, SIGNAL(progress(double)), &session, SLOT(updateTaskProgress(double)));
    // End of a threaded run: the task is cleared in either case, but the calibration counts as
    // unmodified only when the run did not fail.
    async::whenFinished(m_watcher, &session, [this] {
        Session().clearTask(this);
        if (!m_runFailed)
            Session().setCalibrationModified(false);
    });
    // The data manager hears of finished() whatever the outcome; finishedSuccessfully() holds the
    // result.
    connect(this, &DataReductionScheme::finished, m_data, &DataManager::drsFinishedSuccessfully);
    // The direct connection sets the flag in the emitting thread before emit returns. A queued one
    // could come too late for failRun(), which would then emit finished() twice.
    connect(
        this, &DataReductionScheme::finished, this, [this] { m_finishedEmitted = true; }, Qt::DirectConnection);
}

DataReductionScheme::~DataReductionScheme() = default;

bool DataReductionScheme::settingsValid()
{
    return true;
}

void DataReductionScheme::registerAssociatedResults()
{
    qDebug().noquote() << "No associated results for drs" << m_name;
}

void DataReductionScheme::restoreAfterOpen()
{
    registerAssociatedResults();
}

QVariantMap DataReductionScheme::settings()
{
    std::lock_guard<std::recursive_mutex> lock(m_settingsMutex);
    return m_settings;
}

void DataReductionScheme::setSetting(QString name, QVariant value)
{
    std::lock_guard<std::recursive_mutex> lock(m_settingsMutex);
    m_settings.insert(name, value);
    // The mirror is updated under the same lock, so two threads setting values cannot leave the
    // session with the older map.
    Session().setDRSSettings(m_name, m_settings);
}

void DataReductionScheme::restoreSettings(const QVariantMap &settings)
{
    {
        // The inner scope drops the lock before settingsChanged() is emitted, so receivers on
        // other threads can read the settings without waiting for this one.
        std::lock_guard<std::recursive_mutex> lock(m_settingsMutex);
        // Tests for the same shared data, not for equal contents: a map taken from settings() and
        // handed back unchanged stops here without a signal, while an equal map built separately
        // goes on.
        if (settings.isSharedWith(m_settings))
            return;
        m_settings = settings;
        Session().setDRSSettings(m_name, m_settings);
    }
    emit settingsChanged();
}

QVariant DataReductionScheme::setting(const QString &name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_settingsMutex);
    return m_settings.value(name);
}

bool DataReductionScheme::settingIfFree(const QString &name, QVariant &value) const
{
    // The mutex is recursive, so the thread that already holds it succeeds here. On false, value
    // is left as the caller had it.
    std::unique_lock<std::recursive_mutex> lock(m_settingsMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    value = m_settings.value(name);
    return true;
}

void DataReductionScheme::setDefaultSetting(QString name, QVariant value)
{
    // An existing key wins, even one holding an invalid value, as a toolkit read leaves behind.
    // Defaults therefore have to be set before the toolkit reads the key. The session's mirror is
    // not updated here.
    if (!m_settings.contains(name))
        m_settings.insert(name, value);
}

bool DataReductionScheme::isPTAction() const
{
    return m_isPTAction;
}

const QString &DataReductionScheme::settingsError() const
{
    return m_settingsError;
}

void DataReductionScheme::saveSettingsAsDefault()
{
    QSettings settings;
    settings.beginGroup(m_name);
    settings.setValue(QStringLiteral("DefaultSettings"), m_settings);
    settings.endGroup();
}

void DataReductionScheme::read(const QJsonObject &json)
{
    // Replaces the whole map, but unlike restoreSettings() neither mirrors it into the session nor
    // emits settingsChanged().
    m_settings = jsonToVariantMap(json);
    qDebug() << Q_FUNC_INFO << m_settings << json;
}

void DataReductionScheme::write(QJsonObject &json) const
{
    json = QJsonObject::fromVariantMap(m_settings);
}

QString DataReductionScheme::drsName() const
{
    return m_name;
}

void DataReductionScheme::setDRSName(const QString &name)
{
    m_name = name;
}

bool DataReductionScheme::finishedSuccessfully() const
{
    return m_finishedSuccessfully;
}

void DataReductionScheme::setPTAction(bool ptAction)
{
    m_isPTAction = ptAction;
}

void DataReductionScheme::interrupt()
{
    qDebug() << "Interrupt requested but not implemented!";
}

// Only reports; emitting finished() and clearing the task are left to the callers.
void DataReductionScheme::reportFailure(const QString &text)
{
    emit message(QStringLiteral("Error: %1").arg(text));
    emit progress(100);
    qDebug().noquote() << "Caught exception" << text;
    MiLog().error(tr("The %1 DRS ended with the following error message: %2").arg(m_name, text),
                  QDateTime::currentDateTime());
}

void DataReductionScheme::checkExceptions(std::exception_ptr error)
{
    if (!error)
        return;
    try {
        // Rethrowing is the way to get at the text of a captured exception. One not derived from
        // std::exception passes on to the caller.
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        reportFailure(QString::fromUtf8(caught.what()));
    }
}

void DataReductionScheme::failRun(std::exception_ptr error)
{
    // Both flags are set before any signal goes out, so a slot on finished() already sees the
    // failure.
    m_finishedSuccessfully = false;
    m_runFailed = true;
    reportFailure(async::describe(error));
    if (!m_finishedEmitted)
        emit finished();
}

void DataReductionScheme::runDRSAsync(std::function<void()> body)
{
    // Has to be read before body is moved from below. Only the scheme's own run removes earlier
    // derived channels; a passed body keeps them.
    const bool ownRun = !body;
    bool refused = false;
    bool registered = false;
    bool threaded = false;
    // A return inside the lambda leaves only the lambda, so the outcome travels in refused and
    // registered. An exception is kept and reported after it.
    const std::exception_ptr preparation = async::guarded([&] {
        m_settingsError.clear();
        if (!settingsValid()) {
            MiLog().error(
                QStringLiteral("Settings for data reduction scheme '%1' are invalid: %2").arg(m_name, m_settingsError),
                QDateTime::currentDateTime());
            refused = true;
            return;
        }
        if (QSettings().value(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), true).toBool()) {
            const Selection::SelectionErrorStatus status = m_data->checkSelections({});
            if (status == Selection::sesERROR) {
                MiLog().error(
                    QStringLiteral("There are errors with your selections. Please check the Selection Browser"),
                    QDateTime::currentDateTime());
                refused = true;
                return;
            }
            if (status == Selection::sesWARNING)
                MiLog().warning(
                    QStringLiteral(
                        "There were warnings associated with your selections. Please check the Selection Browser"),
                    QDateTime::currentDateTime());
        }
        const TimeSeriesData::TimeSeriesTypes derived = TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput;
        if (ownRun)
            for (const auto &channel : m_data->timeSeriesList(derived, {{QStringLiteral("DRS"), m_name}}))
                m_data->removeTimeSeries(channel);
        Session().registerTask(this);
        // Set only once registerTask() has returned, so the clean-up after a failed preparation
        // clears no task that was not registered.
        registered = true;
        Session().results()->clear();
        QSettings settings;
        threaded = settings.value(QStringLiteral("Multithreading/DRS"), false).toBool();
        if (settings.value(QStringLiteral("DRS/ClearBeforeCrunch"), true).toBool() && ownRun)
            m_data->removeTimeSeriesByType(derived);
    });
    if (preparation) {
        reportFailure(async::describe(preparation));
        if (registered)
            Session().clearTask(this);
        refused = true;
    }
    if (refused) {
        emit finished();
        return;
    }

    // The flags are reset before the start, because a threaded run may fail before this function
    // goes on.
    m_finishedSuccessfully = true;
    m_runFailed = false;
    m_finishedEmitted = false;
    std::function<void()> run = ownRun ? std::function<void()>([this] { runDRS(); }) : std::move(body);
    if (threaded) {
        m_future = async::runGuarded(std::move(run), [this](std::exception_ptr error) { failRun(error); });
        // The watcher was connected in the constructor, so a run that ends before this line is
        // still noticed.
        if (m_watcher.future() != m_future)
            m_watcher.setFuture(m_future);
        return;
    }
    if (const std::exception_ptr error = async::guarded(run)) {
        failRun(error);
        return;
    }
    Session().setCalibrationModified(false);
}
