// A child process for the shell tests: "log <marker>" logs a few lines and ends normally,
// "signal SEGV|ILL|ABRT" installs the fatal-signal handlers and raises that signal, "busy" installs
// them and logs on four threads until it is terminated, "undo-exit" leaves a step on the undo stack,
// ends its application and says on standard output whether the stack told anyone at the process's end;
// "start SEGV|quit" starts up as the program does, says "note: " and the start window's note on the last
// run ("<no note>"), makes the temporary folders a run makes ("made: " each), then raises SIGSEGV or
// shuts down as the program does.
#include "base/logger.h"
#include "base/mpapplication.h"
#include "import/folderscanner.h"
#include "kr2/kr2client.h"
#include "log/log.h"
#include "shell/fatalsignals.h"
#include "shell/startup.h"

#include <QApplication>
#include <QLabel>
#include <QUndoStack>

#include <spdlog/logger.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "log") == 0) {
        spdlog::logger *logger = Logger();
        logger->info("run {}", argv[2]);
        logger->debug("debug before trace");
        Logger()->set_level(spdlog::level::trace);
        logger->debug("debug after trace");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "signal") == 0) {
        installFatalSignalHandlers();
        Logger()->info("raising SIG{}", argv[2]);
        if (std::strcmp(argv[2], "SEGV") == 0)
            std::raise(SIGSEGV);
        if (std::strcmp(argv[2], "ILL") == 0)
            std::raise(SIGILL);
        if (std::strcmp(argv[2], "ABRT") == 0)
            std::raise(SIGABRT);
        return 3;
    }
    if (argc == 3 && std::strcmp(argv[1], "start") == 0) {
        const QByteArray end = argv[2];
        std::unique_ptr<MPApplication> app = startUp(argc, argv);
        QCoreApplication::processEvents();
        MiLog().information(QStringLiteral("started, to end by %1").arg(QString::fromLatin1(end)));
        QString note = QStringLiteral("<no note>");
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *label = widget->findChild<QLabel *>(QStringLiteral("lastRunNote")))
                note = label->text();
        std::printf("note: %s\n", note.toUtf8().constData());
        for (const QString &made : {KR2Client::instance()->tempDirPath(), FolderScanner::makeExtractionFolder()})
            std::printf("made: %s\n", made.toUtf8().constData());
        std::fflush(stdout);
        if (end == "SEGV")
            std::raise(SIGSEGV);
        shutDown(std::move(app));
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "busy") == 0) {
        installFatalSignalHandlers();
        Logger()->info("logging on four threads");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (long i = 0;; ++i)
                    Logger()->info("thread {} line {}", t, i);
            });
        std::printf("busy\n");
        std::fflush(stdout);
        for (auto &thread : threads)
            thread.join();
        return 3;
    }
    if (argc == 2 && std::strcmp(argv[1], "undo-exit") == 0) {
        auto app = std::make_unique<QApplication>(argc, argv);
        // Connected as a window's plot is, by a window that is never deleted.
        QObject::connect(undoStack(), &QUndoStack::indexChanged, [](int) {
            if (QCoreApplication::instance())
                return;
            std::printf("told after the end\n");
            std::fflush(stdout);
        });
        undoStack()->push(new QUndoCommand(QStringLiteral("a step")));
        app.reset();
        std::printf("application ended\n");
        std::fflush(stdout);
        return 0;
    }
    return 2;
}
