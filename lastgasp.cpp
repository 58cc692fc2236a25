#include "lastgasp.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace lastgasp {
namespace {

// A control frame is 50 bytes; the room is fixed so that sending needs no allocation.
constexpr int capacity = 64;
char armedFrame[capacity];
std::atomic<int> armedSize{0};
std::atomic<int> armedFd{-1};

const int fatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void onFatalSignal(int signalNumber)
{
    send();
    // The handler was reset on entry: the default action ends the process as it would have.
    ::raise(signalNumber);
}

} // namespace

void install()
{
    std::atexit(send);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signalNumber : fatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void arm(int fd, const QByteArray &frame)
{
    disarm();
    if (fd < 0 || frame.isEmpty() || frame.size() > capacity)
        return;
    std::memcpy(armedFrame, frame.constData(), size_t(frame.size()));
    armedSize.store(frame.size());
    armedFd.store(fd);
}

void disarm()
{
    armedFd.store(-1);
}

bool isArmed()
{
    return armedFd.load() >= 0;
}

void send()
{
    const int fd = armedFd.exchange(-1);
    if (fd < 0)
        return;
    const int size = armedSize.load();
    int written = 0;
    // The port is non-blocking: a full output queue is waited out by tcdrain.
    for (int attempt = 0; written < size && attempt < 100; ++attempt) {
        const ssize_t n = ::write(fd, armedFrame + written, size_t(size - written));
        if (n > 0)
            written += int(n);
        else
            ::tcdrain(fd);
    }
    ::tcdrain(fd);
}

} // namespace lastgasp
