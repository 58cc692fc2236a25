/*
 * Drives a worker over two pseudo-terminals up to its first poll in regulation, with the position
 * file removed before and after.
 */
#include "regulatedlinks.h"

#include "stages.h"
#include "stats.h"

#include <QCoreApplication>
#include <QFile>
#include <poll.h>
#include <unistd.h>

QByteArray readFd(int fd, int waitMs)
{
    QByteArray out;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN))
        return out;
    char buf[4096];
    ssize_t n;
    // Reads until nothing is left, so fd has to be non-blocking, or the last read would wait.
    while ((n = ::read(fd, buf, sizeof(buf))) > 0)
        out.append(buf, int(n));
    return out;
}

void removePositionFile()
{
    QFile::remove(QCoreApplication::applicationDirPath() + "/motor.ini");
}

RegulatedLinks::RegulatedLinks()
{
    removePositionFile();
}

RegulatedLinks::~RegulatedLinks()
{
    removePositionFile();
}

void RegulatedLinks::readBoard(int waitMs)
{
    m_board.feed(readFd(cpldFd(), waitMs));
}

bool RegulatedLinks::begin(bool answerStty)
{
    m_worker.openBMC(m_bmc.path());
    m_worker.openCPLD(m_cpld.path());
    m_worker.startTest(rowOfStage(70));
    if (!m_bmc.readUntil("stty -echo\r", 3000).contains("stty -echo\r"))
        return false;
    if (answerStty)
        m_bmc.write(QByteArray("\r\n") + FixtureTraffic::bmcPrompt);
    // 75 is above the 70 °C stage, which ends the pre-heat.
    m_cpld.write(FixtureTraffic::temperatureFrame(75));
    const bool polled = m_bmc.readUntil("\r", 3000).contains("ipmitool");
    // Taken before the 50 ms of board reading, which would otherwise count as delay. It is set
    // even when no poll came, so it means something only if begin() returned true.
    m_firstPollNs = Stats::nowNs();
    m_board.feed(m_cpld.readFor(50));
    return polled;
}
