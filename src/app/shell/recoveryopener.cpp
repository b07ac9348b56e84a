/*
 * Follows one load of a recovery copy to its end and reports the result once. open() connects to
 * the session and starts the load; a failure signal only sets a flag, and onFinished() reads that
 * flag to choose between refusal and success. Either way the opener then deletes itself.
 */
#include "shell/recoveryopener.h"

#include "log/log.h"
#include "session/sessionioevents.h"
#include "session/sessionmanager.h"

#include <QLocale>
#include <QMessageBox>

// The session is the parent, so the opener does not depend on the window that started it.
RecoveryOpener::RecoveryOpener(const RecoveryCopy &copy, const QString &folder)
    : QObject(&Session()), m_copy(copy), m_folder(folder)
{
}

RecoveryOpener *RecoveryOpener::open(const RecoveryCopy &copy, const QString &folder)
{
    auto *opener = new RecoveryOpener(copy, folder);
    SessionManager &session = Session();
    // Both connections are made before loadSession(), so a failure reported during that call is
    // not missed.
    connect(session.events(), &SessionIoEvents::openFailed, opener, [opener] { opener->m_failed = true; });
    connect(&session, &SessionManager::finishedSessionImport, opener, &RecoveryOpener::onFinished);
    session.loadSession(copy.sessionPath);
    return opener;
}

QString RecoveryOpener::refusalText(const RecoveryCopy &copy, const QString &keptAt)
{
    return tr("The recovery copy from %1 is damaged and was not opened. It is kept at %2.")
        .arg(QLocale().toString(copy.time.toLocalTime(), QLocale::ShortFormat), keptAt);
}

void RecoveryOpener::onFinished()
{
    // One load is followed only: later imports of the session must not reach this object while its
    // deletion is pending.
    disconnect(&Session(), nullptr, this, nullptr);
    if (m_failed) {
        const QString message = refusalText(m_copy, RecoveryStore(m_folder).setAside(m_copy));
        MiLog().warning(message);
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Recovery"), message, QMessageBox::Ok);
        box->setObjectName(QStringLiteral("recoveryRefusedBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() does not block, unlike exec(); the box frees itself when closed.
        box->open();
        emit refused(message);
        deleteLater();
        return;
    }
    // After the session's own handling of the finished read, which clears the changed flag.
    QMetaObject::invokeMethod(
        this,
        [this] {
            SessionManager &session = Session();
            // Without a file name the session no longer points at the recovery copy it was read
            // from.
            session.setSessionFileName(QString());
            emit session.sessionFileNameChanged(QStringLiteral("Unsaved"));
            session.setSessionModified(true);
            MiLog().information(tr("Recovered the unsaved session from %1.")
                                    .arg(QLocale().toString(m_copy.time.toLocalTime(), QLocale::ShortFormat)),
                                QDateTime::currentDateTime());
            emit opened();
            deleteLater();
        },
        Qt::QueuedConnection);
}
