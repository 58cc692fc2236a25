#pragma once

#include <QCoreApplication>
#include <QString>

// A device path that no machine has, of this test process's own. Opening a port first takes a
// lock named after the device in the machine's lock folder; with one path for all, tests that
// run side by side (in this build or in another) would find each other's lock.
inline QString absentDevice()
{
    return QString("/dev/fixturepanel-no-such-tty-%1").arg(QCoreApplication::applicationPid());
}
