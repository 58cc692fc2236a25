#pragma once

#include <QString>
#include <QStringList>

// The lock file Qt's serial port keeps while a port is open: LCK..<name> in the first lock
// folder it can read (/var/lock on Debian, a link to /run/lock), <name> being the device's
// path without "/dev/" and with every "/" made "_". A panel that dies without closing its
// ports leaves it behind; in the sticky lock folder only its owner or root can remove it, so
// the next operator's open fails with Qt's "Permission error while locking the device".
namespace portlock {

// The lock folders in the order Qt's serial port tries them.
QStringList directories();
// The lock file of the device at portName (a name in /dev, or a path).
QString lockFilePath(const QString &portName, const QStringList &lockDirectories = directories());
// Who holds the lock and what to do about it, for a failed open; empty without a lock file.
QString holderAndRemedy(const QString &lockPath);

} // namespace portlock
