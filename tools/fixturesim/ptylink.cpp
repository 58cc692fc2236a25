/*
 * Carries bytes between the simulator and the program on the far end of a pseudo-terminal. open()
 * creates the pair, publishes the symlink and arms notifiers on the non-blocking master. send()
 * queues into m_pending, and writePending() drains that queue, called again by the write notifier
 * or, for split writes, by the one-shot timer. readAvailable() joins what has arrived into one
 * received() signal. Until open() has succeeded, send() ignores its bytes.
 */
#include "ptylink.h"

#include "simlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A reader that never reads must not make the simulator grow without bound.
constexpr int kMaxPendingBytes = 64 * 1024;
constexpr int kReadChunk = 4096;

// Reads errno, so it has to run before another call can overwrite it.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

void setFlags(int fd, int statusFlags)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | statusFlags);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

} // namespace

PtyLink::PtyLink(const QString &name, QObject *parent)
    : QObject(parent), m_name(name), m_splitTimer(new QTimer(this))
{
    m_splitTimer->setSingleShot(true);
    m_splitTimer->setTimerType(Qt::PreciseTimer);
    connect(m_splitTimer, &QTimer::timeout, this, &PtyLink::writePending);
}

PtyLink::~PtyLink()
{
    close();
}

bool PtyLink::open(const QString &linkDirectory, QString *error)
{
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) {
        *error = systemError("openpty");
        return false;
    }
    // Raw on the far end: no echo, no CR/LF translation, no signals from bytes.
    termios settings{};
    ::tcgetattr(m_slave, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(m_slave, TCSANOW, &settings);
    setFlags(m_master, O_NONBLOCK);
    setFlags(m_slave, 0);
    m_devicePath = QString::fromLocal8Bit(::ttyname(m_slave));

    if (!makeLink(linkDirectory, error)) {
        // makeLink() records m_linkPath only on success, so this close() frees the descriptors
        // without removing whatever occupies the name.
        close();
        return false;
    }

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyLink::readAvailable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // A pty master is writable most of the time and would keep the event loop spinning, so this
    // notifier is on only while output waits for room.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyLink::writePending);
    return true;
}

bool PtyLink::makeLink(const QString &linkDirectory, QString *error)
{
    if (!QDir().mkpath(linkDirectory)) {
        *error = QStringLiteral("cannot create %1").arg(linkDirectory);
        return false;
    }
    const QString path = QDir(linkDirectory).absoluteFilePath(m_name);
    const QFileInfo existing(path);
    // Tested first because exists() follows the link: for a dangling one it reports false, and
    // link() would then fail on the occupied name.
    if (existing.isSymLink()) {
        // Left behind by a simulator that was killed; it is ours to replace.
        QFile::remove(path);
    } else if (existing.exists()) {
        *error = QStringLiteral("%1 exists and is not a symlink").arg(path);
        return false;
    }
    if (!QFile::link(m_devicePath, path)) {
        *error = QStringLiteral("cannot create symlink %1").arg(path);
        return false;
    }
    m_linkPath = path;
    return true;
}

void PtyLink::close()
{
    // Another simulator may have taken the name over since; leave its link alone.
    if (!m_linkPath.isEmpty() && QFileInfo(m_linkPath).symLinkTarget() == m_devicePath)
        QFile::remove(m_linkPath);
    m_linkPath.clear();

    m_bytesDropped += m_pending.size();
    m_pending.clear();
    // The notifiers go before the descriptors are closed, so none is left watching a number the
    // system may hand out again.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_splitTimer->stop();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    // With -1 here a second close(), such as the destructor's, finds nothing to close.
    m_master = -1;
    m_slave = -1;
}

void PtyLink::send(const QByteArray &bytes)
{
    if (m_master < 0)
        return;
    // A message is taken whole or not at all, so a full queue does not cut one in half. With 65500
    // bytes pending, 36 more fit and 40 are dropped.
    if (m_pending.size() + bytes.size() > kMaxPendingBytes) {
        if (m_bytesDropped == 0)
            qCWarning(lcSim, "%s: nobody reads, dropping output (counted in the summary)",
                      qPrintable(m_name));
        m_bytesDropped += bytes.size();
        return;
    }
    // If bytes were already waiting, the notifier or the timer is due to continue, and the new
    // ones simply follow in order.
    const bool idle = m_pending.isEmpty();
    m_pending.append(bytes);
    if (idle)
        writePending();
}

void PtyLink::writePending()
{
    if (m_master < 0 || m_pending.isEmpty())
        return;
    if (m_split && m_splitTimer->isActive())
        return;
    m_writeNotifier->setEnabled(false);

    const int chunk = m_split ? 1 : m_pending.size();
    const ssize_t written = ::write(m_master, m_pending.constData(), static_cast<size_t>(chunk));
    if (written < 0) {
        // Nothing was taken, so the bytes stay queued until the master has room.
        if (errno == EAGAIN || errno == EINTR) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        qCWarning(lcSim, "%s: write failed, dropped %d bytes: %s", qPrintable(m_name),
                  m_pending.size(), std::strerror(errno));
        m_bytesDropped += m_pending.size();
        m_pending.clear();
        return;
    }
    m_pending.remove(0, static_cast<int>(written));
    if (m_pending.isEmpty())
        return;
    if (m_split)
        m_splitTimer->start(1);
    else
        m_writeNotifier->setEnabled(true);
}

void PtyLink::readAvailable()
{
    QByteArray bytes;
    char buffer[kReadChunk];
    // Reads until the master would block. After EINTR the notifier fires again if data is left.
    for (;;) {
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count > 0) {
            bytes.append(buffer, static_cast<int>(count));
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        // EIO only comes when no slave is open, and we hold one; stop listening.
        qCWarning(lcSim, "%s: read failed: %s", qPrintable(m_name),
                  count == 0 ? "end of file" : std::strerror(errno));
        // A descriptor in this state can stay readable, and the notifier would fire without end.
        m_readNotifier->setEnabled(false);
        break;
    }
    if (bytes.isEmpty())
        return;
    m_bytesReceived += bytes.size();
    emit received(bytes);
}

// Asks the slave, whose input queue holds what the far end has yet to read. A closed link or a
// failed query counts as 0.
int PtyLink::unreadBytes() const
{
    int count = 0;
    if (m_slave < 0 || ::ioctl(m_slave, FIONREAD, &count) != 0)
        return 0;
    return count;
}
