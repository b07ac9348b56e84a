/*
 * Runs one command-line reduction as a chain of steps in which the first failure fills the outcome
 * and stops the rest. run() stages the outputs, settles the scheme, reads configs and materials,
 * then either imports the inputs and makes selections or reopens a saved session. The scheme then
 * runs on a worker while this thread delivers events, and the outputs are committed last. The
 * steps share m_config, m_scheme and the process-wide session, so their order matters: materials
 * are loaded before names are checked, and the primary group gets its type before internal
 * standards are set.
 */
#include "reduce/reducerun.h"

#include "channels/timeseriesdata.h"
#include "dataprocessor.h"
#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "plugins/abstractexporter.h"
#include "plugins/exportconfig.h"
#include "plugins/pluginmanager.h"
#include "reduce/exportoptionsfile.h"
#include "reduce/outputstage.h"
#include "reduce/reduceimport.h"
#include "reduce/reduceprogress.h"
#include "reduce/signalrunselections.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QObject>
#include <QRegularExpression>
#include <QSettings>
#include <QtConcurrent>

#include <cmath>
#include <memory>

namespace {

const char *const s_externalStandard = "External standard";

// The element of a channel name: "Ca43" -> "Ca".
QString elementOf(const QString &channel)
{
    // Only leading letters count, so a name that starts with its mass, such as "43Ca", gives an
    // empty string.
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+"));
    return letters.match(channel).captured(0);
}

// Runs work on a worker while this thread goes on delivering events, as the session window runs
// its schemes.
void runOffThread(const std::function<void()> &work)
{
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    // Connected before the future is set, so that the end of even very short work is not missed.
    // The signal is delivered through this thread's events, which is why work that ends before
    // exec() still quits the loop.
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(work));
    if (!watcher.isFinished())
        loop.exec();
    watcher.waitForFinished();
}

// Delivers queued events until condition holds.
void waitFor(const std::function<bool()> &condition)
{
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // processEvents() leaves deferred deletions alone when it is called in a loop of one's
        // own, so objects given to deleteLater() would pile up during the wait without this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// The built-in reference materials, compiled into this library.
static void initBuiltInMaterials()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside the
    // unnamed one above.
    Q_INIT_RESOURCE(reference_materials);
}

ReduceRun::ReduceRun(const ReduceArguments &arguments, const QString &privateFolder, ReduceProgress &progress)
    : m_arguments(arguments), m_folder(privateFolder), m_progress(progress)
{
}

DataReductionScheme *ReduceRun::scheme(ReduceArguments::Scheme which)
{
    DataProcessor *holder = DataProcessor::instance();
    // Anything but UPb gives the trace elements scheme, None included; run() therefore settles
    // None through takeSchemeOfSession() before it asks for the scheme.
    if (which == ReduceArguments::Scheme::UPb)
        return holder->uPbGeochronology();
    return holder->traceElements();
}

QVariantMap ReduceRun::settingDefaults(ReduceArguments::Scheme which)
{
    QVariantMap defaults = scheme(which)->settings();
    const QString key = ReduceConfig::primaryKey(which);
    // A value the scheme already has for its primary material wins; the config's default only
    // fills a missing key.
    if (!defaults.contains(key))
        defaults.insert(key, ReduceConfig::defaults(which).primary);
    return defaults;
}

// The result is always false, so that a step can end with "return ok || fail(...)" and stop the
// chain in run().
bool ReduceRun::fail(Outcome &outcome, Status status, const QString &message)
{
    outcome.status = status;
    outcome.message = message;
    return false;
}

ReduceRun::Outcome ReduceRun::run()
{
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    // The log may already hold entries from before this run; only those from this mark on are
    // gathered into the summary.
    const unsigned long logMark = MiLog().messageCount();
    OutputStage stage;
    QString error;
    // Staged before any work, so that an unusable output path ends the run at once and not after a
    // long reduction. The session file counts as an output only in a first run; a re-run reads it.
    if (!stage.add(m_arguments.out, error) ||
        (!m_arguments.rerun() && !m_arguments.session.isEmpty() && !stage.add(m_arguments.session, error))) {
        fail(outcome, Status::BadInput, error);
        return outcome;
    }
    Plugins().findPlugins();
    // Without a named scheme the session has to be opened already here, after the plugins are
    // found. A failure returns early, with the summary's groups and seconds not filled in.
    if (m_arguments.scheme == ReduceArguments::Scheme::None && !takeSchemeOfSession(outcome))
        return outcome;
    m_scheme = scheme(m_arguments.scheme);
    // Evaluated from left to right, stopping at the first false. m_scheme comes first because
    // readConfig() uses the scheme's settings. A re-run takes its selections from the session and
    // skips makeSelections(), but both ways have to pass checkPrimary().
    const bool ready =
        m_scheme && readConfig(outcome) && readExportConfig(outcome) && loadMaterials(outcome) &&
        checkMaterials(outcome) &&
        (m_arguments.rerun() ? openSession(outcome) : importInputs(outcome) && makeSelections(outcome)) &&
        checkPrimary(outcome);
    // No step has run in this case, so nothing else has set a status or a message.
    if (!m_scheme)
        fail(outcome, Status::Failed, QObject::tr("the scheme is not available"));
    if (ready) {
        setInternalStandards(outcome);
        if (runScheme(outcome))
            writeOutputs(stage, outcome);
    }
    // Also done after a failed step, so the summary still tells what was logged on the way. The
    // check for repeats covers the warnings that the import and the selections added directly.
    for (unsigned long i = logMark; i < MiLog().messageCount(); ++i) {
        const auto entry = MiLog().entryAt(i);
        // Once each: the U-Pb propagation says the same of each of its channels.
        if (entry && (entry->type() == LogEntry::leWarning || entry->type() == LogEntry::leError) &&
            !outcome.summary.warnings.contains(entry->message()))
            outcome.summary.warnings << entry->message();
    }
    DataManager *data = Session().data();
    for (const auto &group : data->selectionGroups())
        outcome.summary.groups.insert(group->name(), group->selections().size());
    outcome.summary.seconds = clock.elapsed() / 1000.0;
    return outcome;
}

bool ReduceRun::readConfig(Outcome &outcome)
{
    const QVariantMap defaults = settingDefaults(m_arguments.scheme);
    // Without a config file the scheme's defaults are the whole configuration.
    if (m_arguments.config.isEmpty()) {
        m_config = ReduceConfig::defaults(m_arguments.scheme);
        return true;
    }
    QString error;
    m_config = ReduceConfig::read(m_arguments.config, m_arguments.scheme, defaults, error);
    return error.isEmpty() || fail(outcome, Status::BadInput, error);
}

bool ReduceRun::readExportConfig(Outcome &outcome)
{
    if (m_arguments.exportConfig.isEmpty())
        return true;
    QString error;
    // Has to follow readConfig(): the export options read there go into this call and are replaced
    // by what it returns.
    m_config.exportOptions = ExportOptionsFile::read(m_arguments.exportConfig, m_config.exportOptions, error);
    return error.isEmpty() || fail(outcome, Status::BadInput, error);
}

bool ReduceRun::loadMaterials(Outcome &outcome)
{
    // The built-in materials, then the config's folder over them, in the run's own folder.
    initBuiltInMaterials();
    const QString folder = QDir(m_folder).filePath(QStringLiteral("ReferenceMaterials"));
    QDir().mkpath(folder);
    QStringList sources;
    for (const QString &name : QDir(QStringLiteral(":/reference_materials")).entryList({QStringLiteral("*.json")}))
        sources << QStringLiteral(":/reference_materials/") + name;
    if (!m_config.materialsFolder.isEmpty()) {
        const QDir extra(m_config.materialsFolder);
        if (!extra.exists())
            return fail(outcome, Status::BadInput,
                        QObject::tr("the reference-material folder %1 does not exist").arg(m_config.materialsFolder));
        // These come after the built-in files in the list, so a file of the same name overwrites
        // the built-in one in the copy loop.
        for (const QString &name : extra.entryList({QStringLiteral("*.json")}, QDir::Files))
            sources << extra.filePath(name);
    }
    // Written straight over any earlier file of the name: the folder is this run's own and not yet read.
    for (const QString &source : qAsConst(sources)) {
        QFile in(source);
        QFile out(QDir(folder).filePath(QFileInfo(source).fileName()));
        // A file that does not open gives empty bytes here, but also sets in.error(), so the next
        // condition catches failures of opening and of reading alike. The flush brings a failed
        // write to light before the folder is used.
        const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        if (in.error() != QFileDevice::NoError || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(bytes) != bytes.size() || !out.flush())
            return fail(outcome, Status::BadInput,
                        QObject::tr("the reference material %1 could not be read").arg(source));
    }
    // Stores the folder in the settings as well.
    Session().RMs()->changeRMFolder(folder);
    return true;
}

bool ReduceRun::checkMaterials(Outcome &outcome)
{
    const QStringList known = Session().RMs()->referenceMaterialNames();
    // Gives back fail()'s false, so that the checks below can return it directly.
    const auto unknown = [&](const QString &name, const QString &where) {
        return fail(outcome, Status::BadInput,
                    QObject::tr("%1: there is no reference material \"%2\" (known: %3)")
                        .arg(where, name, known.join(QStringLiteral(", "))));
    };
    if (!known.contains(m_config.primary))
        return unknown(m_config.primary, QStringLiteral("primary"));
    // A group may leave its material empty; only a given name has to be known. The index in the
    // message counts from zero, so the third group is reported as groups[2].material.
    for (int i = 0; i < m_config.groups.size(); ++i) {
        const QString material = m_config.groups.at(i).material;
        if (!material.isEmpty() && !known.contains(material))
            return unknown(material, QStringLiteral("groups[%1].material").arg(i));
    }
    return true;
}

bool ReduceRun::importInputs(Outcome &outcome)
{
    const ReduceImport::Outcome imported =
        ReduceImport::run(m_arguments.inputs, m_arguments.laserLogs, m_config.dateFormats, m_progress);
    outcome.summary.files = imported.files;
    outcome.summary.laserLogs = imported.laserLogs;
    // Taken over before the error is looked at, so that a failed import still shows its warnings.
    outcome.summary.warnings << imported.warnings;
    return imported.error.isEmpty() || fail(outcome, Status::BadInput, imported.error);
}

bool ReduceRun::loadSessionFile(Outcome &outcome, const QString &step)
{
    const QString path = QFileInfo(m_arguments.session).absoluteFilePath();
    if (!QFileInfo(path).isFile())
        return fail(outcome, Status::BadInput, QObject::tr("the session %1 does not exist").arg(m_arguments.session));
    m_progress.step(step.arg(QFileInfo(path).fileName()));
    // The handler writes to this local variable, so it has to be disconnected before the function
    // returns; a later session import would otherwise write to a variable that is gone.
    bool finished = false;
    const auto heard =
        QObject::connect(&Session(), &SessionManager::finishedSessionImport, [&finished] { finished = true; });
    Session().loadSession(path);
    // The second condition ends the wait for a load that stops without sending the signal.
    waitFor([&] { return finished || !Session().ioInProgress(); });
    QObject::disconnect(heard);
    // Success is read from the session itself: it needs a file name and at least one imported mass
    // spectrometer file.
    if (Session().sessionFileName().isEmpty() || Session().data()->importedMassSpecFiles().isEmpty())
        return fail(outcome, Status::BadInput, QObject::tr("the session %1 could not be read").arg(path));
    return true;
}

bool ReduceRun::takeSchemeOfSession(Outcome &outcome)
{
    // The config and the materials are read for a known scheme, before the session is opened for the
    // run: a first opening only tells which scheme it ran, and is dropped again.
    if (!loadSessionFile(outcome, QObject::tr("finding the scheme the session %1 ran")))
        return false;
    // A scheme's run leaves channels that name it.
    const TimeSeriesData::TimeSeriesTypes derived = TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput;
    QList<ReduceArguments::Scheme> ran;
    for (const auto kind : {ReduceArguments::Scheme::TraceElements, ReduceArguments::Scheme::UPb}) {
        DataReductionScheme *candidate = scheme(kind);
        if (candidate &&
            !Session().data()->timeSeriesList(derived, {{QStringLiteral("DRS"), candidate->drsName()}}).isEmpty())
            ran << kind;
    }
    // Drops the session, then delivers the pending events and deferred deletions, so that the old
    // session's objects do not linger into the second load by openSession().
    Session().newSession();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only a single match decides. It goes into this run's own copy of the arguments, where the
    // later steps read it as if it had been given on the command line.
    if (ran.size() == 1) {
        m_arguments.scheme = ran.first();
        return true;
    }
    return fail(outcome, Status::BadInput,
                ran.isEmpty() ? QObject::tr("the session %1 holds the results of no scheme: name one with --scheme")
                                    .arg(m_arguments.session)
                              : QObject::tr("the session %1 holds the results of both schemes: name one with --scheme")
                                    .arg(m_arguments.session));
}

bool ReduceRun::openSession(Outcome &outcome)
{
    if (!loadSessionFile(outcome, QObject::tr("opening the session %1")))
        return false;
    outcome.summary.files = Session().data()->importedMassSpecFiles().size();
    outcome.summary.laserLogs = Session().data()->importedLaserLogFiles().size();
    // The scheme's settings as the session keeps them, under the config's.
    const QVariantMap stored = Session().drsSettings(m_scheme->drsName());
    for (auto it = stored.begin(); it != stored.end(); ++it)
        m_scheme->setSetting(it.key(), it.value());
    return true;
}

bool ReduceRun::makeSelections(Outcome &outcome)
{
    // With laser logs given, the signal is not searched for ablations; if that leaves the primary
    // without selections, checkPrimary() stops the run.
    if (!m_arguments.laserLogs.isEmpty())
        return true;
    m_progress.step(QObject::tr("finding the ablations in %1").arg(m_config.selectionChannel));
    const SignalRunSelections::Outcome found = SignalRunSelections::make(m_config);
    outcome.summary.warnings << found.messages;
    return found.error.isEmpty() || fail(outcome, Status::BadInput, found.error);
}

bool ReduceRun::checkPrimary(Outcome &outcome)
{
    DataManager *data = Session().data();
    // The name is looked up first, so that a missing group becomes a null pointer and gets the
    // same message as an empty one.
    const auto group = data->selectionGroupNames().contains(m_config.primary) ? data->selectionGroup(m_config.primary)
                                                                              : QSharedPointer<SelectionGroup>();
    if (!group || group->selections().isEmpty())
        return fail(outcome, Status::BadInput,
                    QObject::tr("no selections of the primary material %1: no ablation matched its group pattern")
                        .arg(m_config.primary));
    // setInternalStandards() goes by this type: it makes the primary's selections take the
    // material's own known value and not the one given for the samples.
    group->setType(SelectionGroup::sgReferenceMaterial);
    return true;
}

void ReduceRun::setInternalStandards(Outcome &outcome)
{
    const ReduceConfig::InternalStandard &standard = m_config.internalStandard;
    // Selections are left untouched for U-Pb, and for trace elements without an internal standard.
    if (m_arguments.scheme != ReduceArguments::Scheme::TraceElements || !standard.given())
        return;
    const QString element = elementOf(standard.channel);
    ReferenceMaterialManager *rms = Session().RMs();
    for (const auto &group : Session().data()->selectionGroups()) {
        if (group->type() == SelectionGroup::sgBaseline)
            continue;
        // The config's value holds for the sample groups. For channel Ca43, a reference material
        // group takes the material's own Ca value instead, converted to ppm so that the number and
        // the units written below agree.
        QVariant value = standard.value;
        QString units = standard.units;
        if (group->type() == SelectionGroup::sgReferenceMaterial) {
            ReferenceMaterial *material = rms->referenceMaterial(group->name());
            Result *known = material ? material->result(element) : nullptr;
            if (!known) {
                outcome.summary.warnings << QObject::tr("%1 has no %2: its selections have no internal standard")
                                                .arg(group->name(), element);
                // A material without the element costs only its own group the internal standard;
                // the run goes on with a warning.
                continue;
            }
            value = known->valueInUnits(Result::ppm);
            units = QStringLiteral("ppm");
        }
        for (const auto &selection : group->selections()) {
            selection->setProperty(QStringLiteral("Internal element"), standard.channel);
            selection->setProperty(QStringLiteral("Internal value"), value);
            selection->setProperty(QStringLiteral("Internal units"), units);
        }
    }
}

bool ReduceRun::runScheme(Outcome &outcome)
{
    DataReductionScheme *scheme = m_scheme;
    const bool traceElements = m_arguments.scheme == ReduceArguments::Scheme::TraceElements;
    QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
    // Set to false as well as to true, so that a value restored from a session does not outlive a
    // config without an internal standard. The config's own settings come later and can still
    // override it.
    if (traceElements)
        scheme->setSetting(QStringLiteral("Full-Quant"), m_config.internalStandard.given());
    scheme->setSetting(ReduceConfig::primaryKey(m_arguments.scheme), m_config.primary);
    for (auto it = m_config.settings.begin(); it != m_config.settings.end(); ++it)
        scheme->setSetting(it.key(), it.value());
    if (traceElements) {
        // Read back from the scheme and not from m_config.primary, since the config's settings
        // applied just above may have set the same key again.
        const QString primary = scheme->setting(ReduceConfig::primaryKey(m_arguments.scheme)).toString();
        // Only channels without an external standard get the primary; one that already names a
        // standard, for instance from a reopened session, keeps it.
        for (const auto &channel : Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
            if (channel->property(s_externalStandard).toString().isEmpty())
                channel->setProperty(s_externalStandard, primary);
    }
    scheme->setPTAction(true);

    m_progress.step(QObject::tr("running %1").arg(ReduceArguments::schemeName(m_arguments.scheme)));
    QString reported;
    // The seven characters of "Error: " are cut off, and a later error replaces an earlier one.
    // The lambda has no receiver object, so it runs on the thread that emits; this thread reads
    // the text only after the worker has ended.
    const auto heardMessage = QObject::connect(scheme, &DataReductionScheme::message, [&reported](const QString &text) {
        if (text.startsWith(QLatin1String("Error: ")))
            reported = text.mid(7);
    });
    const auto heardProgress =
        QObject::connect(scheme, &DataReductionScheme::progress, [this](double value) { m_progress.fraction(value); });
    DataProcessor::RunHold hold(scheme);
    runOffThread([scheme, &reported] {
        // Caught on the worker to keep the text: QtConcurrent carries only QException types across
        // threads as they are.
        try {
            scheme->runDRS();
        } catch (const std::exception &error) {
            reported = QString::fromUtf8(error.what());
        } catch (...) {
            reported = QStringLiteral("unknown error");
        }
    });
    QCoreApplication::processEvents();
    QObject::disconnect(heardMessage);
    QObject::disconnect(heardProgress);
    // Either sign is enough: a scheme that reported an error counts as failed even if it says it
    // finished.
    if (!reported.isEmpty() || !scheme->finishedSuccessfully())
        return fail(outcome, Status::Failed,
                    QObject::tr("the %1 reduction failed: %2")
                        .arg(ReduceArguments::schemeName(m_arguments.scheme),
                             reported.isEmpty() ? QStringLiteral("the scheme did not finish") : reported));
    return true;
}

bool ReduceRun::writeOutputs(OutputStage &stage, Outcome &outcome)
{
    // The suffix picks the exporter regardless of case: run.XLSX makes a workbook, any other
    // suffix goes to the text exporter.
    const bool workbook = QFileInfo(m_arguments.out).suffix().toLower() == QLatin1String("xlsx");
    QVariantMap options = m_config.exportOptions;
    options.insert(QStringLiteral("excel"), workbook);
    options.insert(QStringLiteral("csv"), !workbook);
    // The QA/QC modules live with their panels in the program and never run here: a sheet of them
    // would hold only its header.
    if (options.value(QStringLiteral("qaqc")).toBool()) {
        options.insert(QStringLiteral("qaqc"), false);
        // Logged and not added to the outcome, because run() gathers the log into the summary
        // after this step.
        MiLog().warning(QObject::tr("The command line does not run the QA/QC modules: no QA/QC table is written."));
    }
    const QDateTime now = QDateTime::currentDateTime();
    const ExportConfig config(QStringLiteral("mirelo-reduce"), now, now, 1, options);
    std::unique_ptr<AbstractExporter> exporter(
        Plugins().createExporter(workbook ? QStringLiteral("ExcelExporter") : QStringLiteral("TextExporter")));
    if (!exporter)
        return fail(outcome, Status::Failed, QObject::tr("the result exporter is not available"));
    QString staged = stage.stagedPath(m_arguments.out);
    // Relies on a suffix of a dot and three characters: run.csv becomes run.
    if (!workbook)
        staged.chop(4); // the text exporter names its files after the base: name_results.csv, ...
    m_progress.step(QObject::tr("writing the results"));
    exporter->setFileName(staged);
    exporter->setConfig(config);
    exporter->exportDataAsync();
    // failed() is asked only after the export has ended.
    exporter->waitForFinished();
    if (exporter->failed())
        return fail(outcome, Status::Failed, QObject::tr("the results could not be written (see the log above)"));

    // A re-run leaves its session file as it was. In a first run the scheme's settings are stored
    // before saving, because openSession() reads them back from the file in a later re-run.
    if (!m_arguments.session.isEmpty() && !m_arguments.rerun()) {
        m_progress.step(QObject::tr("writing the session"));
        Session().setDRSSettings(m_scheme->drsName(), m_scheme->settings());
        const QString sessionFile = stage.stagedPath(m_arguments.session);
        Session().saveSession(sessionFile);
        waitFor([] { return !Session().ioInProgress(); });
        if (!QFileInfo(sessionFile).isFile())
            return fail(outcome, Status::Failed, QObject::tr("the session could not be written"));
    }
    QString error;
    // Comes last, so that a failure in the export or the session returns before any output is put
    // in place.
    if (!stage.commit(outcome.summary.outputs, error))
        return fail(outcome, Status::Failed, error);
    return true;
}
