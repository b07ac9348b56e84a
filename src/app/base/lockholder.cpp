/*
 * Writes and reads the text that names a lock's holder, and judges by machine and age whether it
 * may still count.
 */
#include "base/lockholder.h"

#include <QDateTime>
#include <QSysInfo>

#include <unistd.h>

namespace {

constexpr qint64 kOtherMachineAge = 24 * 3600;

} // namespace

QString LockHolder::thisMachine()
{
    return QSysInfo::machineHostName();
}

bool LockHolder::write(int fd)
{
    const QByteArray holder = thisMachine().toUtf8() + ' ' + QByteArray::number(qint64(::getpid())) + '\n';
    // Truncating first leaves no tail of a longer old entry; a short write counts as failure.
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, holder.constData(), size_t(holder.size()), 0) == holder.size();
}

QString LockHolder::machineIn(const QByteArray &contents)
{
    return QString::fromUtf8(contents.split(' ').value(0).trimmed());
}

bool LockHolder::mayBeHeldElsewhere(const QString &machine, const QDateTime &written)
{
    // A time ahead of this clock gives negative seconds and so counts as recent.
    return !machine.isEmpty() && machine != thisMachine() &&
           written.secsTo(QDateTime::currentDateTimeUtc()) < kOtherMachineAge;
}
