/*
 * Holds the state of the open session behind one mutex and connects the four managers, so that a
 * change in the data reaches the cached results, the splines and the modified flags. Signals of
 * the data manager come in through connectToDataManager; most only set a flag, a few first update
 * or prune another manager. The setters and the task registry follow one pattern: take
 * m_stateMutex, copy or store, release it, then emit, because a slot may call straight back into a
 * getter and the mutex is not recursive. Changes to the registry are made on the session's own
 * thread, and calls from other threads are posted to it. Session() makes the one instance.
 */
#include "sessionmanager.h"

#include "datamanager.h"
#include "qaqcmodule.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "splines/splinemanager.h"
#include "timeseriesdata.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThread>

#include <algorithm>

using Lock = std::lock_guard<std::mutex>;

// clang-format off
const QHash<SessionManager::Reference, QString> SessionManager::references = {
    {SessionManager::Reference(0),
     QStringLiteral("Günther, D., Hattendorf, B. (2005) Solid sample analysis using laser ablation inductively coupled "
                    "plasma mass spectrometry. TrAC Trends in Analytical Chemistry 24(3), 255–265.")},
    {SessionManager::Reference(1),
     QStringLiteral("Longerich, H.P., Jackson, S.E., Günther, D. (1996) Laser ablation inductively coupled plasma mass "
                    "spectrometric transient signal data acquisition and analyte concentration calculation. Journal "
                    "of Analytical Atomic Spectrometry 11(9), 899–904.")},
    {SessionManager::Reference(2),
     QStringLiteral("Ulrich, T., Kamber, B.S., Jugo, P.J., Tinkham, D.K. (2009) Imaging element-distribution patterns "
                    "in minerals by laser ablation – inductively coupled plasma – mass spectrometry (LA–ICP–MS). The "
                    "Canadian Mineralogist 47(5), 1001–1012.")},
    {SessionManager::Reference(3),
     QStringLiteral("Becker, J.S., Zoriy, M., Matusch, A., Wu, B., Salber, D., Palm, C., Becker, J.Su. (2010) "
                    "Bioimaging of metals by laser ablation inductively coupled plasma mass spectrometry (LA-ICP-MS). "
                    "Mass Spectrometry Reviews 29(1), 156–175.")},
    {SessionManager::Reference(4),
     QStringLiteral("Jackson, S.E., Pearson, N.J., Griffin, W.L., Belousova, E.A. (2004) The application of laser "
                    "ablation-inductively coupled plasma-mass spectrometry to in situ U-Pb zircon geochronology. "
                    "Chemical Geology 211(1–2), 47–69.")},
    {SessionManager::Reference(5),
     QStringLiteral("Eggins, S.M., Kinsley, L.P.J., Shelley, J.M.G. (1998) Deposition and element fractionation "
                    "processes during atmospheric pressure laser sampling for analysis by ICP-MS. Applied Surface "
                    "Science 127–129, 278–286.")},
    {SessionManager::Reference(6),
     QStringLiteral("Horn, I., Rudnick, R.L., McDonough, W.F. (2000) Precise elemental and isotope ratio determination "
                    "by simultaneous solution nebulization and laser ablation-ICP-MS: application to U-Pb "
                    "geochronology. Chemical Geology 164(3–4), 281–301.")},
    {SessionManager::Reference(7),
     QStringLiteral("Albarède, F., Telouk, P., Blichert-Toft, J., Boyet, M., Agranier, A., Nelson, B. (2004) Precise "
                    "and accurate isotopic measurements using multiple-collector ICPMS. Geochimica et Cosmochimica "
                    "Acta 68(12), 2725–2744.")},
    {SessionManager::Reference(8),
     QStringLiteral("York, D., Evensen, N.M., Martínez, M.L., De Basabe Delgado, J. (2004) Unified equations for the "
                    "slope, intercept, and standard errors of the best straight line. American Journal of Physics "
                    "72(3), 367–375.")},
    {SessionManager::Reference(9),
     QStringLiteral("Craven, P., Wahba, G. (1979) Smoothing noisy data with spline functions: estimating the correct "
                    "degree of smoothing by the method of generalized cross-validation. Numerische Mathematik 31(4), "
                    "377–403.")},
};
// clang-format on

SessionManager::SessionManager() : QObject(nullptr), m_sessionFileName(QStringLiteral(""))
{
    // The data and reference-material managers are given the session; the results and spline
    // managers are not. That difference is why the latter two are moved by hand further down.
    m_dataManager = new DataManager(this);
    m_rmManager = new ReferenceMaterialManager(this);
    m_resultsManager = new ResultsManager();
    m_splineManager = new SplineManager();

    // A queued connection stores copies of its arguments, which needs their types known to Qt's
    // meta-type system. Register a new argument type here before connecting a signal that carries
    // it across threads.
    qRegisterMetaType<QSharedPointer<Selection>>("QSharedPointer<Selection>");
    qRegisterMetaType<QSharedPointer<SelectionGroup>>("QSharedPointer<SelectionGroup>");
    // Carried by queued group and data-manager signals.
    qRegisterMetaType<QList<QSharedPointer<Selection>>>();
    // The names are spelled as moc normalises them, without a space in "QObject*,Task", so that
    // invokable methods such as tasksMap can be matched by type name.
    qRegisterMetaType<Task>("Task");
    qRegisterMetaType<QList<Task>>("QList<Task>");
    qRegisterMetaType<QMap<QObject *, Task>>("QMap<QObject*,Task>");

    // Gives the session an id of its own from the start; setUuid replaces it.
    m_uuid = QUuid::createUuid();
    // Every session starts with this entry in its citation set; appendCitation adds to it, and a
    // text already in the set is not stored twice.
    m_thingsToCite.insert(references.value(Reference(0)));

    // Made by a worker's first call, the session would live in a thread that ends and no queued
    // reaction would ever run: it belongs to the main thread.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // With no application object the move is skipped and the session stays in the thread that
        // made it.
        QThread *mainThread = app->thread();
        if (thread() != mainThread) {
            // An object can only be moved away by the thread it lives in, which holds here because
            // it is still being constructed there. The move takes children along but nothing else,
            // hence the two calls that follow.
            moveToThread(mainThread);
            m_resultsManager->moveToThread(mainThread);
            m_splineManager->moveToThread(mainThread);
        }
    }

    // Comes after the managers exist, since the connections use their pointers directly.
    connectToDataManager();
    connect(this, &SessionManager::finishedSessionImport, this, &SessionManager::onSessionImportFinished);
}

SessionManager::~SessionManager()
{
    // Deleting the managers here, and not leaving children to the QObject base, means the
    // session's mutexes and other members still exist while the managers' destructors run. A
    // deleted child takes itself off its parent's list, so none is deleted twice.
    delete m_resultsManager;
    delete m_rmManager;
    delete m_dataManager;
    delete m_splineManager;
}

bool SessionManager::onOwnThread() const
{
    // Compares with the thread the session lives in, which after the constructor's move is the
    // application's thread, whichever thread called Session() first.
    return QThread::currentThread() == thread();
}

// ---- managers

DataManager *SessionManager::data() const
{
    return m_dataManager;
}

ReferenceMaterialManager *SessionManager::RMs() const
{
    return m_rmManager;
}

ResultsManager *SessionManager::results() const
{
    return m_resultsManager;
}

SplineManager *SessionManager::splines() const
{
    return m_splineManager;
}

// ---- notes and scheme settings

QString SessionManager::notes() const
{
    Lock lock(m_stateMutex);
    return m_notes;
}

void SessionManager::setNotes(const QString &notes)
{
    {
        Lock lock(m_stateMutex);
        m_notes = notes;
    }
    // Emitted after the lock is released: a slot that calls notes() would otherwise deadlock. The
    // signal also sets the modified flag through connectToDataManager.
    emit notesChanged(notes);
}

QVariantMap SessionManager::drsSettings(const QString &drsName) const
{
    Lock lock(m_stateMutex);
    // An unknown scheme name gives an empty map and adds no entry.
    return m_drsSettings.value(drsName);
}

QVariantMap SessionManager::drsSettingsMap() const
{
    // Takes a cheap, implicitly shared copy under the lock and builds the result from it
    // afterwards, so that other threads do not wait for the conversion.
    const QMap<QString, QVariantMap> stored = [this] {
        Lock lock(m_stateMutex);
        return m_drsSettings;
    }();
    QVariantMap map;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        map.insert(it.key(), QVariant(it.value()));
    return map;
}

void SessionManager::setDRSSettings(const QString &drsName, const QVariantMap &settings)
{
    Lock lock(m_stateMutex);
    // Replaces the scheme's whole map, without merging: storing {b: 2} over {a: 1} leaves only b.
    // No signal is emitted and the modified flag is not touched.
    m_drsSettings.insert(drsName, settings);
}

// ---- QA/QC modules

QList<QAQCModule *> SessionManager::qaqcModules() const
{
    Lock lock(m_stateMutex);
    return m_qaqcModules;
}

void SessionManager::addQAQCModule(QAQCModule *module)
{
    Lock lock(m_stateMutex);
    // Keeps each module in the list once. The list holds plain pointers and the session does not
    // delete the modules, so a module has to be removed before it is destroyed.
    if (!m_qaqcModules.contains(module))
        m_qaqcModules.append(module);
}

void SessionManager::removeQAQCModule(QAQCModule *module)
{
    Lock lock(m_stateMutex);
    m_qaqcModules.removeAll(module);
}

void SessionManager::clearQAQCModules()
{
    Lock lock(m_stateMutex);
    // Only forgets the pointers; the modules themselves live on.
    m_qaqcModules.clear();
}

// ---- plain state

DataReductionScheme *SessionManager::currentDRS() const
{
    Lock lock(m_stateMutex);
    return m_currentDRS;
}

void SessionManager::setCurrentDRS(DataReductionScheme *drs)
{
    Lock lock(m_stateMutex);
    m_currentDRS = drs;
}

QString SessionManager::sessionFileName() const
{
    Lock lock(m_stateMutex);
    return m_sessionFileName;
}

void SessionManager::setSessionFileName(const QString &fileName)
{
    {
        Lock lock(m_stateMutex);
        m_sessionFileName = fileName;
    }
    emit sessionFileNameChanged(fileName);
}

bool SessionManager::sessionModified() const
{
    // The two modified flags are atomics and need no lock, so the data manager's signals can set
    // them from any thread.
    return m_sessionModified.load();
}

void SessionManager::setSessionModified(bool modified)
{
    m_sessionModified.exchange(modified);
}

bool SessionManager::isCalibrationModified() const
{
    return m_calibrationModified.load();
}

void SessionManager::setCalibrationModified(bool modified)
{
    m_calibrationModified.exchange(modified);
}

bool SessionManager::ioInProgress() const
{
    Lock lock(m_stateMutex);
    return m_ioInProgress;
}

QUuid SessionManager::uuid() const
{
    Lock lock(m_stateMutex);
    return m_uuid;
}

void SessionManager::setUuid(const QUuid &uuid)
{
    Lock lock(m_stateMutex);
    m_uuid = uuid;
}

QVariantMap SessionManager::timeSeriesState() const
{
    Lock lock(m_stateMutex);
    return m_timeSeriesState;
}

void SessionManager::setTimeSeriesState(const QVariantMap &state)
{
    Lock lock(m_stateMutex);
    // Stored silently; views receive it when finishedSessionImport runs onSessionImportFinished.
    // The QA/QC state works the same way.
    m_timeSeriesState = state;
}

QList<QVariant> SessionManager::qaqcState() const
{
    Lock lock(m_stateMutex);
    return m_qaqcState;
}

void SessionManager::setQAQCState(const QList<QVariant> &state)
{
    Lock lock(m_stateMutex);
    m_qaqcState = state;
}

QSet<QString> SessionManager::thingsToCite() const
{
    Lock lock(m_stateMutex);
    return m_thingsToCite;
}

void SessionManager::appendCitation(const QString &citation)
{
    Lock lock(m_stateMutex);
    m_thingsToCite.insert(citation);
}

void SessionManager::onSessionImportFinished()
{
    // Both states are copied under one lock, so they belong together, and are emitted after it is
    // released. An empty state is not announced, which leaves the receivers as they are.
    QVariantMap viewState;
    QList<QVariant> qaqcState;
    {
        Lock lock(m_stateMutex);
        viewState = m_timeSeriesState;
        qaqcState = m_qaqcState;
    }
    if (!viewState.isEmpty())
        emit timeSeriesStateRestored(viewState);
    if (!qaqcState.isEmpty())
        emit qaqcStateRestored(qaqcState);
}

// ---- new, load and save

void SessionManager::saveSession(const QString &fileName)
{
    qWarning().noquote() << Q_FUNC_INFO << "saving a session is not available; nothing written to" << fileName;
}

void SessionManager::loadSession(const QString &fileName)
{
    qWarning().noquote() << Q_FUNC_INFO << "loading a session is not available; nothing read from" << fileName;
}

void SessionManager::newSession()
{
    qWarning().noquote() << Q_FUNC_INFO << "starting a new session is not available; the session is unchanged";
}

void SessionManager::checkIncomingRMData()
{
    qWarning().noquote() << Q_FUNC_INFO << "checking incoming reference-material data is not available";
}

// ---- task registry

void SessionManager::registerTask(QObject *obj)
{
    if (!onOwnThread()) {
        // The object may be destroyed before the posted call runs. The guarded pointer is null by
        // then, and the second pass returns at its null check without reading a dead object.
        QPointer<QObject> guarded(obj);
        QMetaObject::invokeMethod(
            this, [this, guarded] { registerTask(guarded.data()); }, Qt::QueuedConnection);
        return;
    }

    Task record;
    {
        // The lock is dropped between this check and the insert below. No other registration can
        // slip in, because inserts happen only on this thread.
        Lock lock(m_stateMutex);
        if (m_tasks.contains(obj)) {
            qDebug() << "Already have task..." << obj;
            return;
        }
    }
    if (!obj)
        return;
    qDebug().nospace() << "Registering taskObject!!!!: " << Q_FUNC_INFO << " " << obj;

    // The title is read from the object's dynamic or declared property outside the lock, since a
    // property getter can run foreign code.
    record.object = obj;
    record.title = obj->property("task_title").toString();
    record.message = QStringLiteral("");
    record.progress = 0.0;
    record.startTime = QDateTime::currentDateTime();
    {
        Lock lock(m_stateMutex);
        // The size before the insert: the first task gets 0, and a task added while two are held
        // gets 2. It is a count and not an id, so a value can return after a task is cleared.
        record.order = m_tasks.size();
        m_tasks.insert(obj, record);
    }
    // Captures the raw pointer because it serves only as the key of the record. With the session
    // as context, an object destroyed in another thread has its record removed on the session's
    // thread.
    connect(obj, &QObject::destroyed, this, [this, obj] { clearTask(obj); });
    emit taskRegistered(obj);
    emit taskChanged(obj);
}

void SessionManager::updateTaskProgress(double progress, QObject *taskObject)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, progress, taskObject] { updateTaskProgress(progress, taskObject); }, Qt::QueuedConnection);
        return;
    }

    // Without an explicit object the sender of the connected signal is meant. A direct call from
    // another thread is posted as a lambda and has no such sender, so that caller must name the
    // object.
    QObject *obj = taskObject ? taskObject : sender();
    if (!obj) {
        qDebug() << "Warning: updateTaskProgress was called with a null taskObject";
        return;
    }
    bool known = false;
    {
        Lock lock(m_stateMutex);
        // The pointer is only compared as a key, never followed, so an update that arrives after
        // its object was cleared just finds no record.
        auto it = m_tasks.find(obj);
        if (it != m_tasks.end()) {
            it->progress = progress;
            known = true;
        }
    }
    if (!known) {
        qDebug() << "Tried to update the progress of an object that doesn't have a task...";
        return;
    }
    emit taskChanged(obj);
}

void SessionManager::updateTaskMessage(QString message, QObject *taskObject)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, message, taskObject] { updateTaskMessage(message, taskObject); }, Qt::QueuedConnection);
        return;
    }

    QObject *obj = taskObject ? taskObject : sender();
    if (!obj) {
        qDebug() << "Warning: updateTaskMessage was called with a null taskObject";
        return;
    }
    // Remembers the outcome so that logging and taskChanged happen after the lock is released; a
    // slot can then read the new message through tasksList or task.
    bool known = false;
    {
        Lock lock(m_stateMutex);
        auto it = m_tasks.find(obj);
        if (it != m_tasks.end()) {
            it->message = message;
            known = true;
        }
    }
    if (!known) {
        qDebug() << "Tried to update the message of an object that doesn't have a task...";
        qDebug().nospace().noquote() << "Here's the message: " << message << " and the sender: " << sender();
        return;
    }
    emit taskChanged(obj);
}

Task *SessionManager::task(QObject *obj)
{
    {
        Lock lock(m_stateMutex);
        // The lock covers the lookup only, not later use of the pointer. After tasksMap has handed
        // out a copy, the next update detaches the map, and a pointer taken earlier then refers to
        // the old data.
        auto it = m_tasks.find(obj);
        if (it != m_tasks.end())
            return &it.value();
    }
    qDebug() << "SessionManager was asked for a task that didn't have the corresponding object in m_tasks.";
    return nullptr;
}

void SessionManager::clearTask(QObject *obj)
{
    // Posts the raw pointer, unlike registerTask: for a destroyed object a guarded pointer would
    // be null and the record could no longer be found.
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, obj] { clearTask(obj); }, Qt::QueuedConnection);
        return;
    }
    {
        Lock lock(m_stateMutex);
        m_tasks.remove(obj);
    }
    // Emitted whether or not a record was removed, so a receiver must accept repeats. When the
    // call comes from the destroyed signal, the pointer may be used as a key only and not
    // dereferenced.
    emit taskCleared(obj);
}

QList<Task> SessionManager::tasksList() const
{
    QList<Task> tasks;
    {
        Lock lock(m_stateMutex);
        tasks = m_tasks.values();
    }
    // The map yields its values in order of object address, so they are sorted by start time,
    // oldest first. Tasks with equal times keep the address order.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const Task &a, const Task &b) { return a.startTime < b.startTime; });
    return tasks;
}

QMap<QObject *, Task> SessionManager::tasksMap() const
{
    Lock lock(m_stateMutex);
    return m_tasks;
}

// ---- wiring of the managers

void SessionManager::markModified()
{
    m_sessionModified.exchange(true);
}

void SessionManager::markCalibrationModified()
{
    m_calibrationModified.exchange(true);
    // Announced on each call, even if the flag was already set.
    emit calibrationModified();
}

void SessionManager::onSelectionChanged(const QSharedPointer<Selection> &selection)
{
    if (!selection)
        return;
    // Results are brought up to date before the flags are set and calibrationModified is emitted,
    // so its listeners do not run ahead of the update.
    m_resultsManager->update(QList<QSharedPointer<Selection>>{selection}, QList<QSharedPointer<TimeSeriesData>>());
    markModified();
    // A change in a sample group marks just the session; in a group of any other type it marks the
    // calibration as well. A selection without a group counts as the first case.
    const QSharedPointer<SelectionGroup> group = selection->group();
    if (group && group->type() != SelectionGroup::sgSample)
        markCalibrationModified();
}

void SessionManager::onSelectionGroupChanged(const QSharedPointer<SelectionGroup> &group)
{
    // Leaves the session flag alone, because the same signal is also connected to markModified.
    if (group && group->type() != SelectionGroup::sgSample)
        markCalibrationModified();
}

void SessionManager::onChannelChanged(const QString &name)
{
    // Only the active group's splines are updated for the channel. With no active group the method
    // ends here and the session flag stays as it was.
    const QSharedPointer<SelectionGroup> group = m_dataManager->activeSelectionGroup();
    if (!group)
        return;
    const QSharedPointer<TimeSeriesData> channel = m_dataManager->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    m_splineManager->update(QList<QSharedPointer<SelectionGroup>>{group},
                            QList<QSharedPointer<TimeSeriesData>>{channel});
    markModified();
}

void SessionManager::connectToDataManager()
{
    DataManager *data = m_dataManager;
    SplineManager *splines = m_splineManager;
    ResultsManager *results = m_resultsManager;

    // The connections to the session use the default type: a signal from a worker is queued to the
    // session's thread, one from that thread runs at once. The constructor already calls this
    // method, and a second call would double nearly all of these reactions.
    connect(data, &DataManager::selectionChanged, this, &SessionManager::onSelectionChanged);
    connect(data, &DataManager::selectionGroupChanged, this, &SessionManager::onSelectionGroupChanged);
    // Direct, so the splines are updated in the emitting thread before the emit returns, even on a
    // worker. What onChannelChanged calls must therefore work from any thread; markModified does,
    // being one atomic write.
    connect(
        data, &DataManager::channelChanged, data, [this](const QString &name) { onChannelChanged(name); },
        Qt::DirectConnection);
    connect(data, &DataManager::channelCreated, this, &SessionManager::markModified);
    connect(data, &DataManager::channelDeleted, this, &SessionManager::markModified);
    connect(data, &DataManager::dataChanged, this, &SessionManager::markModified);
    connect(data, &DataManager::drsFinishedSuccessfully, this, &SessionManager::markModified);
    connect(data, &DataManager::logsChanged, this, &SessionManager::markModified);
    connect(data, &QObject::objectNameChanged, this, &SessionManager::markModified);
    // Runs after onSelectionChanged, as slots are called in the order they were connected, and
    // marks the session for a null selection too, where that handler returns early.
    connect(data, &DataManager::selectionChanged, this, &SessionManager::markModified);
    connect(data, &DataManager::selectionGroupChanged, this, &SessionManager::markModified);
    connect(data, &DataManager::selectionPropertiesChanged, this, &SessionManager::markModified);
    connect(data, &DataManager::selectionsChanged, this, &SessionManager::markModified);
    connect(this, &SessionManager::notesChanged, this, &SessionManager::markModified, Qt::UniqueConnection);
    connect(data, &DataManager::channelDeleted, splines, &SplineManager::pruneChannel);
    // With the spline manager as context, the connection ends when that manager is deleted, so the
    // captured pointer is not used after it.
    connect(data, &DataManager::selectionGroupDeleted, splines, [splines](QSharedPointer<SelectionGroup> group) {
        if (group)
            splines->pruneGroup(group->name());
    });
    connect(data, &DataManager::channelDeleted, results, &ResultsManager::pruneChannel);
    connect(this, &SessionManager::settingsChanged, splines, [this] {
        // Clears the splines before the signal goes out, so that listeners cannot pick up ones
        // made with the old settings. The signal is emitted on the data manager's behalf and also
        // marks the session as modified.
        m_splineManager->clear();
        emit m_dataManager->selectionsChanged();
    });
}

SessionManager &Session()
{
    // Concurrent first callers wait until construction has finished. Code that runs inside the
    // constructor must not call Session(), since re-entering the initialisation is undefined; it
    // has to use the pointer it was given. The session is destroyed at process exit, after main
    // has returned.
    static SessionManager session;
    return session;
}
