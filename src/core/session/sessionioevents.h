#pragma once

#include "mirelocore.h"

#include <QObject>
#include <QString>

// What the session manager tells the program about its saves and opens beyond its own signals.
class MIRELO_CORE_EXPORT SessionIoEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // Before a save or a recovery copy, on the session's thread: store your state in the session now.
    void aboutToSave();
    // A save that failed; the file that was there is unchanged. reason is the writer's message.
    void saveFailed(const QString &fileName, const QString &reason);
    // A session file was refused or could not be read.
    void openFailed(const QString &fileName);
};
