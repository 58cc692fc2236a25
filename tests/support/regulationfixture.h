#pragma once

#include "ptyend.h"
#include "readpacer.h"
#include "serialworker.h"

// A worker in the test's thread wired to a board and a console far end. The members are
// destroyed worker first, so its ports close before the far ends go.
class RegulationFixture
{
public:
    // start(), both links, a start request at stage 0 or 1 and a temperature frame that ends
    // the pre-heat phase; true once the first poll line has reached the console far end. The
    // board far end is drained then, so what it reads next comes from the readings.
    bool beginRegulation(int stage);

    PtyEnd cpld;
    PtyEnd bmc;
    ReadPacer console{bmc};
    SerialWorker worker;
};

// Waits for the next poll line at a console far end.
bool awaitPoll(PtyEnd &console, int timeoutMs = 5000);
