#pragma once

#include <QByteArray>
#include <QString>

class QDateTime;

// The holder a lock file names: "<machine> <pid>\n", written by the process that holds the lock, for
// those who find it free on a file system shared between machines, where a lock holds only on the
// machine that took it.
namespace LockHolder {

QString thisMachine();
// Names this process in the open lock file it holds; false when it could not be written.
bool write(int fd);
// The machine a lock file's contents name; empty when none is named.
QString machineIn(const QByteArray &contents);
// Whether a lock found free may be held still on the machine it names: another machine, and the
// file written there less than a day ago.
bool mayBeHeldElsewhere(const QString &machine, const QDateTime &written);

} // namespace LockHolder
