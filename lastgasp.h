#pragma once

#include <QByteArray>

// The frame that leaves the board safe, sent when the program ends without running its
// destructors: the X connection lost (the toolkit calls exit() from its I/O error path), a
// fatal error (qFatal aborts) or a crash. The port thread arms it with the CPLD port's file
// descriptor while a test runs and disarms it before that port closes. Sending is one write()
// to that descriptor, safe from any thread and from a signal handler, and happens at most once
// per arming. The same end removes the port locks the program holds, which would otherwise lock
// the next operator out of both ports. SIGKILL and a power loss leave no chance at all.
namespace lastgasp {

// Installs the exit and fatal-signal hooks. Called once, by main.
void install();

void arm(int fd, const QByteArray &frame);
void disarm();
bool isArmed();

// Writes the armed frame and waits until the line has taken it.
void send();

// The lock file of an open port, one slot per link, to be removed at such an end if this
// process still holds it.
enum LockSlot { BmcLock, CpldLock, lockSlots };
void holdLock(LockSlot slot, const QString &path);
void releaseLock(LockSlot slot);
// Removes the held lock files that name this process; safe where send() is.
void removeLocks();

} // namespace lastgasp
