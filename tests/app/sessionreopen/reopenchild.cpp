// The child of the recovery and save-failure tests.
//   crash <recovery folder>: a session window with unsaved changes that writes recovery copies often;
//       prints "AUTOSAVED <path>" after the first and runs until it is killed.
//   terminate <recovery folder>: a session window with unsaved changes and no copy due for an hour, with
//       the program's signal handlers and termination work; prints "READY" and runs until it is ended.
//   save <file> [--fsize <bytes>] [--nobody]: saves the small session to the file under a file-size limit
//       or as the user "nobody"; prints "SAVED" or "FAILED <message>".
//   reopen <file> <folder> <materials>: with the reference materials of that folder, opens the session
//       and, before any Process, writes what it shows and exports into the folder (reopen::writeState);
//       prints "WRITTEN" or "FAILED <message>".
#include "base/autosavesettings.h"
#include "h5/h5file.h"
#include "reopenkit.h"
#include "session/sessionioevents.h"
#include "shell/fatalsignals.h"
#include "smallreal.h"
#include "window/plenarwindow.h"
#include "window/sessionautosave.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

int crash(const QString &folder)
{
    Settings::setRecoveryFolder(Settings::instance(), folder);
    Settings::setAutosaveMinutes(Settings::instance(), 0.005);
    auto *window = new PlenarWindow;
    const QString problem = smallreal::build();
    if (!problem.isEmpty()) {
        say(QStringLiteral("FAILED ") + problem);
        return 1;
    }
    QObject::connect(window->autosave(), &SessionAutosave::copyWritten, window,
                     [](const QString &path) { say(QStringLiteral("AUTOSAVED ") + path); });
    return qApp->exec();
}

int terminate(const QString &folder)
{
    installFatalSignalHandlers();
    setTerminationWork(&SessionAutosave::writeEveryCopyBeforeEnd);
    Settings::setRecoveryFolder(Settings::instance(), folder);
    Settings::setAutosaveMinutes(Settings::instance(), 60);
    new PlenarWindow;
    const QString problem = smallreal::build();
    if (!problem.isEmpty()) {
        say(QStringLiteral("FAILED ") + problem);
        return 1;
    }
    QTimer::singleShot(0, [] { say(QStringLiteral("READY")); });
    return qApp->exec();
}

int save(const QStringList &arguments)
{
    const QString target = arguments.value(2);
    const QString problem = smallreal::build();
    if (!problem.isEmpty()) {
        say(QStringLiteral("FAILED ") + problem);
        return 1;
    }
    const int fsize = arguments.indexOf(QStringLiteral("--fsize"));
    if (fsize > 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t bytes = arguments.value(fsize + 1).toULongLong();
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
    }
    if (arguments.contains(QStringLiteral("--nobody")) && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        return 3;
    QString failure;
    QObject::connect(Session().events(), &SessionIoEvents::saveFailed,
                     [&failure](const QString &, const QString &reason) { failure = reason; });
    QSignalSpy done(&Session(), &SessionManager::finishedSessionExport);
    Session().saveSession(target);
    if (!QTest::qWaitFor([&] { return done.count() > 0; }, 60000))
        return 4;
    say(failure.isEmpty() ? QStringLiteral("SAVED") : QStringLiteral("FAILED ") + failure);
    // As the program ends: without the HDF5 library's shutdown, which crashes on a file it could not close.
    if (h5::File::anyLeftOpen())
        std::_Exit(0);
    return 0;
}

int reopenSession(const QString &file, const QString &folder, const QString &materials)
{
    QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), materials);
    Plugins().findPlugins();
    DataProcessor::instance();
    DataModel tree;
    if (!reopen::reopen(file)) {
        say(QStringLiteral("FAILED the session was not read"));
        return 1;
    }
    const QString problem = reopen::writeState(tree, folder);
    say(problem.isEmpty() ? QStringLiteral("WRITTEN") : QStringLiteral("FAILED ") + problem);
    return problem.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
    QCoreApplication::setApplicationName(QStringLiteral("sessionreopen_child"));
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("crash"))
        return crash(arguments.value(2));
    if (arguments.value(1) == QLatin1String("terminate"))
        return terminate(arguments.value(2));
    if (arguments.value(1) == QLatin1String("save"))
        return save(arguments);
    if (arguments.value(1) == QLatin1String("reopen"))
        return reopenSession(arguments.value(2), arguments.value(3), arguments.value(4));
    return 64;
}
