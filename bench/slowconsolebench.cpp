#include "slowconsolebench.h"

#include "fixturetraffic.h"
#include "quietlog.h"
#include "regulatedlinks.h"
#include "resulttable.h"
#include "stats.h"

#include <QVector>
#include <deque>
#include <poll.h>

namespace {

constexpr qint64 msNs = 1000000;
constexpr qint64 answerNs = 700 * msNs;
constexpr double ageLimitS = 1.2;
constexpr double growthLimit = 1.2;

// Readings on both sides of 70 °C, so that each one steps the lift as in the field.
QByteArray reply(int k)
{
    return "\r\n" + FixtureTraffic::bmcReply(QVector<double>(24, k % 2 ? 61.0 : 73.0));
}

QString seconds(double s)
{
    return QString::number(s, 'f', 3) + " s";
}

// A shell that takes its input one line at a time: a poll waits in its input until the
// command before it has answered, then runs for 700 ms.
class SlowShell
{
public:
    void pollArrived(qint64 at) { m_waiting.push_back(at); }
    // The reply due by now, if any; pollWrittenNs gets the time the poll it answers arrived.
    bool replyDue(qint64 now, qint64 *pollWrittenNs)
    {
        takeUp(now);
        if (!m_running || now < m_doneAt)
            return false;
        *pollWrittenNs = m_runningPoll;
        m_running = false;
        takeUp(now);
        return true;
    }
    // How long the bench may wait for input before the next reply is due.
    int waitMs(qint64 now) const
    {
        return m_running ? int(qBound<qint64>(0, (m_doneAt - now + msNs - 1) / msNs, 100)) : 100;
    }
    int unanswered() const { return int(m_waiting.size()) + (m_running ? 1 : 0); }

private:
    void takeUp(qint64 now)
    {
        if (m_running || m_waiting.empty())
            return;
        m_runningPoll = m_waiting.front();
        m_waiting.pop_front();
        m_doneAt = qMax(now, m_runningPoll) + answerNs;
        m_running = true;
    }

    std::deque<qint64> m_waiting;
    bool m_running = false;
    qint64 m_runningPoll = 0;
    qint64 m_doneAt = 0;
};

} // namespace

namespace SlowConsoleBench {

void readingAge(ResultTable &table, bool quick)
{
    const int runSeconds = quick ? 30 : 120;
    const int edgeSeconds = runSeconds / 6;
    const QString figure =
        QString("Slow console: every poll answered 700 ms after the shell takes it up, one "
                "command at a time, %1 s: age of each reading at its control step (the poll "
                "it answers written → its control frame readable on the CPLD line)")
            .arg(runSeconds);
    QuietLog quiet;
    RegulatedLinks links;
    if (!links.begin()) {
        table.add(figure, "regulation did not begin", "", ResultTable::Missed);
        return;
    }
    const qint64 start = links.firstPollNs();
    const qint64 end = start + runSeconds * 1000 * msNs;
    SlowShell shell;
    shell.pollArrived(start);
    int polls = 1, replies = 0;
    // Polls of the replies sent whose control frame has not come yet, oldest first.
    std::deque<qint64> answered;
    QVector<double> frameAt, age;
    QByteArray console;
    for (qint64 now = Stats::nowNs(); now < end; now = Stats::nowNs()) {
        qint64 written;
        while (shell.replyDue(now, &written)) {
            links.writeBmc(reply(replies++));
            answered.push_back(written);
        }
        pollfd fds[2] = {{links.bmcFd(), POLLIN, 0}, {links.cpldFd(), POLLIN, 0}};
        ::poll(fds, 2, shell.waitMs(now));
        const qint64 seen = Stats::nowNs();
        if (fds[0].revents & POLLIN) {
            console += readFd(links.bmcFd(), 0);
            int at;
            while ((at = console.indexOf('\r')) >= 0) {
                if (console.left(at).contains("ipmitool")) {
                    shell.pollArrived(seen);
                    ++polls;
                }
                console.remove(0, at + 1);
            }
        }
        if (fds[1].revents & POLLIN) {
            for (int n = links.board().feed(readFd(links.cpldFd(), 0)); n > 0; --n) {
                if (answered.empty())
                    continue;
                frameAt << (seen - start) / 1e9;
                age << (seen - answered.front()) / 1e9;
                answered.pop_front();
            }
        }
    }

    QVector<double> first, last;
    for (int i = 0; i < age.size(); ++i) {
        if (frameAt[i] < edgeSeconds)
            first << age[i];
        else if (frameAt[i] >= runSeconds - edgeSeconds)
            last << age[i];
    }
    const double maxAge = Stats::maximum(age);
    const double growth = Stats::maximum(last) / Stats::maximum(first);
    table.check(figure,
                QString("median %1, max %2; max in the first %3 s %4, in the last %3 s %5: ÷ "
                        "%6; %7 readings from %8 polls, %9 unanswered at the end")
                    .arg(seconds(Stats::median(age)), seconds(maxAge))
                    .arg(edgeSeconds)
                    .arg(seconds(Stats::maximum(first)), seconds(Stats::maximum(last)))
                    .arg(growth, 0, 'f', 2)
                    .arg(age.size())
                    .arg(polls)
                    .arg(shell.unanswered()),
                QString("max < %1 s; last %2 s max ÷ first %2 s max ≤ %3 (does not grow)")
                    .arg(ageLimitS)
                    .arg(edgeSeconds)
                    .arg(growthLimit),
                !age.isEmpty() && maxAge < ageLimitS && growth <= growthLimit);
}

} // namespace SlowConsoleBench
