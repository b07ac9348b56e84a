#pragma once

#include "mirelocore.h"
#include "session/task.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <functional>
#include <mutex>

class AbstractExporter;
class AbstractImporter;
class DataManager;
class DataReductionScheme;
class QAQCModule;
class ReferenceMaterialManager;
class ResultsManager;
class Selection;
class SelectionGroup;
class SessionIoEvents;
class SplineManager;

// The open session of the process: owns the managers of the session's data and keeps what
// belongs to the session but to none of them.
class MIRELO_CORE_EXPORT SessionManager : public QObject
{
    Q_OBJECT

public:
    // Key of the citation table; the values 0 to 9 are used by number.
    enum Reference : int {};

    // The literature a session asks its users to cite, filled when the library loads.
    static const QHash<Reference, QString> references;

    // The session lock: the outer lock of the data manager's compound operations.
    std::mutex m_dataMutex;
    // Taken by the spline manager around its cache.
    std::mutex m_splinesMutex;
    // Taken by the results manager around its cached-result lookup.
    std::mutex m_resultsMutex;

    SessionManager();
    ~SessionManager() override;

    QString notes() const;
    QVariantMap drsSettings(const QString &drsName) const;
    QVariantMap drsSettingsMap() const;

    void removeQAQCModule(QAQCModule *module);
    void clearQAQCModules();

    DataReductionScheme *currentDRS() const;
    void setCurrentDRS(DataReductionScheme *drs);

    QString sessionFileName() const;
    void setSessionFileName(const QString &fileName);

    bool sessionModified() const;
    void setSessionModified(bool modified);
    bool isCalibrationModified() const;
    void setCalibrationModified(bool modified);

    bool ioInProgress() const;
    // A session load that runs outside loadSession (the program's session opening on a worker):
    // start returns the work's future; until endExternalIo, ioInProgress is true and a load or
    // save waits for that work as for its own. Returns the operation's number.
    quint64 beginExternalIo(const std::function<QFuture<void>()> &start);
    void endExternalIo(quint64 operation);

    QUuid uuid() const;
    void setUuid(const QUuid &uuid);

    QVariantMap timeSeriesState() const;
    void setTimeSeriesState(const QVariantMap &state);
    QList<QVariant> qaqcState() const;
    void setQAQCState(const QList<QVariant> &state);
    // The program's own session state (maps, panels) by name, saved and restored with the session.
    QVariantMap appStates() const;
    QVariantMap appState(const QString &name) const;
    void setAppState(const QString &name, const QVariantMap &state);
    void setAppStates(const QVariantMap &states);
    // Replaces every scheme's stored settings (an opened session's).
    void replaceDRSSettings(const QVariantMap &settings);
    void removeDRSSettings(const QString &drsName);
    // Asks every holder of session state to store it here (events()->aboutToSave); session thread only.
    void collectStates();
    // Saves that failed, files that could not be opened, the call to store state before a save.
    SessionIoEvents *events() const;

    QSet<QString> thingsToCite() const;
    void appendCitation(const QString &citation);

    void connectToDataManager();

Q_SIGNALS:
    void settingsChanged();
    void notesChanged(const QString &notes);
    void notesRestored();
    void taskRegistered(QObject *obj);
    void taskChanged(QObject *obj);
    void taskCleared(QObject *obj);
    void aboutToInterruptPython();
    void finishedInterruptingPython();
    void sessionFileNameChanged(const QString &sessionFileName);
    void beginSessionReset();
    void endSessionReset();
    void finishedSessionExport();
    void beginSessionImport();
    void finishedSessionImport();
    void exportConfigsChanged();
    void timeSeriesStateRestored(const QVariantMap &s);
    void qaqcStateRestored(const QList<QVariant> &s);
    void differentRMDataImported(const QVariantMap &m, const QStringList &names);
    void calibrationModified();

public Q_SLOTS:
    void saveSession(const QString &fileName = QString());
    void loadSession(const QString &fileName);
    void newSession();
    void registerTask(QObject *obj);
    void updateTaskProgress(double progress, QObject *taskObject = nullptr);
    void updateTaskMessage(QString message, QObject *taskObject = nullptr);
    // GUI thread only: the pointer is valid until the registry next changes.
    Task *task(QObject *obj);
    void clearTask(QObject *obj);
    void setNotes(const QString &notes);
    void setDRSSettings(const QString &drsName, const QVariantMap &settings);
    void checkIncomingRMData();

public:
    Q_INVOKABLE DataManager *data() const;
    Q_INVOKABLE ReferenceMaterialManager *RMs() const;
    Q_INVOKABLE ResultsManager *results() const;
    Q_INVOKABLE SplineManager *splines() const;
    Q_INVOKABLE QList<QAQCModule *> qaqcModules() const;
    Q_INVOKABLE void addQAQCModule(QAQCModule *module);
    Q_INVOKABLE QList<Task> tasksList() const;
    Q_INVOKABLE QMap<QObject *, Task> tasksMap() const;

private:
    bool onOwnThread() const;
    void markModified();
    void markCalibrationModified();
    void onSelectionChanged(const QSharedPointer<Selection> &selection);
    void onSelectionGroupChanged(const QSharedPointer<SelectionGroup> &group);
    void onChannelChanged(const QString &name);
    void onSessionImportFinished();

    // Waits for a running load or save to end and delivers its finished handler; false when the
    // running one is on this thread's own stack and the request must be ignored.
    bool waitForRunningIo();
    // Marks the object as the running load or save; returns the operation's number.
    quint64 beginIo(QObject *plugin);
    // Clears the running state when the operation is still the current one.
    bool endIo(quint64 operation);
    // Calls start with the re-entry guard set: a run on the calling thread happens inside it.
    void startIo(const std::function<void()> &start);
    void onSessionReaderFinished(AbstractImporter *reader, quint64 operation, bool checkMaterials, bool failed);
    void onLegacyImportFinished(AbstractImporter *importer, quint64 operation);
    void onSessionWriterFinished(AbstractExporter *writer, quint64 operation, quint64 changesAtStart,
                                 const QString &reason);

    // Guards the session state below that workers read and write (notes, scheme settings, modules,
    // restored states, citations, id, file name, current scheme and the task registry). Innermost:
    // held only to copy or store, never while calling out or emitting.
    mutable std::mutex m_stateMutex;

    QString m_sessionFileName;
    std::atomic<bool> m_sessionModified{false};
    std::atomic<bool> m_calibrationModified{false};
    QString m_notes;
    DataManager *m_dataManager = nullptr;
    ReferenceMaterialManager *m_rmManager = nullptr;
    ResultsManager *m_resultsManager = nullptr;
    SplineManager *m_splineManager = nullptr;
    DataReductionScheme *m_currentDRS = nullptr;
    QList<QAQCModule *> m_qaqcModules;
    QMap<QObject *, Task> m_tasks;
    QMap<QString, QVariantMap> m_drsSettings;
    QVariantMap m_timeSeriesState;
    QList<QVariant> m_qaqcState;
    QVariantMap m_appStates;
    SessionIoEvents *m_events = nullptr;
    QSet<QString> m_thingsToCite;
    QUuid m_uuid;
    bool m_ioInProgress = false;

    // The running reader or writer and the number of its operation (guarded by m_stateMutex).
    QPointer<QObject> m_ioObject;
    QFuture<void> m_ioFuture;
    quint64 m_ioOperation = 0;
    // Set while a load or save is being started or waited for on the session's thread.
    bool m_ioStarting = false;
    bool m_ioWaiting = false;
    // Bumped by every mark-modified; a save clears the flag only when it did not move.
    std::atomic<quint64> m_changeCount{0};
};

// The one session manager of the process, made on first use.
MIRELO_CORE_EXPORT SessionManager &Session();
