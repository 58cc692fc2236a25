#include "slowconsolebench.h"

#include "fixturetraffic.h"
#include "quietlog.h"
#include "regulatedlinks.h"
#include "resulttable.h"
#include "stats.h"
#include "wirebytes.h"

#include <QVector>
#include <deque>
#include <limits>
#include <poll.h>

namespace {

constexpr qint64 msNs = 1000000;
constexpr char ctrlC = '\x03';

// Readings on both sides of 70 °C, so that each one steps the lift as in the field, and
// changing as little as a plant's do, so that the heater checks pass them.
QByteArray reply(int k)
{
    return "\r\n" + FixtureTraffic::bmcReply(QVector<double>(24, k % 2 ? 69.0 : 71.0));
}

QString seconds(double s)
{
    return QString::number(s, 'f', 3) + " s";
}

// A shell that takes its input one line at a time: a line waits in its input until the
// command before it has answered, then runs for the answer time. Ctrl-C drops the lines
// waiting and the one running, as the terminal's interrupt does.
class SlowShell
{
public:
    // A line typed into the shell: when it arrived, and whether it is a poll.
    struct Line
    {
        qint64 at = 0;
        bool poll = true;
    };

    explicit SlowShell(qint64 answerNs) : m_answerNs(answerNs) {}
    void lineArrived(const Line &line)
    {
        m_waiting.push_back(line);
        m_mostUnanswered = qMax(m_mostUnanswered, unanswered());
    }
    void interrupt()
    {
        m_waiting.clear();
        m_running = false;
    }
    // The reply due by now, if any; answered gets the line it answers.
    bool replyDue(qint64 now, Line *answered)
    {
        takeUp(now);
        if (!m_running || now < m_doneAt)
            return false;
        *answered = m_runningLine;
        m_running = false;
        takeUp(now);
        return true;
    }
    // How long the bench may wait for input before the next reply is due.
    int waitMs(qint64 now) const
    {
        return m_running ? int(qBound<qint64>(0, (m_doneAt - now + msNs - 1) / msNs, 100)) : 100;
    }
    // The polls typed and not answered yet.
    int unanswered() const
    {
        int polls = m_running && m_runningLine.poll ? 1 : 0;
        for (const Line &line : m_waiting)
            polls += line.poll;
        return polls;
    }
    int mostUnanswered() const { return m_mostUnanswered; }

private:
    void takeUp(qint64 now)
    {
        if (m_running || m_waiting.empty())
            return;
        m_runningLine = m_waiting.front();
        m_waiting.pop_front();
        m_doneAt = qMax(now, m_runningLine.at) + m_answerNs;
        m_running = true;
    }

    qint64 m_answerNs;
    std::deque<Line> m_waiting;
    int m_mostUnanswered = 0;
    bool m_running = false;
    Line m_runningLine;
    qint64 m_doneAt = 0;
};

// What one run against a slow shell saw.
struct Run
{
    QVector<double> frameAt, age; // each reading's control frame: when, and its age, in s
    int polls = 0;
    int replies = 0;
    int interrupts = 0;
    int unansweredAtEnd = 0;
    int mostUnanswered = 0;
    bool began = false;

    // The largest age of the control frames from `from` to `to` seconds into the run.
    double maxAge(double from, double to) const
    {
        QVector<double> inside;
        for (int i = 0; i < age.size(); ++i)
            if (frameAt[i] >= from && frameAt[i] < to)
                inside << age[i];
        return Stats::maximum(inside);
    }
};

// sttyLate: the shell runs "stty -echo", typed as the link opens, for the answer time too, so
// its prompt may come once regulation has begun.
Run runAgainst(qint64 answerNs, int runSeconds, bool sttyLate)
{
    Run run;
    QuietLog quiet;
    RegulatedLinks links;
    const qint64 opened = Stats::nowNs();
    if (!(run.began = links.begin(!sttyLate)))
        return run;
    const qint64 start = links.firstPollNs();
    const qint64 end = start + runSeconds * 1000 * msNs;
    SlowShell shell(answerNs);
    if (sttyLate)
        shell.lineArrived({opened, false});
    shell.lineArrived({start, true});
    run.polls = 1;
    // The last reply sent whose control frame has not come yet: when its poll was written. The
    // panel drops a reading that waited behind another poll, so a reply without its frame by
    // the next reply has none. The safe state, repeated while the readings are missing, is no
    // reading's frame: the readings here never ask for every fan at full speed.
    bool awaitingFrame = false;
    qint64 answeredPoll = 0;
    const QByteArray safeState = wire::controlFrame(0, 100);
    QByteArray console;
    for (qint64 now = Stats::nowNs(); now < end; now = Stats::nowNs()) {
        SlowShell::Line line;
        while (shell.replyDue(now, &line)) {
            if (!line.poll) {
                links.writeBmc(QByteArray("\r\n") + FixtureTraffic::bmcPrompt);
                continue;
            }
            links.writeBmc(reply(run.replies++));
            awaitingFrame = true;
            answeredPoll = line.at;
        }
        pollfd fds[2] = {{links.bmcFd(), POLLIN, 0}, {links.cpldFd(), POLLIN, 0}};
        ::poll(fds, 2, shell.waitMs(now));
        const qint64 seen = Stats::nowNs();
        if (fds[0].revents & POLLIN) {
            console += readFd(links.bmcFd(), 0);
            int at;
            while ((at = console.indexOf('\r')) >= 0) {
                const QByteArray line = console.left(at);
                const int interrupt = line.lastIndexOf(ctrlC);
                if (interrupt >= 0) {
                    shell.interrupt();
                    ++run.interrupts;
                    links.writeBmc(QByteArray("\r\n") + FixtureTraffic::bmcPrompt);
                }
                if (line.mid(interrupt + 1).contains("ipmitool")) {
                    shell.lineArrived({seen, true});
                    ++run.polls;
                }
                console.remove(0, at + 1);
            }
        }
        if (fds[1].revents & POLLIN) {
            if (links.board().feed(readFd(links.cpldFd(), 0)) > 0 && awaitingFrame &&
                links.board().lastControlFrame() != safeState) {
                run.frameAt << (seen - start) / 1e9;
                run.age << (seen - answeredPoll) / 1e9;
                awaitingFrame = false;
            }
        }
    }
    run.unansweredAtEnd = shell.unanswered();
    run.mostUnanswered = shell.mostUnanswered();
    return run;
}

} // namespace

namespace SlowConsoleBench {

void readingAge(ResultTable &table, bool quick)
{
    constexpr double ageLimitS = 1.2;
    constexpr double growthLimit = 1.2;
    const int runSeconds = quick ? 30 : 120;
    const int edgeSeconds = runSeconds / 6;
    const QString figure =
        QString("Slow console: every poll answered 700 ms after the shell takes it up, one "
                "command at a time, %1 s: age of each reading at its control step (the poll "
                "it answers written → its control frame readable on the CPLD line)")
            .arg(runSeconds);
    const Run run = runAgainst(700 * msNs, runSeconds, false);
    if (!run.began) {
        table.add(figure, "regulation did not begin", "", ResultTable::Missed);
        return;
    }
    const double first = run.maxAge(0, edgeSeconds);
    const double last =
        run.maxAge(runSeconds - edgeSeconds, std::numeric_limits<double>::infinity());
    const double maxAge = Stats::maximum(run.age);
    const double growth = last / first;
    table.check(figure,
                QString("median %1, max %2; max in the first %3 s %4, in the last %3 s %5: ÷ "
                        "%6; %7 readings from %8 polls, %9 unanswered at the end")
                    .arg(seconds(Stats::median(run.age)), seconds(maxAge))
                    .arg(edgeSeconds)
                    .arg(seconds(first), seconds(last))
                    .arg(growth, 0, 'f', 2)
                    .arg(run.age.size())
                    .arg(run.polls)
                    .arg(run.unansweredAtEnd),
                QString("max < %1 s; last %2 s max ÷ first %2 s max ≤ %3 (does not grow)")
                    .arg(ageLimitS)
                    .arg(edgeSeconds)
                    .arg(growthLimit),
                !run.age.isEmpty() && maxAge < ageLimitS && growth <= growthLimit);
}

void readingAgeOfSlowerConsoles(ResultTable &table, bool quick)
{
    // A reading may be the answer time old, plus what waiting for its turn and the control
    // step add.
    constexpr double ageMarginS = 2.5;
    constexpr double growthLimit = 1.1;
    constexpr int unansweredLimit = 2;
    const int runSeconds = quick ? 30 : 120;
    const int halfSeconds = runSeconds / 2;
    for (const int answerMs : {3000, 8000}) {
        const double answerS = answerMs / 1000.0;
        const QString figure =
            QString("Console of %1 s a command, one command at a time, %2 s: age of each "
                    "reading at its control step (the poll it answers written → its control "
                    "frame readable on the CPLD line), and the polls unanswered (written, not "
                    "yet answered by a prompt) as the console sees them; \"stty -echo\" takes "
                    "as long")
                .arg(answerS)
                .arg(runSeconds);
        const Run run = runAgainst(answerMs * msNs, runSeconds, true);
        if (!run.began) {
            table.add(figure, "regulation did not begin", "", ResultTable::Missed);
            continue;
        }
        const double first = run.maxAge(0, halfSeconds);
        const double last = run.maxAge(halfSeconds, std::numeric_limits<double>::infinity());
        const double maxAge = Stats::maximum(run.age);
        const double growth = last / first;
        const double ageLimitS = answerS + ageMarginS;
        table.check(figure,
                    QString("median %1, max %2; max in the first %3 s %4, in the last %3 s %5: "
                            "÷ %6; %7 readings from %8 polls; at most %9 unanswered, %10 "
                            "Ctrl-C")
                        .arg(seconds(Stats::median(run.age)), seconds(maxAge))
                        .arg(halfSeconds)
                        .arg(seconds(first), seconds(last))
                        .arg(growth, 0, 'f', 2)
                        .arg(run.age.size())
                        .arg(run.polls)
                        .arg(run.mostUnanswered)
                        .arg(run.interrupts),
                    QString("max < %1 s (answer + %2 s); last %3 s max ÷ first %3 s max ≤ %4 "
                            "(does not grow); unanswered ≤ %5")
                        .arg(ageLimitS)
                        .arg(ageMarginS)
                        .arg(halfSeconds)
                        .arg(growthLimit)
                        .arg(unansweredLimit),
                    run.age.size() >= 2 && maxAge < ageLimitS && growth <= growthLimit &&
                        run.mostUnanswered <= unansweredLimit);
    }
}

} // namespace SlowConsoleBench
