#include "readpacer.h"

#include "ptyend.h"

#include <QElapsedTimer>
#include <QTest>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// The kernel hands written bytes to the terminal a moment after the write; an empty input
// queue counts as read only once it has stayed empty this long.
constexpr int quietMs = 20;
} // namespace

ReadPacer::ReadPacer(PtyEnd &end) : m_end(end)
{
    // A handle of our own on the program's side, never read: it only shows what is unread.
    m_terminal = ::open(end.path().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
}

ReadPacer::~ReadPacer()
{
    if (m_terminal >= 0)
        ::close(m_terminal);
}

int ReadPacer::unread() const
{
    int n = 0;
    if (m_terminal < 0 || ::ioctl(m_terminal, FIONREAD, &n) != 0)
        return -1;
    return n;
}

bool ReadPacer::write(const QByteArray &bytes, int timeoutMs)
{
    m_end.write(bytes);
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    while (total.elapsed() < timeoutMs) {
        QTest::qWait(1);
        if (unread() != 0)
            quiet.restart();
        else if (quiet.elapsed() >= quietMs)
            return true;
    }
    return false;
}
