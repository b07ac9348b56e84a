/*
 * Turns several laser logs into one temporary file and passes it by name to the session's data
 * store. When an import comes back, it is shifted onto the data's clock and then used for
 * automatic selections. An unreadable member is skipped, whereas a failed temporary file or import
 * ends the batch with a null result.
 */
#include "import/laserlogbatch.h"

#include "import/automaticselections.h"
#include "import/laserlogsync.h"
#include "records/importedlaserlogfile.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDebug>
#include <QFile>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QTextStream>

void joinLaserLogFiles(const QStringList &paths, QIODevice &target)
{
    QTextStream out(&target);
    out.setCodec(QTextCodec::codecForLocale());
    bool headerWritten = false;
    for (const QString &path : paths) {
        QFile member(path);
        if (!member.open(QIODevice::ReadOnly))
            continue;
        QTextStream in(&member);
        in.setCodec("UTF-8");
        if (headerWritten)
            in.readLine();
        const QString rest = in.readAll();
        out << rest;
        // Without it the member's last row and the next member's first row would share a line.
        if (!rest.isEmpty() && !rest.endsWith(QLatin1Char('\n')))
            out << '\n';
        headerWritten = true;
    }
    out.flush();
}

QSharedPointer<ImportedLaserLogFile> importLaserLogBatch(const QStringList &paths)
{
    if (paths.isEmpty())
        return QSharedPointer<ImportedLaserLogFile>();
    QTemporaryFile joined;
    // The file must outlive this function, because only its name is handed on.
    joined.setAutoRemove(false);
    if (!joined.open())
        return QSharedPointer<ImportedLaserLogFile>();
    joinLaserLogFiles(paths, joined);
    const QString name = joined.fileName();
    joined.close();
    qDebug() << "Processing log" << name;

    const QSharedPointer<ImportedLaserLogFile> log = Session().data()->importLaserLog(name, 0);
    if (!log)
        return log;
    // The shift comes first, so the selections start from a log whose times are already aligned.
    autoSyncLaserLog(log);
    createAutomaticSelections(log, true, false);
    return log;
}
