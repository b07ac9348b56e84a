/*
 * Runs a window's commands against the one session that Session() returns. A command that replaces
 * the session passes mayReplaceSession() first and only then swaps this window for a new one or
 * for the import window, so a refusal or a cancel up to that point leaves both session and window
 * as they were. Save and Save As are held back by a running load or save but not by a reduction
 * run. They do not wait for the write to end; a failure comes back through the session's
 * saveFailed signal and is shown in a box.
 */
#include "window/sessioncommands.h"

#include "base/filedialogs.h"
#include "base/shellsettings.h"
#include "import/importhelper.h"
#include "import/importwidget.h"
#include "import/sessionfilecheck.h"
#include "kr2/kr2client.h"
#include "log/log.h"
#include "preferences/plenarpreferences.h"
#include "session/sessionioevents.h"
#include "session/sessionmanager.h"
#include "widgets/guardedcall.h"
#include "window/plenarwindow.h"
#include "window/replacefileprompt.h"
#include "window/sessionautosave.h"
#include "window/sessionsaveprompt.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextEdit>
#include <QUrl>

namespace {

void showWaitBox(QWidget *parent)
{
    QMessageBox::information(parent, QStringLiteral("mirelo"),
                             QObject::tr("Please wait for the current operation to finish."));
}

void openNewWindow()
{
    (new PlenarWindow)->show();
}

std::function<void()> &startWindowOpener()
{
    // Empty until setStartWindowOpener() fills it, so callers test it before the call; calling an
    // empty std::function throws.
    static std::function<void()> open;
    return open;
}

// Shown, without waiting, when a save fails.
void showSaveFailure(QWidget *parent, const QString &fileName, const QString &reason)
{
    QString why = reason;
    // Drops one leading "Error: " (7 characters), so "Error: disk full" reads "disk full" within
    // the sentence of the box.
    if (why.startsWith(QLatin1String("Error: ")))
        why.remove(0, 7);
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("mirelo"),
                                QObject::tr("The session could not be saved to %1.\n\n%2\n\nThe file that was "
                                            "there has not been changed.")
                                    .arg(fileName, why),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("saveFailedBox"));
    // open() returns at once and no pointer to the box is kept, so it has to delete itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

// The log widget is looked up once, through a property of the application. The cast gives null
// when the property is missing or holds another type, and the QPointer turns null if the widget is
// destroyed later; showLogs() then does nothing.
SessionCommands::SessionCommands(PlenarWindow *window, QAction *saveAs, std::function<bool()> runInProgress)
    : m_window(window), m_saveAs(saveAs), m_runInProgress(std::move(runInProgress)),
      m_logWindow(qobject_cast<QTextEdit *>(QCoreApplication::instance()->property("logWidget").value<QObject *>()))
{
    // The window is the connection's context object, so the connection ends with it; the lambda
    // captures the window and not this.
    QObject::connect(Session().events(), &SessionIoEvents::saveFailed, window,
                     [window](const QString &fileName, const QString &reason) {
                         guardedCall(MI_ORIGIN, [&] { showSaveFailure(window, fileName, reason); });
                     });
}

bool SessionCommands::refusedDuringRun() const
{
    // Called without a test for an empty function, so the constructor must be given a callable
    // one.
    if (!m_runInProgress())
        return false;
    showWaitBox(m_window);
    return true;
}

bool SessionCommands::refusedDuringIo() const
{
    if (!Session().ioInProgress())
        return false;
    showWaitBox(m_window);
    return true;
}

bool SessionCommands::mayReplaceSession() const
{
    // The order matters: during a run the wait box is the only thing shown, and the save prompt is
    // not reached. maybeSaveSession() does its own check for a running load or save.
    return !refusedDuringRun() && maybeSaveSession();
}

void SessionCommands::closeWithoutSaving()
{
    // close() delivers the close event before it returns, so the mark has to be on the window
    // first.
    m_window->setProperty("CloseWithoutSaving", true);
    m_window->close();
}

void SessionCommands::newSession()
{
    if (!mayReplaceSession())
        return;
    // From here the earlier session is gone; its changes were saved or given up in the prompt
    // above.
    Session().newSession();
    auto *importWindow = new ImportWidget;
    // Shown before this window closes, so that the program is not without a window in between.
    importWindow->show();
    importWindow->setAttribute(Qt::WA_DeleteOnClose);
    closeWithoutSaving();
    // Abandoning the import opens no session window, but the start window.
    QObject::connect(importWindow, &ImportWidget::importAboutToFinish, m_window,
                     [] { guardedCall(MI_ORIGIN, openNewWindow); });
    QObject::connect(importWindow, &ImportWidget::aborted, m_window, [] {
        guardedCall(MI_ORIGIN, [] {
            if (startWindowOpener())
                startWindowOpener()();
        });
    });
}

void SessionCommands::setStartWindowOpener(std::function<void()> open)
{
    startWindowOpener() = std::move(open);
}

void SessionCommands::newLiveSession()
{
    if (!mayReplaceSession())
        return;
    Session().newSession();
    closeWithoutSaving();
    openNewWindow();
    KR2Client::instance()->connectToHub(Settings::KR2Url(Settings::instance()));
}

void SessionCommands::openSession()
{
    if (!mayReplaceSession())
        return;
    // Discard in the prompt has only allowed the replacement. Cancelling this dialog, or a file
    // that is refused, still returns with the session untouched.
    const QString path = FileDialogs::openSession(m_window, QObject::tr("Select an existing session"));
    if (path.isEmpty() || SessionFileCheck::refuse(m_window, path))
        return;
    openNewWindow();
    closeWithoutSaving();
    ImportHelper::instance()->openSession(path);
}

void SessionCommands::openRecentSession(const QString &path)
{
    // The path is known beforehand, so the file is checked first and the user is not asked to save
    // for a file that cannot be opened.
    if (SessionFileCheck::refuse(m_window, path) || !mayReplaceSession())
        return;
    // The new window is up before the old one closes, and the load starts only after both steps.
    openNewWindow();
    closeWithoutSaving();
    ImportHelper::instance()->openSession(path);
}

void SessionCommands::save()
{
    if (refusedDuringIo())
        return;
    const QString fileName = Session().sessionFileName();
    if (fileName.isEmpty()) {
        m_saveAs->trigger();
        return;
    }
    Session().saveSession(fileName);
}

void SessionCommands::saveAs()
{
    if (refusedDuringIo())
        return;
    const QString chosen = FileDialogs::saveSession(nullptr, QString());
    if (chosen.isEmpty())
        return;
    // Typing "run1" gives "run1.mi4". The dialog knew only "run1", hence the second question below
    // when the two names differ.
    const QString fileName = withSessionSuffix(chosen);
    // The dialog asked about the name as typed, not about the suffixed one.
    if (fileName != chosen && !mayReplaceFile(m_window, fileName))
        return;
    Session().saveSession(fileName);
}

void SessionCommands::openPreferences()
{
    auto *preferences = new PlenarPreferences;
    preferences->show();
    preferences->setAttribute(Qt::WA_DeleteOnClose);
}

void SessionCommands::showLogs() const
{
    if (m_logWindow)
        m_logWindow->show();
}

void SessionCommands::quit()
{
    if (!mayReplaceSession())
        return;
    // A normal end, the session saved or its changes given up: no recovery copy is left to offer.
    m_window->autosave()->endNormally();
    QCoreApplication::quit();
}

void SessionCommands::openWebPage(const QString &path)
{
    // The path is joined straight to the domain, so a path that is not empty needs its own leading
    // slash.
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://%1%2").arg(QCoreApplication::organizationDomain(), path)));
}

void SessionCommands::showSessionFileName(const QString &name)
{
    m_window->setWindowTitle(QStringLiteral("mirelo plenar - %1").arg(QFileInfo(name).fileName()));
}
