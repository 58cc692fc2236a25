#include "pollpacer.h"

#include <QTest>
#include <deque>
#include <limits>

namespace {

constexpr qint64 tickMs = 500;
// A shell answers Ctrl-C with its prompt at once.
constexpr qint64 interruptReplyMs = 10;
constexpr qint64 hangMs = std::numeric_limits<qint64>::max() / 4;

// How the console in fake time answers what it is typed, one line after the other.
struct ConsoleProfile
{
    qint64 replyMs = 200;
    // The console's pollWithOwnTime-th poll (from 1) takes ownTimeMs; hangMs is a command
    // that hangs until Ctrl-C.
    int pollWithOwnTime = 0;
    qint64 ownTimeMs = 0;
    // The typed poll of this number (from 1) never reaches the shell: its carriage return was
    // lost on the line.
    int lostPoll = 0;
    // Shows nothing, whatever it is typed, Ctrl-C included.
    bool silent = false;
};

struct Run
{
    QList<qint64> interruptsAt;
    int polls = 0;
    int resyncs = 0;
    int stale = 0;
    int readings = 0;
    // Times between the answers of consecutive polls the console ran.
    QList<qint64> answerIntervals;
    QList<qint64> replyMs;
    int mostPollsAwaited = 0;
};

// The poll timer, the pacer and a console, millisecond by millisecond: no real waiting.
Run play(const ConsoleProfile &console, qint64 durationMs)
{
    struct Line
    {
        bool poll;
        bool interrupt;
    };
    PollPacer pacer;
    pacer.reset(0);
    std::deque<Line> input;
    qint64 busyUntil = -1;
    Line running{};
    int pollsTyped = 0;
    int pollsRun = 0;
    int awaited = 0;
    qint64 lastPollAnswer = -1;
    Run run;

    const auto startNext = [&](qint64 now) {
        if (input.empty() || console.silent)
            return;
        running = input.front();
        input.pop_front();
        qint64 ms = running.interrupt ? interruptReplyMs : console.replyMs;
        if (running.poll && ++pollsRun == console.pollWithOwnTime)
            ms = console.ownTimeMs;
        busyUntil = now + ms;
    };
    const auto type = [&](Line line, qint64 now) {
        if (line.interrupt) {
            // The terminal drops what waits in the shell's input and stops what runs.
            input.clear();
            busyUntil = -1;
            awaited = 0;
        }
        if (line.poll && ++pollsTyped == console.lostPoll)
            return;
        if (line.poll)
            ++awaited;
        input.push_back(line);
        if (busyUntil < 0)
            startNext(now);
    };

    for (qint64 now = 1; now <= durationMs; ++now) {
        if (busyUntil == now) {
            busyUntil = -1;
            const PollPacer::Answer answer = pacer.prompt(running.poll, now);
            if (running.poll) {
                --awaited;
                if (lastPollAnswer >= 0)
                    run.answerIntervals << now - lastPollAnswer;
                lastPollAnswer = now;
            }
            if (answer.ofPoll && running.poll) {
                run.replyMs << answer.replyMs;
                answer.stale ? ++run.stale : ++run.readings;
            }
            startNext(now);
        }
        if (now % tickMs != 0)
            continue;
        switch (pacer.tick(now)) {
        case PollPacer::Step::Wait:
            continue;
        case PollPacer::Step::InterruptAndPoll:
            run.interruptsAt << now;
            type({false, true}, now);
            break;
        case PollPacer::Step::ResyncAndPoll:
            ++run.resyncs;
            type({false, true}, now);
            break;
        case PollPacer::Step::Poll:
            break;
        }
        ++run.polls;
        type({true, false}, now);
        run.mostPollsAwaited = std::max(run.mostPollsAwaited, awaited);
    }
    return run;
}

QList<qint64> repeated(qint64 value, int times)
{
    QList<qint64> list;
    for (int i = 0; i < times; ++i)
        list << value;
    return list;
}

} // namespace

Q_DECLARE_METATYPE(ConsoleProfile)

class PollPacerTest : public QObject
{
    Q_OBJECT

private slots:
    void consoles_data();
    void consoles();
    void silenceCountsFromHoldOff();
    void setupLineIsAnsweredBeforeThePoll();
    void promptTimesTheSilence();
};

void PollPacerTest::consoles_data()
{
    QTest::addColumn<ConsoleProfile>("console");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QList<qint64>>("interruptsAt");
    QTest::addColumn<int>("resyncs");
    QTest::addColumn<int>("stale");
    QTest::addColumn<int>("readings");
    // Empty: not checked, the console's times vary.
    QTest::addColumn<QList<qint64>>("answerIntervals");

    ConsoleProfile fast;
    fast.replyMs = 200;
    // A poll every tick, each answered before the next.
    QTest::newRow("200 ms console")
        << fast << qint64(20000) << QList<qint64>() << 0 << 0 << 39 << repeated(tickMs, 38);

    ConsoleProfile three;
    three.replyMs = 3000;
    // The next poll is typed while the console still works on one, so it is never idle, and
    // none waits long behind another.
    QTest::newRow("3 s console") << three << qint64(30000) << QList<qint64>() << 0 << 0 << 9
                                 << repeated(3000, 8);

    ConsoleProfile eight;
    eight.replyMs = 8000;
    // Slower than the re-send, faster than Ctrl-C: no Ctrl-C. Only the poll typed before its
    // time was known waits 6 s behind the first and is stale.
    QTest::newRow("8 s console") << eight << qint64(41000) << QList<qint64>() << 0 << 1 << 4
                                 << repeated(8000, 4);

    ConsoleProfile silent;
    silent.silent = true;
    QTest::newRow("silent console: Ctrl-C every 10 s")
        << silent << qint64(35000) << QList<qint64>{10000, 20000, 30000} << 0 << 0 << 0
        << QList<qint64>();

    ConsoleProfile hung;
    hung.replyMs = 300;
    hung.pollWithOwnTime = 1;
    hung.ownTimeMs = hangMs;
    // Ctrl-C stops the hung command; the poll typed with it is answered in the console's time.
    QTest::newRow("hung command, then 300 ms")
        << hung << qint64(12000) << QList<qint64>{10000} << 0 << 0 << 4 << QList<qint64>();

    ConsoleProfile lost;
    lost.replyMs = 300;
    lost.lostPoll = 4;
    // Polls 1 to 3 answered; the 4th is lost, the re-send 2 s later is answered in 300 ms,
    // which shows the loss: Ctrl-C resyncs, and polls go on every tick.
    QTest::newRow("lost answer") << lost << qint64(10000) << QList<qint64>() << 1 << 0 << 15
                                 << QList<qint64>();

    ConsoleProfile stall;
    stall.replyMs = 300;
    stall.pollWithOwnTime = 3;
    stall.ownTimeMs = 6000;
    // The poll typed 2 s into the stall runs after it, 4.3 s after it was typed: stale.
    QTest::newRow("one 6 s stall")
        << stall << qint64(10000) << QList<qint64>() << 0 << 1 << 7 << QList<qint64>();
}

void PollPacerTest::consoles()
{
    QFETCH(ConsoleProfile, console);
    QFETCH(qint64, durationMs);
    QFETCH(QList<qint64>, interruptsAt);
    QFETCH(int, resyncs);
    QFETCH(int, stale);
    QFETCH(int, readings);
    QFETCH(QList<qint64>, answerIntervals);

    const Run run = play(console, durationMs);

    QCOMPARE(run.interruptsAt, interruptsAt);
    QCOMPARE(run.resyncs, resyncs);
    QCOMPARE(run.stale, stale);
    QCOMPARE(run.readings, readings);
    if (!answerIntervals.isEmpty())
        QCOMPARE(run.answerIntervals, answerIntervals);
    // At most one poll typed ahead of the one the console works on.
    QVERIFY2(run.mostPollsAwaited <= 2, QByteArray::number(run.mostPollsAwaited));
    if (console.pollWithOwnTime == 0 && console.lostPoll == 0 && !console.silent)
        for (const qint64 reply : run.replyMs)
            QCOMPARE(reply, console.replyMs);
}

void PollPacerTest::silenceCountsFromHoldOff()
{
    PollPacer pacer;
    pacer.reset(0);
    // A console that answered nothing for 9 s before a new regulation began.
    pacer.holdOff(9000);
    QCOMPARE(pacer.tick(9500), PollPacer::Step::Poll);
    for (qint64 now = 10000; now < 19000; now += tickMs)
        QVERIFY2(pacer.tick(now) != PollPacer::Step::InterruptAndPoll, QByteArray::number(now));
    QCOMPARE(pacer.tick(19000), PollPacer::Step::InterruptAndPoll);
}

void PollPacerTest::setupLineIsAnsweredBeforeThePoll()
{
    PollPacer pacer;
    pacer.reset(0);
    pacer.lineTyped(0);
    QCOMPARE(pacer.tick(500), PollPacer::Step::Poll);
    // The prompt of "stty -echo" answers no poll.
    QVERIFY(!pacer.prompt(false, 600).ofPoll);
    const PollPacer::Answer answer = pacer.prompt(true, 800);
    QVERIFY(answer.ofPoll);
    QCOMPARE(answer.ageMs, qint64(300));
    QCOMPARE(answer.replyMs, qint64(200));
    QVERIFY(!answer.stale);
}

void PollPacerTest::promptTimesTheSilence()
{
    PollPacer pacer;
    pacer.reset(1000);
    QCOMPARE(pacer.msSincePrompt(1000), qint64(0));
    QCOMPARE(pacer.msSincePrompt(4500), qint64(3500));
    pacer.prompt(false, 5000);
    QCOMPARE(pacer.msSincePrompt(7000), qint64(2000));
}

QTEST_APPLESS_MAIN(PollPacerTest)
#include "tst_logic_pollpacer.moc"
