#include "reduce/batchheap.h"
#include "reduce/exportoptionsfile.h"
#include "reduce/interruptcleanup.h"
#include "reduce/privatesettings.h"
#include "reduce/reducearguments.h"
#include "reduce/reduceconfig.h"
#include "reduce/reduceprogress.h"
#include "reduce/reducerun.h"
#include "reduce/runplugins.h"

#include "async/usablecores.h"
#include "log/log.h"
#include "plugins/pluginfilefilter.h"
#include "plugins/pluginmanager.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace {

bool s_verbose = false;

// The program's own debug lines only with --verbose.
void handleMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (!s_verbose && type != QtFatalMsg)
        return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

int badArguments(const QString &text)
{
    std::fprintf(stderr, "mirelo-reduce: %s\n%s", text.toLocal8Bit().constData(),
                 ReduceArguments::usage().toLocal8Bit().constData());
    return 2;
}

// Writes a JSON object to path ("-": standard output).
int writeJson(const QString &path, const QJsonObject &json)
{
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
    if (path == QLatin1String("-")) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        std::fprintf(stderr, "mirelo-reduce: %s cannot be written: %s\n", path.toLocal8Bit().constData(),
                     file.errorString().toLocal8Bit().constData());
        return 2;
    }
    std::fprintf(stderr, "mirelo-reduce: wrote %s\n", path.toLocal8Bit().constData());
    return 0;
}

int reduce(int argc, char **argv)
{
    qInstallMessageHandler(handleMessage);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("mirelo-reduce"));
    QCoreApplication::setApplicationName(QStringLiteral("mirelo-reduce"));
    // The arguments need no settings: help and bad arguments make no folder.
    QString error;
    const ReduceArguments arguments = ReduceArguments::parse(app.arguments().mid(1), error);
    if (arguments.help) {
        std::fprintf(stdout, "%s", ReduceArguments::usage().toLocal8Bit().constData());
        return 0;
    }
    if (!error.isEmpty())
        return badArguments(error);
    // Workers for the cores this process may use (or was told to), not for every core of the
    // machine, so a run pinned to a few cores starts no threads that would only wait for them; one
    // more for the scheme's run, which waits for the workers of its steps.
    async::limitUsableCores(arguments.threads);
    QThreadPool::globalInstance()->setMaxThreadCount(async::usableCores() + 1);
    // An interrupted run leaves none of its temporary folders behind.
    InterruptCleanup::enable();
    // Before any settings object: the run's settings are its own.
    const PrivateSettings settings;
    if (!settings.valid()) {
        std::fprintf(stderr, "mirelo-reduce: no temporary folder for the run's settings\n");
        return 2;
    }
    // The log file goes to the run's folder too, so runs at once share none.
    Log::setFileFolder(settings.folder());
    s_verbose = arguments.verbose;
    // The log's console lines only with --verbose; warnings reach the summary.
    MiLog().setConsoleLogging(arguments.verbose ? LogEntry::LogEntryTypes(~0) : LogEntry::LogEntryTypes());
    if (!arguments.writeExportConfig.isEmpty())
        return writeJson(arguments.writeExportConfig, QJsonObject::fromVariantMap(ExportOptionsFile::defaults()));
    if (!arguments.writeConfig.isEmpty())
        return writeJson(arguments.writeConfig,
                         ReduceConfig::defaults(arguments.scheme).toJson(ReduceRun::settingDefaults(arguments.scheme)));

    // This process loads only the plug-ins its run needs.
    PluginFileFilter::set(
        RunPlugins::wildcards(arguments, PluginManager::pluginFolder(QCoreApplication::applicationDirPath())));
    // Nor an importer that none of the input files can be for.
    PluginFileFilter::setMetaDataTest(RunPlugins::contentTest(arguments));
    ReduceProgress progress;
    ReduceRun run(arguments, settings.folder(), progress);
    const ReduceRun::Outcome outcome = run.run();
    if (outcome.status != ReduceRun::Status::BadInput || outcome.summary.files > 0)
        progress.line(outcome.summary.text());
    if (outcome.status != ReduceRun::Status::Done)
        progress.line(QStringLiteral("mirelo-reduce: ") + outcome.message);
    return int(outcome.status);
}

} // namespace

int main(int argc, char **argv)
{
    BatchHeap::prepare();
    // The system zone named as a file: the C library then reads it once instead of looking at
    // /etc/localtime at every local-time conversion.
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    // A run lasts moments: Qt's regular expressions are interpreted rather than first compiled to
    // machine code, which cost more than it saved on every pattern of a run, and the event loops are
    // Qt's own rather than GLib's, which are heavier to make for each thread. A value the user set stays.
    if (!std::getenv("QT_ENABLE_REGEXP_JIT"))
        setenv("QT_ENABLE_REGEXP_JIT", "0", 1);
    if (!std::getenv("QT_NO_GLIB"))
        setenv("QT_NO_GLIB", "1", 1);
    int status = 1;
    try {
        status = reduce(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "mirelo-reduce: internal error: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "mirelo-reduce: internal error of an unknown kind\n");
    }
    // Here every output is committed, the run's folder removed and each log line already closed in
    // its file: what is left are the libraries' teardown, which costs milliseconds, and HDF5's, which
    // would crash on a session file it could not close. Only the streams still need flushing.
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
