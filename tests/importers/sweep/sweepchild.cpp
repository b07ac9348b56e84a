// Imports damaged files through one importer plug-in, each file in a process of its own: after
// the plug-in and an empty session are set up once, every file is imported in a fork of this
// process under a time limit, and one line per file tells what came of it:
// "<index> <refused|warned|clean|stored|crash|hang>" ("stored": refused, yet something reached the
// store). The sweep test runs a few of these on its damaged copies.
#include "plugins/abstractimporter.h"
#include "plugins/mireloplugin.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum Outcome { Refused = 10, Warned, Clean, Stored };

// The import of one file in the forked process; its exit code is the outcome.
[[noreturn]] void importOne(MireloPlugin::PluginInterface *plugin, const QString &fileName, unsigned limitSeconds)
{
    alarm(limitSeconds);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    std::unique_ptr<AbstractImporter> importer(qobject_cast<AbstractImporter *>(plugin->newInstance()));
    if (!importer)
        _exit(2);
    importer->setFileName(fileName);
    QString last;
    QObject::connect(importer.get(), &AbstractImporter::message, [&last](const QString &text) { last = text; });
    if (importer->correctFormat())
        importer->importData(true);
    DataManager *store = Session().data();
    const bool stored =
        store->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes) > 0 || !store->importedMassSpecFiles().empty();
    const Outcome outcome =
        last.endsWith(QLatin1String(" with warnings. Check messages.")) ? Warned
        : last.startsWith(QLatin1String("Finished loading")) || last == QLatin1String("Session Import Complete") ? Clean
        : stored ? Stored
                 : Refused;
    _exit(outcome);
}

const char *outcomeText(int status)
{
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "hang" : "crash";
    switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1) {
    case Refused:
        return "refused";
    case Warned:
        return "warned";
    case Clean:
        return "clean";
    case Stored:
        return "stored";
    default:
        return "error";
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <plug-in file> <seconds per file> <data file>...\n", argv[0]);
        return 2;
    }
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mirelo-sweep-XXXXXX"));
    if (!home.isValid())
        return 2;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
    QCoreApplication::setApplicationName(QStringLiteral("mirelo-sweep"));
    QCoreApplication app(argc, argv);

    QPluginLoader loader(QString::fromLocal8Bit(argv[1]));
    auto *plugin = qobject_cast<MireloPlugin::PluginInterface *>(loader.instance());
    if (!plugin) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], qPrintable(loader.errorString()));
        return 2;
    }
    const unsigned limit = unsigned(std::atoi(argv[2]));
    // The session exists before the first fork, so each import starts from the same empty store.
    Session().data();
    for (int i = 3; i < argc; ++i) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0)
            importOne(plugin, QString::fromLocal8Bit(argv[i]), limit);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child)
            return 2;
        std::printf("%d %s\n", i - 3, outcomeText(status));
    }
    std::fflush(stdout);
    return 0;
}
