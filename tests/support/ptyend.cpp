/*
 * Opens a raw pseudo-terminal pair and moves bytes through its master side without blocking. The
 * timed readers all loop over readSome(), which handles the thread's pending events first and then
 * takes whatever the master holds. hangUp() closes the master alone, after which reads return
 * nothing and writes end at once.
 */
#include "ptyend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyEnd::PtyEnd()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    // Raw mode keeps the terminal from echoing bytes back, translating line ends or holding input
    // until a line is complete, any of which would spoil a byte-for-byte comparison.
    termios tio;
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
    // readSome() reads until the queue is empty; on a blocking descriptor its last read would
    // hang.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_path = QString::fromLocal8Bit(name);
}

PtyEnd::~PtyEnd()
{
    hangUp();
    // The slave handle stays open until now, so the master does not report a hang-up whenever the
    // program closes its own end.
    if (m_slave >= 0)
        ::close(m_slave);
}

void PtyEnd::write(const QByteArray &bytes)
{
    qint64 done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else {
            // With no room in the terminal, wait up to 10 ms, then run events so that a reader in
            // this same thread can empty it. There is no overall timeout.
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 10);
            QCoreApplication::processEvents();
        }
    }
}

QByteArray PtyEnd::readSome(int waitMs)
{
    QCoreApplication::processEvents();
    QByteArray out;
    if (m_master < 0)
        return out;
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(m_master, buf, sizeof(buf))) > 0)
            out.append(buf, int(n));
    }
    return out;
}

QByteArray PtyEnd::readFor(int ms)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        out += readSome(5);
    return out;
}

QByteArray PtyEnd::readExactly(int n, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Each pass takes all that is waiting, so the result can be longer than n; after a timeout it
    // is shorter.
    while (out.size() < n && clock.elapsed() < timeoutMs)
        out += readSome(5);
    return out;
}

QByteArray PtyEnd::readUntil(const QByteArray &marker, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains(marker) && clock.elapsed() < timeoutMs)
        out += readSome(5);
    return out;
}

void PtyEnd::drain()
{
    readSome(0);
}

void PtyEnd::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    // Marks the end as closed, so a second call, as from the destructor, does nothing.
    m_master = -1;
}
