/*
 * Holds one working session: its managers, its plain state under m_stateMutex, and the loads and
 * saves done by plug-ins. A request first passes waitForRunningIo; beginIo then numbers the
 * operation, startIo launches the plug-in, and a queued finished handler closes it through endIo,
 * which ignores a number that is no longer the latest. Changes reported by the data manager set
 * the modified flag and raise m_changeCount, by which a save knows whether it is still current.
 * Signals are emitted with the mutex released, since one thread cannot lock it twice.
 */
#include "session/sessionmanager.h"

#include "session/sessionioevents.h"

#include "channels/timeseriesdata.h"
#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "plugins/abstractexporter.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "plugins/qaqcmodule.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/derivedresults.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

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
     QStringLiteral("Jackson, S.E., Pearson, N.J., Griffin, W.L., Belousova, E.A. (2004) The application of laser "
                    "ablation-inductively coupled plasma-mass spectrometry to in situ U-Pb zircon geochronology. "
                    "Chemical Geology 211(1–2), 47–69.")},
    {SessionManager::Reference(3),
     QStringLiteral("Becker, J.S., Zoriy, M., Matusch, A., Wu, B., Salber, D., Palm, C., Becker, J.Su. (2010) "
                    "Bioimaging of metals by laser ablation inductively coupled plasma mass spectrometry (LA-ICP-MS). "
                    "Mass Spectrometry Reviews 29(1), 156–175.")},
    {SessionManager::Reference(4),
     QStringLiteral("Ulrich, T., Kamber, B.S., Jugo, P.J., Tinkham, D.K. (2009) Imaging element-distribution patterns "
                    "in minerals by laser ablation – inductively coupled plasma – mass spectrometry (LA–ICP–MS). The "
                    "Canadian Mineralogist 47(5), 1001–1012.")},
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
    // The data and reference material managers become children of the session. The results and
    // spline managers made here have no parent, which matters for the thread move below.
    m_dataManager = new DataManager(this);
    m_rmManager = new ReferenceMaterialManager(this);
    m_resultsManager = new ResultsManager();
    m_splineManager = new SplineManager();
    m_events = new SessionIoEvents(this);

    // A queued connection copies its arguments through the meta-type system, so these types must
    // be registered before a signal carrying them crosses threads.
    qRegisterMetaType<QSharedPointer<Selection>>("QSharedPointer<Selection>");
    qRegisterMetaType<QSharedPointer<SelectionGroup>>("QSharedPointer<SelectionGroup>");
    // Carried by queued group and data-manager signals.
    qRegisterMetaType<QList<QSharedPointer<Selection>>>();
    qRegisterMetaType<Task>("Task");
    qRegisterMetaType<QList<Task>>("QList<Task>");
    qRegisterMetaType<QMap<QObject *, Task>>("QMap<QObject*,Task>");

    m_uuid = QUuid::createUuid();
    // A fresh session starts with one citation; newSession puts the same one back after clearing
    // the set.
    m_thingsToCite.insert(references.value(Reference(0)));

    // Made by a worker's first call, the session would live in a thread that ends and no queued
    // reaction would ever run: it belongs to the main thread.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QThread *mainThread = app->thread();
        if (thread() != mainThread) {
            // moveToThread takes children along, so the data manager, the material manager and the
            // events object follow by themselves. The two managers without a parent have to be
            // moved one by one. Qt allows this only from the object's current thread, which holds
            // here because this thread has just made them.
            moveToThread(mainThread);
            m_resultsManager->moveToThread(mainThread);
            m_splineManager->moveToThread(mainThread);
        }
    }

    connectToDataManager();
    connect(this, &SessionManager::finishedSessionImport, this, &SessionManager::onSessionImportFinished);
}

SessionManager::~SessionManager()
{
    // No reader or writer may outlive the managers it works on.
    waitForRunningIo();
    // Deleting a child removes it from its parent's list, so the QObject destructor does not
    // delete it again. This also covers the state after newSession, where the results and spline
    // managers are children too.
    delete m_resultsManager;
    delete m_rmManager;
    delete m_dataManager;
    delete m_splineManager;
}

// Tells whether the caller runs on the thread that delivers the session's queued calls. The task
// methods use it to decide whether to post themselves there, and waitForRunningIo to decide
// whether it may deliver posted events.
bool SessionManager::onOwnThread() const
{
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

// The inner block releases the mutex before the signal, as a directly connected slot that calls
// notes() would otherwise deadlock. notesChanged also leads to markModified, so setting notes
// counts as a change even when the text is the same.
void SessionManager::setNotes(const QString &notes)
{
    {
        Lock lock(m_stateMutex);
        m_notes = notes;
    }
    emit notesChanged(notes);
}

// A scheme without stored settings gives an empty map, the same answer as one stored with empty
// settings.
QVariantMap SessionManager::drsSettings(const QString &drsName) const
{
    Lock lock(m_stateMutex);
    return m_drsSettings.value(drsName);
}

QVariantMap SessionManager::drsSettingsMap() const
{
    // The map is copied under the lock and converted outside it. Qt containers share their data
    // until one side writes, so the copy is cheap and the lock is held briefly.
    const QMap<QString, QVariantMap> stored = [this] {
        Lock lock(m_stateMutex);
        return m_drsSettings;
    }();
    QVariantMap map;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        map.insert(it.key(), QVariant(it.value()));
    return map;
}

// Replaces the whole map stored for this scheme, so keys missing from the new settings are gone.
// No signal is sent and the modified flag stays as it is.
void SessionManager::setDRSSettings(const QString &drsName, const QVariantMap &settings)
{
    Lock lock(m_stateMutex);
    m_drsSettings.insert(drsName, settings);
}

// ---- QA/QC modules

QList<QAQCModule *> SessionManager::qaqcModules() const
{
    Lock lock(m_stateMutex);
    return m_qaqcModules;
}

// The list holds plain pointers and adding a module twice keeps one entry. Removing or clearing
// only drops the pointers and deletes no module.
void SessionManager::addQAQCModule(QAQCModule *module)
{
    Lock lock(m_stateMutex);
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
    m_qaqcModules.clear();
}

// ---- plain state

DataReductionScheme *SessionManager::currentDRS() const
{
    Lock lock(m_stateMutex);
    return m_currentDRS;
}

// Only swaps the pointer: the scheme that was current before is not deleted here. newSession, in
// contrast, schedules the current scheme for deletion.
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
    return m_sessionModified.load();
}

// Setting true also raises m_changeCount, so a save already running sees that the session changed
// after it began. Setting false leaves the count alone.
void SessionManager::setSessionModified(bool modified)
{
    if (modified)
        ++m_changeCount;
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

// Kept as given and without a signal; onSessionImportFinished later passes the stored map on to
// the views.
void SessionManager::setTimeSeriesState(const QVariantMap &state)
{
    Lock lock(m_stateMutex);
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

QVariantMap SessionManager::appStates() const
{
    Lock lock(m_stateMutex);
    return m_appStates;
}

// An unknown name, or a value that is not a map, gives an empty map.
QVariantMap SessionManager::appState(const QString &name) const
{
    Lock lock(m_stateMutex);
    return m_appStates.value(name).toMap();
}

void SessionManager::setAppState(const QString &name, const QVariantMap &state)
{
    Lock lock(m_stateMutex);
    m_appStates.insert(name, state);
}

void SessionManager::setAppStates(const QVariantMap &states)
{
    Lock lock(m_stateMutex);
    m_appStates = states;
}

// The counterpart of drsSettingsMap: takes that nested form and drops all earlier settings.
// Clearing and filling happen under one lock, so a reader never sees a half-filled map. A value
// that is not a map is stored as an empty one.
void SessionManager::replaceDRSSettings(const QVariantMap &settings)
{
    Lock lock(m_stateMutex);
    m_drsSettings.clear();
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        m_drsSettings.insert(it.key(), it.value().toMap());
}

void SessionManager::removeDRSSettings(const QString &drsName)
{
    Lock lock(m_stateMutex);
    m_drsSettings.remove(drsName);
}

// Slots connected directly have stored their state by the time this returns, which lets
// saveSession start the writer right after it. The mutex is not held here, so those slots can call
// the setters.
void SessionManager::collectStates()
{
    emit m_events->aboutToSave();
}

SessionIoEvents *SessionManager::events() const
{
    return m_events;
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

// Runs on finishedSessionImport and passes the restored states to the views. Both are copied under
// one lock so that they belong together, and sent after it is released. An empty state is not
// sent, so receivers get no signal for it.
void SessionManager::onSessionImportFinished()
{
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

namespace {

const char *const s_readerName = "HDFSessionImporter";
const char *const s_writerName = "HDFSessionExporter";
const char *const s_legacyImporterName = "Mirelo 3 Importer";
// Name of the dynamic property on the session through which incoming materials reach
// checkIncomingRMData.
const char *const s_incomingMaterialsProperty = "IncomingSessionRMData";

QString fileNamePart(const QString &path)
{
    return QFileInfo(path).fileName();
}

void logNoPlugin(const char *name)
{
    MiLog().error(QStringLiteral("Could not make the session plug-in %1.").arg(QLatin1String(name)),
                  QDateTime::currentDateTime());
}

} // namespace

// Gate in front of new, load and save, and of the destructor. Returns true when nothing runs or
// the running operation has been waited for, and false when the request comes from inside a start
// or another wait; new, load and save then give up.
bool SessionManager::waitForRunningIo()
{
    // A QPointer turns null if the plug-in is deleted, so the casts below never touch a dead
    // object.
    QPointer<QObject> running;
    QFuture<void> work;
    {
        Lock lock(m_stateMutex);
        if (!m_ioInProgress)
            return true;
        running = m_ioObject;
        work = m_ioFuture;
    }
    // A call from within the plug-in's start, or from something triggered while waiting, would
    // wait for work that cannot go on until this very call returns. Refusing it avoids that
    // deadlock.
    if (m_ioStarting || m_ioWaiting) {
        qDebug() << "Session load or save in progress; request ignored";
        return false;
    }

    m_ioWaiting = true;
    // A plug-in is waited for through its own method. The future serves work begun by
    // beginExternalIo, where m_ioObject is null; a default-constructed future counts as finished
    // and returns at once.
    if (auto *importer = qobject_cast<AbstractImporter *>(running.data()))
        importer->waitForFinished();
    else if (auto *exporter = qobject_cast<AbstractExporter *>(running.data()))
        exporter->waitForFinished();
    else
        work.waitForFinished();
    m_ioWaiting = false;

    // The finished handler and what the run posted before it; the data manager's first, as the
    // event loop would deliver them.
    if (QCoreApplication::instance() && onOwnThread()) {
        // The finished handlers are queued, so after the wait they are still posted events.
        // Delivering them now lets endIo run before the caller begins a new operation. Qt can send
        // posted events only from the receiver's own thread, hence the test above.
        QCoreApplication::sendPostedEvents(m_dataManager, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    return true;
}

// Marks an operation as running and returns its number, which the finished handler must give back
// to endIo. The future is reset so that one from an earlier operation is not waited for by
// mistake.
quint64 SessionManager::beginIo(QObject *plugin)
{
    Lock lock(m_stateMutex);
    m_ioInProgress = true;
    m_ioObject = plugin;
    m_ioFuture = QFuture<void>();
    return ++m_ioOperation;
}

// Closes the operation only if its number is still the latest. If operation 7 runs and newSession
// raises the counter to 8, a late endIo(7) returns false and leaves the state of the newer session
// untouched.
bool SessionManager::endIo(quint64 operation)
{
    Lock lock(m_stateMutex);
    if (operation != m_ioOperation)
        return false;
    m_ioInProgress = false;
    m_ioObject = nullptr;
    m_ioFuture = QFuture<void>();
    return true;
}

// Registers work that has no plug-in object, so that waitForRunningIo can wait on its future. The
// caller must hand the returned number to endExternalIo when the work is done, or the session
// stays marked as busy.
quint64 SessionManager::beginExternalIo(const std::function<QFuture<void>()> &start)
{
    const quint64 operation = beginIo(nullptr);
    QFuture<void> work;
    startIo([&] { work = start(); });
    // The future exists only after start has returned. It is stored only if no newer operation has
    // taken over in the meantime, whose own future would be overwritten.
    Lock lock(m_stateMutex);
    if (operation == m_ioOperation)
        m_ioFuture = work;
    return operation;
}

void SessionManager::endExternalIo(quint64 operation)
{
    endIo(operation);
}

// Runs start with m_ioStarting set, so that requests made from inside it are refused by
// waitForRunningIo. The guard's destructor resets the flag even when start throws; otherwise later
// requests during a running operation would be refused.
void SessionManager::startIo(const std::function<void()> &start)
{
    struct Guard
    {
        bool &flag;
        ~Guard() { flag = false; }
    } guard{m_ioStarting};
    m_ioStarting = true;
    start();
}

// Replaces the managers and clears the state between beginSessionReset and endSessionReset.
// Receivers must let go of the old managers at the first signal and can fetch the new ones at the
// second.
void SessionManager::newSession()
{
    if (!waitForRunningIo())
        return;
    qDebug().noquote() << Q_FUNC_INFO;
    emit beginSessionReset();

    // deleteLater rather than delete, because a slot or event of an old manager may still be on
    // the call stack. The old objects live until control returns to the event loop.
    m_dataManager->deleteLater();
    m_resultsManager->deleteLater();
    m_splineManager->deleteLater();
    m_rmManager->deleteLater();

    m_dataManager = new DataManager(this);
    m_resultsManager = new ResultsManager(this);
    m_splineManager = new SplineManager(this);
    // The rules of the last session's runs: the next session's channels are made by its own.
    DerivedResults::instance().clear();
    m_rmManager = new ReferenceMaterialManager(this);

    // The connections made earlier belong to the old data manager, so without this call edits in
    // the new session would neither update the results nor mark it as modified.
    connectToDataManager();
    clearQAQCModules();
    MiLog().clear();

    DataReductionScheme *scheme = nullptr;
    {
        Lock lock(m_stateMutex);
        m_timeSeriesState.clear();
        m_qaqcState.clear();
        m_appStates.clear();
        m_sessionFileName = QStringLiteral("");
        m_notes = QStringLiteral("");
        m_uuid = QUuid::createUuid();
        // A reader or writer that never finished is forgotten; its late handler changes nothing.
        m_ioInProgress = false;
        m_ioObject = nullptr;
        m_ioFuture = QFuture<void>();
        ++m_ioOperation;
        // The scheme is taken out under the lock and scheduled for deletion after it. The pointer
        // is nulled first, so currentDRS cannot return an object that is about to go.
        scheme = m_currentDRS;
        m_currentDRS = nullptr;
        m_drsSettings.clear();
        m_thingsToCite.clear();
        m_thingsToCite.insert(references.value(Reference(0)));
        m_tasks.clear();
    }
    // Comes after the managers are replaced and wired, so changes they reported on the way do not
    // leave the new session modified.
    m_sessionModified.exchange(false);
    if (scheme)
        scheme->deleteLater();

    emit endSessionReset();
    // "Unsaved" is only for display. The stored name is empty, so saveSession without a file name
    // stops instead of writing to a file of that name.
    emit sessionFileNameChanged(QStringLiteral("Unsaved"));
    emit notesRestored();
}

// Chooses the plug-in by file ending, connects it, starts it and returns; the rest happens in a
// queued finished handler. The order matters: signals are connected and the operation is numbered
// before the start, since a plug-in may finish within importDataAsync.
void SessionManager::loadSession(const QString &fileName)
{
    if (!waitForRunningIo())
        return;
    emit beginSessionImport();

    // The comparison is case-sensitive, so a name ending in "PXP" goes to the session reader
    // instead.
    if (fileName.endsWith(QLatin1String("pxp"))) {
        AbstractImporter *importer = nullptr;
        try {
            importer = Plugins().createImporter(QLatin1String(s_legacyImporterName));
        } catch (const std::exception &) {
            qDebug() << "Attemped to load mirelo 3 session but couldn't get the mirelo 3 importer!";
            return;
        }
        if (!importer) {
            logNoPlugin(s_legacyImporterName);
            return;
        }
        const quint64 operation = beginIo(importer);
        // Queued, so that the handler runs after this function has set the file name and flags,
        // even when the import finishes inside the start.
        connect(
            importer, &AbstractImporter::finished, this,
            [this, importer, operation] { onLegacyImportFinished(importer, operation); }, Qt::QueuedConnection);
        importer->setFileName(fileName);
        startIo([importer] { importer->importDataAsync(true); });
        Lock lock(m_stateMutex);
        // "run1.pxp" becomes "run1.mi4": the last three characters are cut, leaving "run1.", and
        // the new ending is added. A later save without a name therefore goes to the new file and
        // leaves the imported one alone.
        m_sessionFileName = fileName.left(fileName.size() - 3) + QStringLiteral("mi4");
    } else {
        // A missing reader throws out of the slot: the caller handles it.
        AbstractImporter *reader = Plugins().sessionImporter();
        if (!reader) {
            logNoPlugin(s_readerName);
            return;
        }
        reader->setFileName(fileName);
        // The reader itself serves as the key of its task, so later messages and progress values
        // find the entry made here.
        connect(reader, &AbstractImporter::task, this, [this, reader] { registerTask(reader); });
        connect(reader, &AbstractImporter::message, this,
                [this, reader](const QString &text) { updateTaskMessage(text, reader); });
        connect(reader, &AbstractImporter::progress, this,
                [this, reader](double value) { updateTaskProgress(value, reader); });
        // dataChanged also marks the session as modified, although loading is no edit;
        // onSessionReaderFinished takes the mark back.
        connect(reader, &AbstractImporter::finished, m_dataManager, &DataManager::dataChanged);
        // On a worker the reader sets the incoming materials while it works: check them once it
        // has finished, from the handler.
        const bool onWorker = QSettings().value(QStringLiteral("Multithreading/Importers"), false).toBool();
        const quint64 operation = beginIo(reader);
        // Set on the reader's thread before its finished signal, read by the queued handler.
        auto failed = std::make_shared<std::atomic<bool>>(false);
        connect(
            reader, &AbstractImporter::importError, this, [failed] { failed->store(true); }, Qt::DirectConnection);
        // The queued delivery also makes sure that a failed load clears the file name after it has
        // been set further down, not before.
        connect(
            reader, &AbstractImporter::finished, this,
            [this, reader, operation, onWorker, failed] {
                onSessionReaderFinished(reader, operation, onWorker, failed->load());
            },
            Qt::QueuedConnection);
        startIo([reader] { reader->importDataAsync(true); });
        {
            Lock lock(m_stateMutex);
            m_sessionFileName = fileName;
        }
        // Without a worker the check runs here and an exception reaches the caller. With one,
        // onWorker is passed to the handler as checkMaterials, so the check is made once in either
        // case.
        if (!onWorker)
            checkIncomingRMData();
    }

    m_sessionModified.exchange(false);
    m_calibrationModified.exchange(false);
    emit sessionFileNameChanged(fileNamePart(sessionFileName()));
}

// Closes a load: reports a failure, announces the import, refreshes the views and only then ends
// the operation. The reader can still be asked for its file name because deleteLater takes effect
// after this handler returns.
void SessionManager::onSessionReaderFinished(AbstractImporter *reader, quint64 operation, bool checkMaterials,
                                             bool failed)
{
    reader->deleteLater();
    if (failed) {
        // A failed load keeps no file name, so Save cannot overwrite the file with what is left.
        {
            Lock lock(m_stateMutex);
            m_sessionFileName.clear();
        }
        emit sessionFileNameChanged(QStringLiteral("Unsaved"));
        emit m_events->openFailed(reader->fileName());
    }
    emit finishedSessionImport();
    emit m_dataManager->selectionGroupsChanged();
    emit m_dataManager->selectionsChanged();
    // The signals above reach markModified, so the flag is reset after them. If a newer operation
    // or session has taken over, endIo returns false and its flag is left as it is.
    if (endIo(operation))
        m_sessionModified.exchange(false);
    if (!checkMaterials)
        return;
    // This runs from the event loop, where no caller could handle an exception, so it is logged
    // instead.
    try {
        checkIncomingRMData();
    } catch (const std::exception &error) {
        MiLog().error(QString::fromUtf8(error.what()), QDateTime::currentDateTime());
    }
}

// Unlike the session reader's handler, this one does not reset the modified flag. The dataChanged
// signal sets it, so an imported session counts as unsaved until it is written in the new format.
void SessionManager::onLegacyImportFinished(AbstractImporter *importer, quint64 operation)
{
    importer->deleteLater();
    emit finishedSessionImport();
    emit m_dataManager->selectionGroupsChanged();
    emit m_dataManager->selectionsChanged();
    emit m_dataManager->dataChanged();
    endIo(operation);
}

// Settles the target, has the states collected and starts the writer; whether the session counts
// as saved is decided in onSessionWriterFinished. An empty name means the current file, and if
// that is empty too the request is logged and dropped.
void SessionManager::saveSession(const QString &fileName)
{
    if (!waitForRunningIo())
        return;

    QString target = fileName;
    if (target.isEmpty()) {
        target = sessionFileName();
        if (target.isEmpty()) {
            MiLog().debugWithOrigin(QStringLiteral("Session save requested without a filename... aborted"),
                                    QLatin1String(Q_FUNC_INFO), QDateTime::currentDateTime());
            return;
        }
    }

    // A missing writer throws out of the slot: the caller handles it.
    AbstractExporter *writer = Plugins().sessionExporter();
    if (!writer) {
        logNoPlugin(s_writerName);
        return;
    }
    // Stored only once the writer exists, so a missing plug-in leaves the old name in place.
    // Saving to the current file needs no change.
    if (!fileName.isEmpty()) {
        Lock lock(m_stateMutex);
        m_sessionFileName = fileName;
    }
    // Must come before the writer starts, or the file would hold the view states of the previous
    // save.
    collectStates();
    writer->setFileName(target);

    connect(writer, &AbstractExporter::task, this, [this, writer] { registerTask(writer); });
    connect(writer, &AbstractExporter::message, this,
            [this, writer](const QString &text) { updateTaskMessage(text, writer); });
    connect(writer, &AbstractExporter::progress, this,
            [this, writer](int value) { updateTaskProgress(double(value), writer); });
    // The writer's last message: on a failure, why.
    auto lastMessage = std::make_shared<QString>();
    connect(
        writer, &AbstractExporter::message, this, [lastMessage](const QString &text) { *lastMessage = text; },
        Qt::DirectConnection);
    // Taken after collectStates, so that changes made while storing states do not count, and
    // before the start, so that an edit during the writing does.
    const quint64 changesAtStart = m_changeCount.load();
    const quint64 operation = beginIo(writer);
    // The text is read when the handler runs, by which time the direct connection above has stored
    // the messages sent before finished.
    connect(
        writer, &AbstractExporter::finished, this,
        [this, writer, operation, changesAtStart, lastMessage] {
            onSessionWriterFinished(writer, operation, changesAtStart, *lastMessage);
        },
        Qt::QueuedConnection);
    startIo([writer] { writer->exportDataAsync(); });

    emit sessionFileNameChanged(fileNamePart(sessionFileName()));
}

// If the count was 12 at the start and an edit during the save raised it to 13, the file lacks
// that edit and the session stays modified. The result and the target name are read from the
// writer before it is released.
void SessionManager::onSessionWriterFinished(AbstractExporter *writer, quint64 operation, quint64 changesAtStart,
                                             const QString &reason)
{
    // What was written is saved only when the writer did not fail and nothing changed meanwhile.
    const bool failed = writer->failed();
    const bool saved = !failed && m_changeCount.load() == changesAtStart;
    const QString target = writer->fileName();
    writer->deleteLater();
    emit finishedSessionExport();
    if (failed)
        emit m_events->saveFailed(target, reason);
    // endIo stands first so that it runs after a failed save too; with the operands swapped, a
    // failure would leave the session marked as busy.
    if (endIo(operation) && saved)
        m_sessionModified.exchange(false);
}

// Compares the materials that came with a session file with the local ones and announces those
// that differ or are unknown here. If A is equal, B differs and C is not known locally, the signal
// carries all three and the list B, C. Nothing is replaced here: that is left to the receivers.
void SessionManager::checkIncomingRMData()
{
    const QVariantMap incoming = property(s_incomingMaterialsProperty).toMap();
    if (incoming.isEmpty())
        return;
    if (!QSettings().value(QStringLiteral("ImportSessionRMData"), true).toBool())
        return;

    const QStringList localNames = m_rmManager->referenceMaterialNames();
    QStringList different;
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        ReferenceMaterial material;
        material.read(QJsonObject::fromVariantMap(it.value().toMap()));
        // The name test comes first, so referenceMaterial is asked only for names the manager has
        // listed.
        if (!localNames.contains(it.key()) || !m_rmManager->referenceMaterial(it.key())->equals(material))
            different << it.key();
    }
    if (different.isEmpty())
        return;
    emit differentRMDataImported(incoming, different);
    // Cleared after the signal, so directly connected receivers can still read the property, while
    // a later check does not report the same materials again.
    setProperty(s_incomingMaterialsProperty, QVariant());
}

// ---- task registry

void SessionManager::registerTask(QObject *obj)
{
    // Tasks are reported from worker threads, but the registry's signals are meant for the
    // session's thread, so the call posts itself there. The object may be deleted before the call
    // is delivered; the QPointer then yields null and the null test below ends it.
    if (!onOwnThread()) {
        QPointer<QObject> guarded(obj);
        QMetaObject::invokeMethod(
            this, [this, guarded] { registerTask(guarded.data()); }, Qt::QueuedConnection);
        return;
    }

    Task record;
    {
        Lock lock(m_stateMutex);
        // One object has at most one task. A second registration changes nothing, so the title,
        // start time and progress of the first are kept.
        if (m_tasks.contains(obj)) {
            qDebug() << "Already have task..." << obj;
            return;
        }
    }
    if (!obj)
        return;
    qDebug().nospace() << "Registering taskObject!!!!: " << Q_FUNC_INFO << " " << obj;

    record.object = obj;
    record.title = obj->property("task_title").toString();
    record.message = QStringLiteral("");
    record.progress = 0.0;
    record.startTime = QDateTime::currentDateTime();
    {
        Lock lock(m_stateMutex);
        // The size before the insertion serves as the position: the first task gets 0, the next 1
        // while the first is still there. After removals a number can occur again, so it is no
        // unique key.
        record.order = m_tasks.size();
        m_tasks.insert(obj, record);
    }
    // Removes the entry when the object dies, so a plug-in released by its finished handler needs
    // no call to clearTask. By then the pointer is only a key and must not be used as an object.
    connect(obj, &QObject::destroyed, this, [this, obj] { clearTask(obj); });
    emit taskRegistered(obj);
    emit taskChanged(obj);
}

// Updates the entry and sends taskChanged if the object is registered. An update that arrives
// after clearTask finds no entry and is only logged, which is why the pointer is looked up before
// it is passed on.
void SessionManager::updateTaskProgress(double progress, QObject *taskObject)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, progress, taskObject] { updateTaskProgress(progress, taskObject); }, Qt::QueuedConnection);
        return;
    }

    // Without an explicit object the sender is used, so the method can be connected directly as a
    // slot. Called plainly with null there is no sender either, and the update is dropped.
    QObject *obj = taskObject ? taskObject : sender();
    if (!obj) {
        qDebug() << "Warning: updateTaskProgress was called with a null taskObject";
        return;
    }
    // The result of the lookup is carried out of the locked block, so that taskChanged is emitted
    // without the mutex and a receiver can call task() or tasksList().
    bool known = false;
    {
        Lock lock(m_stateMutex);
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

// Works like updateTaskProgress. The message is taken by value, and the posted lambda keeps its
// own copy until the session's thread runs it.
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
        auto it = m_tasks.find(obj);
        if (it != m_tasks.end())
            return &it.value();
    }
    qDebug() << "SessionManager was asked for a task that didn't have the corresponding object in m_tasks.";
    return nullptr;
}

// Also called from the destroyed signal, so obj may no longer be a complete object; it is used
// only as a map key. taskCleared is sent even if there was no entry.
void SessionManager::clearTask(QObject *obj)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, obj] { clearTask(obj); }, Qt::QueuedConnection);
        return;
    }
    {
        Lock lock(m_stateMutex);
        m_tasks.remove(obj);
    }
    emit taskCleared(obj);
}

// The map is ordered by pointer, which says nothing to a user, so a copy is sorted by start time.
// Tasks with equal times keep the order they had in the map.
QList<Task> SessionManager::tasksList() const
{
    QList<Task> tasks;
    {
        Lock lock(m_stateMutex);
        tasks = m_tasks.values();
    }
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
    // Raised on each call, even when the flag is already set: a running save compares the count,
    // not the flag, to notice a change made after its start.
    ++m_changeCount;
    m_sessionModified.exchange(true);
}

void SessionManager::markCalibrationModified()
{
    m_calibrationModified.exchange(true);
    emit calibrationModified();
}

// Brings the results of this one selection up to date, then marks the session. The empty second
// list names no particular channel. Selections in any group other than a sample group also affect
// the calibration, so they set that flag too.
void SessionManager::onSelectionChanged(const QSharedPointer<Selection> &selection)
{
    if (!selection)
        return;
    m_resultsManager->update(QList<QSharedPointer<Selection>>{selection}, QList<QSharedPointer<TimeSeriesData>>());
    markModified();
    const QSharedPointer<SelectionGroup> group = selection->group();
    if (group && group->type() != SelectionGroup::sgSample)
        markCalibrationModified();
}

// Needs no markModified of its own, because connectToDataManager connects the same signal to it
// separately.
void SessionManager::onSelectionGroupChanged(const QSharedPointer<SelectionGroup> &group)
{
    if (group && group->type() != SelectionGroup::sgSample)
        markCalibrationModified();
}

void SessionManager::onChannelChanged(const QString &name)
{
    // Splines are refreshed only for the active group. Without one there is nothing to refit, and
    // the function ends before the session is marked here.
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
    // Called once per data manager, from the constructor and from newSession, after m_dataManager
    // and the other managers have been set. The local pointers fix the objects that the
    // connections are bound to.
    DataManager *data = m_dataManager;
    SplineManager *splines = m_splineManager;
    ResultsManager *results = m_resultsManager;

    connect(data, &DataManager::selectionChanged, this, &SessionManager::onSelectionChanged);
    connect(data, &DataManager::selectionGroupChanged, this, &SessionManager::onSelectionGroupChanged);
    // Direct, so the splines are updated before the emitting code goes on, and on the thread that
    // emits.
    connect(
        data, &DataManager::channelChanged, data, [this](const QString &name) { onChannelChanged(name); },
        Qt::DirectConnection);
    connect(data, &DataManager::channelCreated, this, &SessionManager::markModified);
    connect(data, &DataManager::channelDeleted, this, &SessionManager::markModified);
    connect(data, &DataManager::dataChanged, this, &SessionManager::markModified);
    connect(data, &DataManager::drsFinishedSuccessfully, this, &SessionManager::markModified);
    connect(data, &DataManager::logsChanged, this, &SessionManager::markModified);
    connect(data, &QObject::objectNameChanged, this, &SessionManager::markModified);
    connect(data, &DataManager::selectionChanged, this, &SessionManager::markModified);
    connect(data, &DataManager::selectionGroupChanged, this, &SessionManager::markModified);
    connect(data, &DataManager::selectionPropertiesChanged, this, &SessionManager::markModified);
    connect(data, &DataManager::selectionsChanged, this, &SessionManager::markModified);
    // A group or selections made or removed: the session has something to save.
    connect(data, &DataManager::selectionGroupCreated, this, &SessionManager::markModified);
    connect(data, &DataManager::selectionGroupDeleted, this, &SessionManager::markModified);
    connect(data, &DataManager::selectionsCreated, this, &SessionManager::markModified);
    connect(data, &DataManager::selectionsDeleted, this, &SessionManager::markModified);
    // Both ends are the session itself, so this connection outlives a change of managers. Without
    // UniqueConnection, each newSession would add another one, and after two of them a single note
    // edit would call markModified three times.
    connect(this, &SessionManager::notesChanged, this, &SessionManager::markModified, Qt::UniqueConnection);
    connect(data, &DataManager::channelDeleted, splines, &SplineManager::pruneChannel);
    // The spline manager is pruned by group name, so the group is unpacked here and a null pointer
    // is skipped.
    connect(data, &DataManager::selectionGroupDeleted, splines, [splines](QSharedPointer<SelectionGroup> group) {
        if (group)
            splines->pruneGroup(group->name());
    });
    connect(data, &DataManager::channelDeleted, results, &ResultsManager::pruneChannel);
    // Also sent by the session itself, but bound to the spline manager as context, so the
    // connection goes away when that manager is deleted. The splines are cleared before
    // selectionsChanged is sent, so receivers do not find those fitted with the old settings.
    connect(this, &SessionManager::settingsChanged, splines, [this] {
        m_splineManager->clear();
        emit m_dataManager->selectionsChanged();
    });
}

// Built on the first call, and C++ lets only one thread run the construction while others wait.
// That first call may come from a worker, which is why the constructor moves the session to the
// main thread.
SessionManager &Session()
{
    static SessionManager session;
    return session;
}
