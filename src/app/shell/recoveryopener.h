#pragma once

#include "window/recoverystore.h"

#include <QObject>
#include <QString>

// Opens a recovery copy as an unsaved session (no file name, with unsaved changes). A copy the session
// reader refuses is set aside in the recovery folder with a message and a warning in the log.
class RecoveryOpener : public QObject
{
    Q_OBJECT

public:
    // Starts the open; the opener deletes itself when it has reported.
    static RecoveryOpener *open(const RecoveryCopy &copy, const QString &folder);

    // "The recovery copy from <time> is damaged and was not opened. It is kept at <path>."
    static QString refusalText(const RecoveryCopy &copy, const QString &keptAt);

Q_SIGNALS:
    void opened();
    void refused(const QString &message);

private:
    RecoveryOpener(const RecoveryCopy &copy, const QString &folder);
    void onFinished();

    RecoveryCopy m_copy;
    QString m_folder;
    bool m_failed = false;
};
