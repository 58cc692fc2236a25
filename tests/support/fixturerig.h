#pragma once

#include "ptyend.h"
#include "serialworker.h"

#include <QVector>

// Turns the test's event loop long enough for bytes written at a far end to reach the worker
// in a read of their own.
void letBytesArrive(int ms = 25);

// A worker in the test's thread with the CPLD board and the BMC console played by the test
// on real pseudo-terminals. Nothing is started or opened until the test asks, so that it can
// prepare motor.ini first.
class FixtureRig
{
public:
    // Opens the BMC link, takes "stty -echo\r" and answers it with the shell's prompt.
    bool openBmc();
    // Start request, then a temperature frame at the stage's threshold before the first
    // tick; true once the first poll line has arrived.
    bool enterRegulation(int stage);
    // Answers a poll with one reply; the prompt goes out after the reply text, in a read of
    // its own, as a console's output arrives in pieces.
    void answer(const QVector<int> &channelBytes);

    // Declared before the worker, so that the worker closes its ports before the far ends go.
    PtyEnd cpld;
    PtyEnd bmc;
    SerialWorker worker;
};
