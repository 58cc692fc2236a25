/*
 * Passes signals from a handler to the event loop through a pipe kept at file level, which leaves
 * room for one installed instance at a time. install() opens the pipe before it registers the
 * handlers, so onSignal() has somewhere to write.
 */
#include "signalquitter.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int s_pipe[2] = {-1, -1};
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // write() may be called from a signal handler, unlike emitting a Qt signal. The pipe is
    // non-blocking, so a full one cannot hang the handler.
    [[maybe_unused]] const ssize_t ignored = ::write(s_pipe[1], &byte, 1);
}

} // namespace

SignalQuitter::SignalQuitter(QObject *parent) : QObject(parent) {}

SignalQuitter::~SignalQuitter()
{
    if (!m_notifier)
        return;
    // The handlers go first, so a late signal does not write to a closed pipe.
    for (const int signalNumber : kSignals)
        std::signal(signalNumber, SIG_DFL);
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

bool SignalQuitter::install()
{
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalQuitter::readSignal);
    return true;
}

void SignalQuitter::readSignal()
{
    unsigned char byte = 0;
    while (::read(s_pipe[0], &byte, 1) == 1)
        emit quitRequested(byte);
}
