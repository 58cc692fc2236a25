#pragma once

#include "fixturetraffic.h"
#include "ptyend.h"
#include "workerthread.h"

#include <QByteArray>

// A worker in its port thread, wired to two real pseudo-terminals whose far ends the bench
// plays, and brought into the regulation phase of the 70 °C stage.
class RegulatedLinks
{
public:
    RegulatedLinks();
    ~RegulatedLinks();

    // Opens both links, starts the test, ends the pre-heat with a hot temperature frame and
    // waits for the first poll. False if regulation did not begin. Without answerStty the
    // console's prompt after "stty -echo" is left to the caller, as a slow console shows it
    // late.
    bool begin(bool answerStty = true);
    // When begin() saw the first poll arrive (Stats::nowNs()).
    qint64 firstPollNs() const { return m_firstPollNs; }

    int bmcFd() const { return m_bmc.masterFd(); }
    int cpldFd() const { return m_cpld.masterFd(); }
    void writeBmc(const QByteArray &bytes) { m_bmc.write(bytes); }
    FixtureTraffic::BoardReceiver &board() { return m_board; }
    // Reads what the program sent to the board, waiting up to waitMs for the first byte.
    void readBoard(int waitMs);

private:
    PtyEnd m_bmc;
    PtyEnd m_cpld;
    WorkerThread m_worker;
    FixtureTraffic::BoardReceiver m_board;
    qint64 m_firstPollNs = 0;
};

// What a pty far end holds, waiting up to waitMs for the first byte.
QByteArray readFd(int fd, int waitMs);
// Removes the position file beside the executable, so the lift starts at 0.
void removePositionFile();
