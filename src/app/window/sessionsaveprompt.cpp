/*
 * Guards the moment before a session is left: the user is asked about unsaved changes, and a save
 * chosen there is waited for, so that the caller can act on a plain yes or no. The write itself
 * belongs to the session manager; a nested event loop bridges the time until its finished signal.
 * Success is read from the session's modified flag afterwards.
 */
#include "window/sessionsaveprompt.h"

#include "base/filedialogs.h"
#include "base/shellsettings.h"
#include "log/log.h"
#include "session/sessionmanager.h"
#include "window/recentsessions.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>

#include <exception>

namespace {

// Starts the save and waits, behind a modal dialog, until the session reports it finished.
bool saveAndWait(const QString &fileName)
{
    SessionManager &session = Session();
    QEventLoop loop;
    // Connected before the save starts, so that its end cannot be missed.
    QObject::connect(&session, &SessionManager::finishedSessionExport, &loop, &QEventLoop::quit);
    try {
        session.saveSession(fileName);
    } catch (const std::exception &e) {
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
        return false;
    }
    // A save that has already ended must not enter the loop: a quit() before exec() has no effect,
    // and the wait would never end.
    if (session.ioInProgress()) {
        // The null label leaves out the cancel button, and the range 0 to 0 shows a busy bar
        // without a percentage.
        QProgressDialog progress(QObject::tr("Saving session..."), QString(), 0, 0);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        progress.show();
        loop.exec();
    }
    // exec() returns only after the code that sent the signal has finished, so a flag cleared
    // right after the signal is already seen here.
    if (session.sessionModified())
        return false;
    // Here, not when the window hears of the save: the window may be closed before then.
    RecentSessions::add(session.sessionFileName());
    return true;
}

} // namespace

QString withSessionSuffix(const QString &fileName)
{
    // The dot is not part of the test: "run1" becomes "run1.mi4", while "run1.MI4" and "run1mi4"
    // stay as they are.
    if (fileName.endsWith(QLatin1String("mi4"), Qt::CaseInsensitive))
        return fileName;
    return fileName + QStringLiteral(".mi4");
}

bool maybeSaveSession()
{
    SessionManager &session = Session();
    if (session.ioInProgress()) {
        QMessageBox::information(nullptr, QStringLiteral("mirelo"),
                                 QObject::tr("Please wait for the current operation to finish."));
        return false;
    }
    if (!session.sessionModified())
        return true;

    QMessageBox box;
    box.setText(QObject::tr("This session has been modified."));
    box.setInformativeText(QObject::tr("Do you want to save your changes?"));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Enter saves (nothing is lost), Escape cancels; Discard is never the default.
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;

    // The name passed is empty here, which is why saveAndWait() records the session's own file
    // name and not its argument.
    if (!session.sessionFileName().isEmpty())
        return saveAndWait(QString());
    const QString chosen = FileDialogs::saveSession(nullptr, QObject::tr("Specify a save file"));
    if (chosen.isEmpty())
        return false;
    return saveAndWait(withSessionSuffix(chosen));
}
