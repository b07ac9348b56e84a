#include "shell/startup.h"

#include "base/appresources.h"
#include "base/iconfont.h"
#include "base/logger.h"
#include "base/mireloplenar.h"
#include "base/mpapplication.h"
#include "base/screendisplays.h"
#include "base/style.h"
#include "base/temporaryfolders.h"
#include "kr2/kr2client.h"
#include "kr2/kr2clientthread.h"
#include "log/log.h"
#include "log/logentry.h"
#include "shell/crashnote.h"
#include "shell/fatalsignals.h"
#include "shell/referencematerialcopy.h"
#include "shell/welcomewidget.h"
#include "window/sessionautosave.h"
#include "window/sessioncommands.h"

#include <QIcon>
#include <QMetaType>
#include <QTextEdit>
#include <QThread>

std::unique_ptr<MPApplication> startUp(int &argc, char **argv)
{
    installFatalSignalHandlers();
    Logger()->info("Starting mirelo-plenar");
#ifdef Q_OS_WIN
    qputenv("QT_QPA_PLATFORM", "windows:darkmode=1");
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("mirelo-software.example"));
    QCoreApplication::setApplicationName(QStringLiteral("mirelo-plenar"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1"));
    // A run that ended by a fatal signal left a note: said once, in the start window, with its logs.
    MiLog();
    const QStringList logFiles{Log::logFilePath(), programLogFilePath()};
    const QString lastRunNote = CrashNote::take(CrashNote::defaultPath(), logFiles);
    if (!lastRunNote.isEmpty())
        Logger()->warn("{}", lastRunNote.toStdString());
    CrashNote::prepare(CrashNote::defaultPath(), logFiles);
    copyReferenceMaterials();

    auto app = std::make_unique<MPApplication>(argc, argv);
    ScreenDisplays::install();
    initAppResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/mpicon.png")));
    loadStyle();
    qRegisterMetaType<LogEntry>("LogEntry");
    MireloPlenar::registerTypes();

    auto *logWindow = new QTextEdit;
    logWindow->setReadOnly(true);
    logWindow->hide();
    attachLogWindow(logWindow, 5000);
    app->setProperty("logWidget", QVariant::fromValue(logWindow));
    connectCoreLog(app.get());

    // Asked to end (the system shutting down, a kill): unsaved work goes into its recovery copy first.
    setTerminationWork(&SessionAutosave::writeEveryCopyBeforeEnd);
    Awesome()->initFontAwesome();
    SessionCommands::setStartWindowOpener([] { (new WelcomeWidget)->show(); });
    auto *startWindow = new WelcomeWidget;
    startWindow->showLastRunNote(lastRunNote);
    startWindow->show();
    return app;
}

void endLaserLink()
{
    KR2Client *client = KR2Client::instance();
    KR2ClientThread *thread = client->clientThread();
    if (thread && thread->isConnected()) {
        client->disconnectFromHub();
        QThread::msleep(1000);
    } else if (thread && thread->isRunning()) {
        // Still connecting: once up, its connected step would keep the thread pool, and with it the
        // application's end, waiting for ever.
        thread->requestInterruption();
    }
}

void shutDown(std::unique_ptr<MPApplication> app)
{
    endLaserLink();
    KR2Client::instance()->removeTempDir();
    TemporaryFolders::removeAll();
    setTerminationWork({});
    app.reset();
}
