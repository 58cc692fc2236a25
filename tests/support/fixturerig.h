#pragma once

#include "ptyend.h"
#include "readpacer.h"
#include "serialworker.h"

#include <QVector>

// A worker in the test's thread with the CPLD board and the BMC console played by the test
// on real pseudo-terminals. Nothing is started or opened until the test asks, so that it can
// prepare motor.ini first. The members are destroyed worker first, so its ports close before
// the far ends go.
class FixtureRig
{
public:
    // start(), both links with a console that stays silent, then enterRegulation(stage). The
    // board far end is drained then, so what it reads next comes from the readings.
    bool beginRegulation(int stage);

    // Opens the BMC link, takes "stty -echo\r" and answers it with the shell's prompt, then
    // takes the FRU command and answers it with a prompt and no FRU.
    bool openBmc();
    // Start request, then a temperature frame at the stage's threshold before the first
    // tick; true once the first poll line has arrived.
    bool enterRegulation(int stage);
    // Answers a poll with one reply; the prompt follows the reply text in a read of its own,
    // as a console's output arrives in pieces. False if the worker did not read it all.
    bool answer(const QVector<int> &channelBytes);

    PtyEnd cpld;
    PtyEnd bmc;
    ReadPacer console{bmc};
    SerialWorker worker;
};

// Waits for the next poll line at a console far end.
bool awaitPoll(PtyEnd &console, int timeoutMs = 5000);
// Polls begin with the start request: after a temperature frame that ends pre-heat, the first
// poll of regulation is the first one after the 200 ms of the switch. The polls of pre-heat
// before it go unanswered, as a console that missed them would leave them.
bool awaitRegulationPoll(PtyEnd &console, int timeoutMs = 5000);
