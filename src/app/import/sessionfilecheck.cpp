#include "import/sessionfilecheck.h"

#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"

#include <QFileInfo>
#include <QMessageBox>

#include <exception>
#include <memory>

QString SessionFileCheck::refusal(const QString &path)
{
    const QFileInfo info(path);
    // A missing file is the open's to report, as the recent sessions list notes it.
    if (!info.exists())
        return QString();
    if (!info.isFile() || !info.isReadable())
        return QObject::tr("The file %1 cannot be read.").arg(path);
    std::unique_ptr<AbstractImporter> reader;
    try {
        reader.reset(Plugins().sessionImporter());
    } catch (const std::exception &) {
        // The open itself reports the missing reader.
        return QString();
    }
    if (!reader)
        return QString();
    reader->setFileName(path);
    if (!reader->correctFormat())
        return QObject::tr("%1 is not a mirelo plenar session file.").arg(info.fileName());
    // A damaged file is claimed by the reader, which would refuse it only after emptying the session.
    const QString damage = reader->property("damage").toString();
    if (!damage.isEmpty())
        return QObject::tr("%1 cannot be opened: the session file is damaged (%2).").arg(info.fileName(), damage);
    return QString();
}

bool SessionFileCheck::refuse(QWidget *parent, const QString &path)
{
    const QString why = refusal(path);
    if (why.isEmpty())
        return false;
    MiLog().warning(QStringLiteral("Session not opened: %1").arg(why));
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("mirelo"),
                                QObject::tr("%1\n\nIt was not opened; nothing has been changed.").arg(why),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("notASessionBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return true;
}
