/*
 * Plays the board and the console against a real worker by reading what it sends on each pty and
 * writing the reply that lets it go on. A test enters regulation first, then alternates between
 * awaiting a poll and answering it. Waits are bounded, and a timeout comes back as false.
 */
#include "fixturerig.h"
#include "stages.h"

#include "wirebytes.h"

bool FixtureRig::beginRegulation(int stage)
{
    worker.start();
    worker.openCPLDSerial(cpld.path());
    worker.openBMCSerial(bmc.path());
    const bool polled = enterRegulation(stage);
    cpld.drain();
    return polled;
}

bool FixtureRig::openBmc()
{
    worker.openBMCSerial(bmc.path());
    if (!bmc.readUntil(wire::echoOff, 3000).contains(wire::echoOff) ||
        !console.write("\r\n" + wire::prompt))
        return false;
    return bmc.readUntil(wire::fruCommand, 3000).endsWith(wire::fruCommand) &&
           console.write("\r\n" + wire::prompt);
}

bool FixtureRig::enterRegulation(int stage)
{
    worker.onStartTest(stage);
    // A row without a stage never ends the pre-heat, whatever the board reports.
    const PanelStage *regulated = stageOfRow(stage);
    cpld.write(wire::temperatureFrame(regulated ? regulated->temperature : 70));
    return awaitPoll(bmc);
}

bool FixtureRig::answer(const QVector<int> &channelBytes)
{
    wire::DumpStyle consoleLines;
    consoleLines.lineEnd = "\r\n";
    return console.write(wire::hexDump(wire::replyBytes(channelBytes), consoleLines)) &&
           console.write(wire::prompt);
}

bool awaitPoll(PtyEnd &console, int timeoutMs)
{
    return console.readUntil(wire::pollLine, timeoutMs).contains(wire::pollLine);
}

bool awaitRegulationPoll(PtyEnd &console, int timeoutMs)
{
    // The switch's 200 ms, and a margin for a busy machine.
    constexpr int switchMs = 400;
    // Whatever arrives in this time is read and dropped, so a pre-heat poll cannot pass for the
    // awaited one. With the default timeout the call can take about 5.4 s.
    console.readFor(switchMs);
    return awaitPoll(console, timeoutMs);
}
