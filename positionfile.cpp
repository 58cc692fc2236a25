#include "positionfile.h"

#include "logtexts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <climits>
#include <unistd.h>

namespace {

// The link's own text, not a path resolved through further links.
QString readLink(const QString &link)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target, sizeof(target));
    if (length <= 0 || size_t(length) >= sizeof(target))
        return QString();
    return QFile::decodeName(QByteArray(target, int(length)));
}

} // namespace

PositionFile PositionFile::resolve(const QString &name)
{
    PositionFile file;
    file.m_path = name;
    if (!QFileInfo(name).isSymLink())
        return file;

    const QString target = readLink(name);
    if (target.isEmpty()) {
        file.m_refusal = QString(logtext::positionFileNote) +
                         QStringLiteral("%1 cannot be read as a link").arg(name);
        return file;
    }
    // A relative link is relative to the folder that holds it; that folder (the executable's)
    // has no links in its path, so ".." in the link is simply the folder above.
    const QString resolved =
        QDir::cleanPath(target.startsWith(QLatin1Char('/'))
                            ? target
                            : QFileInfo(name).absolutePath() + QLatin1Char('/') + target);
    if (QFileInfo(resolved).isSymLink()) {
        file.m_refusal = QString(logtext::positionFileNote) +
                         QStringLiteral("%1 is a symbolic link, not followed").arg(resolved);
        return file;
    }
    file.m_path = resolved;
    return file;
}

bool PositionFile::lockIsFree(const QString &path)
{
    QLockFile lock(path + QStringLiteral(".lock"));
    if (lock.tryLock(0)) {
        lock.unlock();
        return true;
    }
    // A lock that cannot be made at all (a folder without write permission) is no one's: the
    // save itself then fails and says so.
    return lock.error() != QLockFile::LockFailedError;
}

QString PositionFile::lockHolder(const QString &path)
{
    const QString lockPath = path + QStringLiteral(".lock");
    const QDateTime made = QFileInfo(lockPath).lastModified();
    const QString age =
        made.isValid()
            ? QString::number(made.msecsTo(QDateTime::currentDateTime()) / 1000.0, 'f', 1) + " s"
            : QStringLiteral("unknown");
    qint64 pid = 0;
    QString host;
    QString program;
    QString owner = QStringLiteral("an owner it does not name");
    if (QLockFile(lockPath).getLockInfo(&pid, &host, &program))
        owner = QStringLiteral("%1 (pid %2 on %3)").arg(program).arg(pid).arg(host);
    return QString(logtext::positionFileNote) +
           QStringLiteral("%1 cannot be taken or removed: held by %2, age %3")
               .arg(lockPath, owner, age);
}
