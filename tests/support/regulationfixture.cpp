/*
 * Brings a worker to its first console poll, feeding it a temperature of 40 for stage 0 and 70 for
 * any other.
 */
#include "regulationfixture.h"

#include "wirebytes.h"

bool RegulationFixture::beginRegulation(int stage)
{
    worker.start();
    worker.openCPLDSerial(cpld.path());
    worker.openBMCSerial(bmc.path());
    worker.onStartTest(stage);
    cpld.write(wire::temperatureFrame(stage == 0 ? 40 : 70));
    const bool polled = awaitPoll(bmc);
    cpld.drain();
    return polled;
}

bool awaitPoll(PtyEnd &console, int timeoutMs)
{
    // readUntil() also returns on a timeout, so the marker is looked for once more.
    return console.readUntil(wire::pollLine, timeoutMs).contains(wire::pollLine);
}
