/*
 * Works out which lock file a serial port's open would use, and turns a lock that is in the way
 * into advice for the operator. A device name goes through lockFilePath, which picks a folder from
 * the list, and the path it gives goes to holderAndRemedy, which reads the process named in the
 * file and tests whether it still runs. Both only look: no lock is taken or removed here.
 */
#include "portlock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <cerrno>
#include <csignal>

namespace portlock {

QStringList directories()
{
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock")};
}

QString lockFilePath(const QString &portName, const QStringList &lockDirectories)
{
    // "ttyUSB0" and "/dev/ttyUSB0" both end as LCK..ttyUSB0, and "/dev/serial/by-id/x" as
    // LCK..serial_by-id_x: a link is named as given, not by its target.
    QString device = portName.contains(QLatin1Char('/')) ? portName : "/dev/" + portName;
    if (device.startsWith(QLatin1String("/dev/")))
        device = device.mid(5);
    const QString fileName = "/LCK.." + device.replace(QLatin1Char('/'), QLatin1Char('_'));
    // A folder further down the list wins only where the file already is.
    QString path;
    for (const QString &folder : lockDirectories) {
        if (!QFileInfo(folder).isReadable())
            continue;
        if (path.isEmpty() || QFileInfo::exists(folder + fileName))
            path = folder + fileName;
    }
    // /var/lock is a link to /run/lock on Debian: the lock is named where it really is.
    const QFileInfo found(path);
    // Only the folder is resolved, as the lock file itself need not exist. canonicalPath() is
    // empty for a missing folder, and the unresolved path is then returned.
    const QString folder = found.absoluteDir().canonicalPath();
    return path.isEmpty() || folder.isEmpty() ? path : folder + '/' + found.fileName();
}

QString holderAndRemedy(const QString &lockPath)
{
    const QFileInfo file(lockPath);
    if (lockPath.isEmpty() || !file.exists())
        return QString();
    const QString owner = file.owner().isEmpty() ? QString::number(file.ownerId()) : file.owner();
    qint64 pid = 0;
    QString host;
    QString program;
    const bool named = QLockFile(lockPath).getLockInfo(&pid, &host, &program);
    // Signal 0 only tests for the process; EPERM means that it exists under another user. A pid of
    // 0 or less would address process groups, so it is ruled out first.
    const bool running = named && pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
    const QString holder = named ? QStringLiteral("%1 (process %2 of %3 on %4, %5)")
                                       .arg(lockPath)
                                       .arg(pid)
                                       .arg(owner, host,
                                            running ? QStringLiteral("still running")
                                                    : QStringLiteral("no longer running"))
                                 : QStringLiteral("%1 (of %2)").arg(lockPath, owner);
    if (running)
        return QStringLiteral("the port is locked by %1: close %2's %3 first")
            .arg(holder, owner, program.isEmpty() ? QStringLiteral("program") : program);
    return QStringLiteral("lock file %1 left behind: only %2 or an administrator can remove it "
                          "(sudo rm %3), then connect again")
        .arg(holder, owner, lockPath);
}

} // namespace portlock
