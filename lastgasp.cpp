#include "lastgasp.h"

#include <QString>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// Room for a lock path; a longer one is not held.
constexpr int pathCapacity = 512;
char lockPaths[lockSlots][pathCapacity];
std::atomic<bool> lockHeld[lockSlots];

// The process a lock file names: its first line, in decimal.
long lockOwner(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[32];
    const ssize_t n = ::read(fd, text, sizeof(text));
    ::close(fd);
    long pid = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pid = pid * 10 + (text[i] - '0');
    return pid;
}

void atEnd()
{
    send();
    removeLocks();
}

void onFatalSignal(int signalNumber)
{
    atEnd();
    // The handler was reset on entry: the default action ends the process as it would have.
    ::raise(signalNumber);
}

} // namespace

void install()
{
    std::atexit(atEnd);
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

void holdLock(LockSlot slot, const QString &path)
{
    releaseLock(slot);
    const QByteArray bytes = path.toLocal8Bit();
    if (bytes.isEmpty() || bytes.size() >= pathCapacity)
        return;
    std::memcpy(lockPaths[slot], bytes.constData(), size_t(bytes.size()) + 1);
    lockHeld[slot].store(true);
}

void releaseLock(LockSlot slot)
{
    lockHeld[slot].store(false);
}

void removeLocks()
{
    for (int slot = 0; slot < lockSlots; ++slot) {
        if (lockHeld[slot].exchange(false) && lockOwner(lockPaths[slot]) == long(::getpid()))
            ::unlink(lockPaths[slot]);
    }
}

} // namespace lastgasp
