#include "fixturerig.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

namespace {

// What a console far end saw and did, in ms from the first poll.
struct ConsoleLog
{
    QList<qint64> polls;
    QList<qint64> answers;
    QList<qint64> readings;
    int mostUnanswered = 0;
};

// Plays a console that answers each poll answerAfterMs after it came, for durationMs. The
// first poll has already come, at clock 0.
ConsoleLog play(FixtureRig &fx, int answerAfterMs, int durationMs)
{
    ConsoleLog log;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&fx.worker, &SerialWorker::signalNewTemps, &fx.worker,
                     [&] { log.readings << clock.elapsed(); });
    QList<qint64> due;
    QByteArray pending;
    const auto polled = [&] {
        log.polls << clock.elapsed();
        log.mostUnanswered =
            std::max(log.mostUnanswered, int(log.polls.size() - log.answers.size()));
        due << clock.elapsed() + answerAfterMs;
    };
    polled();
    while (clock.elapsed() < durationMs) {
        pending += fx.bmc.readFor(2);
        int at;
        while ((at = pending.indexOf(wire::pollLine)) >= 0) {
            pending.remove(0, at + wire::pollLine.size());
            polled();
        }
        while (!due.isEmpty() && due.first() <= clock.elapsed()) {
            due.removeFirst();
            // The tenths change from reply to reply, as a live plant's do: replies that stay
            // the same byte for byte are no readings.
            fx.bmc.write(
                wire::consoleReply(wire::allChannels(60), uint8_t(log.answers.size() % 10)));
            log.answers << clock.elapsed();
        }
    }
    // The last answer may still be on its way to the worker.
    QElapsedTimer grace;
    grace.start();
    while (log.readings.size() < log.answers.size() && grace.elapsed() < 2000)
        fx.bmc.readFor(2);
    QObject::disconnect(&fx.worker, &SerialWorker::signalNewTemps, &fx.worker, nullptr);
    return log;
}

// Plays a console that answers each poll at once but shows nothing for poll number lostPoll
// (0 the first), for durationMs; Ctrl-C brings a prompt and drops nothing else, as nothing
// waits. Returns when each poll came, in ms from the first one, which has already come.
QList<qint64> playLosingAnswer(FixtureRig &fx, int lostPoll, int durationMs, int *mostUnanswered)
{
    QElapsedTimer clock;
    clock.start();
    QList<qint64> polls;
    int unanswered = 0;
    *mostUnanswered = 0;
    const auto polled = [&] {
        polls << clock.elapsed();
        *mostUnanswered = std::max(*mostUnanswered, ++unanswered);
        if (polls.size() - 1 == lostPoll)
            return;
        fx.bmc.write(wire::consoleReply(wire::allChannels(60)));
        --unanswered;
    };
    polled();
    QByteArray pending;
    while (clock.elapsed() < durationMs) {
        pending += fx.bmc.readFor(2);
        for (;;) {
            if (pending.startsWith('\x03')) {
                pending.remove(0, 1);
                unanswered = 0;
                fx.bmc.write("^C\r\n" + wire::prompt);
            } else if (pending.startsWith(wire::pollLine)) {
                pending.remove(0, wire::pollLine.size());
                polled();
            } else {
                break;
            }
        }
    }
    return polls;
}

} // namespace

class PollTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onePollInFlight_data();
    void onePollInFlight();
    void lostAnswer();
};

void PollTest::initTestCase()
{
    qRegisterMetaType<QVector<double>>();
}

void PollTest::onePollInFlight_data()
{
    QTest::addColumn<int>("answerAfterMs");
    QTest::addColumn<int>("durationMs");
    // Bounds of every period between two polls, and of the mean period.
    QTest::addColumn<int>("periodLow");
    QTest::addColumn<int>("periodHigh");
    QTest::addColumn<int>("meanLow");
    QTest::addColumn<int>("meanHigh");
    // Age of each reading, from its poll to its signal.
    QTest::addColumn<int>("ageHigh");

    QTest::newRow("healthy console: every 500 ms") << 0 << 5000 << 300 << 900 << 450 << 600 << 500;
    QTest::newRow("700 ms console for a minute: every 1000 ms, readings fresh")
        << 700 << 60000 << 800 << 1600 << 950 << 1150 << 1200;
}

void PollTest::onePollInFlight()
{
    QFETCH(int, answerAfterMs);
    QFETCH(int, durationMs);
    QFETCH(int, periodLow);
    QFETCH(int, periodHigh);
    QFETCH(int, meanLow);
    QFETCH(int, meanHigh);
    QFETCH(int, ageHigh);

    const MotorIniFile positionFile;
    FixtureRig fx;
    QVERIFY(fx.beginRegulation(rowOfStage(70)));
    const ConsoleLog log = play(fx, answerAfterMs, durationMs);

    QVERIFY2(log.polls.size() >= 3, qPrintable(QString("%1 polls").arg(log.polls.size())));
    for (int i = 1; i < log.polls.size(); ++i) {
        const qint64 period = log.polls[i] - log.polls[i - 1];
        QVERIFY2(period >= periodLow && period <= periodHigh,
                 qPrintable(QString("poll %1 after %2 ms").arg(i).arg(period)));
    }
    const double mean = double(log.polls.last()) / (log.polls.size() - 1);
    QVERIFY2(mean >= meanLow && mean <= meanHigh, qPrintable(QString("mean period %1").arg(mean)));

    QVERIFY2(log.mostUnanswered == 1,
             qPrintable(QString("%1 polls unanswered at once").arg(log.mostUnanswered)));
    // Every answer became a reading, each of the poll before it.
    QCOMPARE(log.readings.size(), log.answers.size());
    for (int i = 0; i < log.readings.size(); ++i) {
        const qint64 age = log.readings[i] - log.polls[i];
        QVERIFY2(age >= answerAfterMs && age < ageHigh,
                 qPrintable(QString("reading %1 is %2 ms old").arg(i).arg(age)));
    }
}

// A prompt the panel never sees must not slow the polls for the rest of the run.
void PollTest::lostAnswer()
{
    const MotorIniFile positionFile;
    FixtureRig fx;
    QSignalSpy readings(&fx.worker, &SerialWorker::signalNewTemps);
    QVERIFY(fx.beginRegulation(rowOfStage(70)));
    constexpr int lostPoll = 4;
    int mostUnanswered = 0;
    const QList<qint64> polls = playLosingAnswer(fx, lostPoll, 12000, &mostUnanswered);

    QString shown;
    for (const qint64 at : polls)
        shown += QString(" %1").arg(at);
    QVERIFY2(polls.size() > lostPoll + 1, qPrintable(shown));
    // The lost answer holds the next poll back, for at most the 2 s after which a poll counts
    // as lost; within 5 s of it the polls come every 500 ms again, to the end.
    int resumed = lostPoll + 1;
    for (int i = lostPoll + 1; i < polls.size(); ++i)
        if (polls[i] - polls[i - 1] > 900)
            resumed = i;
    QVERIFY2(polls[resumed] - polls[lostPoll] <= 5000, qPrintable(shown));
    QVERIFY2(polls.size() - resumed >= 8, qPrintable(shown));
    for (int i = resumed + 1; i < polls.size(); ++i)
        QVERIFY2(polls[i] - polls[i - 1] >= 300, qPrintable(shown));
    QVERIFY2(mostUnanswered <= 2, qPrintable(QString::number(mostUnanswered)));
    QVERIFY2(readings.count() >= polls.size() - 3, qPrintable(QString::number(readings.count())));
}

QTEST_GUILESS_MAIN(PollTest)
#include "tst_bmc_poll.moc"
