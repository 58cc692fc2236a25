/*
 * Carries a signal out of its handler into the Qt event loop, where received is emitted. The
 * socket pair is a file-level variable because a plain handler function gets no object pointer.
 * The whole process shares it, so it serves one installed object at a time.
 */
#include "terminationsignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPair[2] = {-1, -1};

void onSignal(int signalNumber)
{
    // write may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPair[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // The default actions come back before the sockets close, so that no handler writes to a
    // closed or reused descriptor.
    for (const int signalNumber : handledSignals)
        std::signal(signalNumber, SIG_DFL);
    ::close(signalPair[0]);
    ::close(signalPair[1]);
    signalPair[0] = signalPair[1] = -1;
}

bool TerminationSignals::install()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPair) != 0)
        return false;
    m_notifier = new QSocketNotifier(signalPair[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    // The pair and its notifier exist before the first handler does; a handler set earlier would
    // write to descriptor -1.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    }
    // A log piped into a program that a closed terminal ended (`| tee`) would otherwise end the
    // panel at its next log line, before the board is made safe; the write just fails instead.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

const char *TerminationSignals::name(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal";
    }
}

void TerminationSignals::readSignals()
{
    unsigned char byte = 0;
    // The socket is non-blocking, so the loop takes every waiting byte and ends when read returns
    // -1 instead of stalling the event loop.
    while (::read(signalPair[0], &byte, 1) == 1)
        emit received(byte);
}
