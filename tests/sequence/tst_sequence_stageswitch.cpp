#include "fixturerig.h"
#include "logcapture.h"
#include "stages.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

// The board's sensor temperature ends the pre-heat phase at the stage's threshold; the BMC
// poll of the regulation phase follows.
class TestSequenceStageSwitch : public QObject
{
    Q_OBJECT

private slots:
    void threshold_data();
    void threshold();
    void pollFollowsTheStartRequest();
    void frequentQualifyingFramesKeepThePollGoing();
    void startRequestDuringRegulation();
    void startRequestWhileSwitchPending();
};

namespace {

const QString tickPrefix = "a = ";
constexpr int noStartRequest = -1;
// Polls begin with the start request: the first is due one poll period, 500 ms, after it,
// in pre-heat or in regulation alike. Late enough for a loaded machine, early enough to catch
// a delay that has grown.
constexpr qint64 firstPollEarliest = 400;
constexpr qint64 firstPollLatest = 800;

// Plays a healthy console for `ms` milliseconds, which answers each poll at once, and notes
// when each poll line arrived, in ms from `clock`'s start.
QList<qint64> pollTimes(FixtureRig &rig, const QElapsedTimer &clock, int ms)
{
    QList<qint64> times;
    QByteArray pending;
    const qint64 end = clock.elapsed() + ms;
    while (clock.elapsed() < end) {
        pending += rig.bmc.readFor(5);
        int at;
        while ((at = pending.indexOf(wire::pollLine)) >= 0) {
            times << clock.elapsed();
            pending.remove(0, at + wire::pollLine.size());
            rig.answer(wire::allChannels(60));
        }
    }
    return times;
}

// Answers every poll with a reading until `done` holds; false if a poll or the condition is
// not there in time. Notes when each poll line arrived, in ms from `clock`'s start.
template <typename Done>
bool answerPollsUntil(FixtureRig &rig, const QElapsedTimer &clock, QList<qint64> &polls, Done done,
                      int timeoutMs)
{
    const qint64 end = clock.elapsed() + timeoutMs;
    while (!done()) {
        if (clock.elapsed() > end || !awaitPoll(rig.bmc, 1500))
            return false;
        polls << clock.elapsed();
        if (!rig.answer(wire::allChannels(60)))
            return false;
    }
    return true;
}

// The control frames among the bytes the board received, in order: 'T' for a pre-heat
// tick's, 'R' for a 70 °C reading's at 60 °C, '?' for any other; request and lift frames
// are skipped; '!' marks bytes that are no frame at all.
QString controlFrameKinds(const QByteArray &bytes)
{
    const QByteArray tick = wire::controlFrame(100, 30);
    const QByteArray reading = wire::controlFrame(100, 10);
    QString kinds;
    int pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 6 || !bytes.mid(pos).startsWith("\xA5\x5A"))
            return kinds + '!';
        const int length = bytes[pos + 4] == 0x05   ? wire::requestFrame.size()
                           : bytes[pos + 4] == 0x11 ? wire::liftPairLength / 2
                           : bytes[pos + 4] == 0x07 ? wire::controlFrameLength
                                                    : -1;
        if (length < 0)
            return kinds + '!';
        const QByteArray frame = bytes.mid(pos, length);
        if (length == wire::controlFrameLength)
            kinds += frame == tick ? 'T' : frame == reading ? 'R' : '?';
        pos += length;
    }
    return kinds;
}

} // namespace

void TestSequenceStageSwitch::threshold_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<bool>("ends");

    QTest::newRow("40 °C stage, 39 keeps heating") << rowOfStage(40) << 39 << false;
    QTest::newRow("40 °C stage, 40 ends it") << rowOfStage(40) << 40 << true;
    QTest::newRow("40 °C stage, 41 ends it") << rowOfStage(40) << 41 << true;
    QTest::newRow("40 °C stage, 255 ends it") << rowOfStage(40) << 255 << true;
    QTest::newRow("70 °C stage, 69 keeps heating") << rowOfStage(70) << 69 << false;
    QTest::newRow("70 °C stage, 70 ends it") << rowOfStage(70) << 70 << true;
    QTest::newRow("70 °C stage, 40 does nothing") << rowOfStage(70) << 40 << false;
    QTest::newRow("70 °C stage, 55 does nothing") << rowOfStage(70) << 55 << false;
    QTest::newRow("before any start request, 70 does nothing") << noStartRequest << 70 << false;
    QTest::newRow("a row past the stage table, 70 does nothing") << panelStageCount << 70 << false;
}

void TestSequenceStageSwitch::threshold()
{
    QFETCH(int, stage);
    QFETCH(int, sensor);
    QFETCH(bool, ends);

    LogCapture log;
    FixtureRig rig;
    rig.worker.start();
    rig.worker.openCPLDSerial(rig.cpld.path());
    QVERIFY(rig.openBmc());

    if (stage != noStartRequest)
        rig.worker.onStartTest(stage);
    rig.cpld.write(wire::temperatureFrame(sensor));
    QElapsedTimer clock;
    clock.start();
    const QList<qint64> polls = pollTimes(rig, clock, 1800);

    // The frame was handed on in every row; what it did is up to the stage.
    QCOMPARE(log.count(QString("sensor温度:%1").arg(sensor)), 1);
    const int ticks = log.countStartingWith(tickPrefix);
    if (ends) {
        QVERIFY2(!polls.isEmpty(), "no poll after the phase ended");
        QCOMPARE(ticks, 0);
    } else if (stage == noStartRequest) {
        QVERIFY2(polls.isEmpty(), "polled without a start request");
        QCOMPARE(ticks, 0);
    } else {
        // Pre-heat goes on, with the polls that read the channels while it heats.
        QVERIFY2(ticks >= 1, "pre-heat stopped");
        QVERIFY2(!polls.isEmpty(), "pre-heat without polls");
    }
}

void TestSequenceStageSwitch::pollFollowsTheStartRequest()
{
    FixtureRig rig;
    rig.worker.start();
    rig.worker.openCPLDSerial(rig.cpld.path());
    QVERIFY(rig.openBmc());

    rig.worker.onStartTest(rowOfStage(40));
    QElapsedTimer clock;
    clock.start();
    rig.cpld.write(wire::temperatureFrame(40));
    const QList<qint64> polls = pollTimes(rig, clock, 2500);

    QVERIFY2(polls.size() >= 3, qPrintable(QString("%1 polls").arg(polls.size())));
    QVERIFY2(polls[0] >= firstPollEarliest && polls[0] <= firstPollLatest,
             qPrintable(QString("first poll after %1 ms").arg(polls[0])));
    for (int i = 1; i < polls.size(); ++i) {
        const qint64 period = polls[i] - polls[i - 1];
        QVERIFY2(period >= 300 && period <= 900,
                 qPrintable(QString("poll %1 after %2 ms").arg(i).arg(period)));
    }
}

void TestSequenceStageSwitch::frequentQualifyingFramesKeepThePollGoing()
{
    LogCapture log;
    FixtureRig rig;
    rig.worker.start();
    rig.worker.openCPLDSerial(rig.cpld.path());
    QVERIFY(rig.openBmc());

    rig.worker.onStartTest(rowOfStage(70));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> polls;
    int frames = 0;
    // A board that reports every 100 ms, above the threshold all along.
    while (clock.elapsed() < 2600) {
        rig.cpld.write(wire::temperatureFrame(71));
        ++frames;
        polls += pollTimes(rig, clock, 100);
    }

    QTRY_COMPARE(log.count("sensor温度:71"), frames);
    QVERIFY2(!polls.isEmpty(), "the poll never started");
    QVERIFY2(polls[0] >= firstPollEarliest && polls[0] <= firstPollLatest,
             qPrintable(QString("first poll after %1 ms").arg(polls[0])));
    // 500, 1000, 1500, 2000, 2500 ms when on time; a poll held off by every frame never comes.
    QVERIFY2(polls.size() >= 4, qPrintable(QString("%1 polls").arg(polls.size())));
    // Every answer was a reading: the frames began regulation once and left its input alone.
    QTRY_COMPARE(log.countStartingWith("temps "), polls.size());
}

void TestSequenceStageSwitch::startRequestDuringRegulation()
{
    LogCapture log;
    FixtureRig rig;
    QVERIFY(rig.beginRegulation(rowOfStage(40)));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> polls{0};
    const auto ticks = [&log] {
        return log.countStartingWith(tickPrefix);
    };

    // A new test at 70 °C: it ends the regulation of the old one, whose law no reading runs
    // any more; the ticks come back, the readings go on.
    rig.worker.onStartTest(rowOfStage(70));
    QVERIFY(rig.answer(wire::allChannels(60)));
    QVERIFY2(answerPollsUntil(
                 rig, clock, polls, [&] { return ticks() == 2; }, 3000),
             "pre-heat did not resume");
    // 50 °C would have ended the 40 °C stage, not this one.
    rig.cpld.write(wire::temperatureFrame(50));
    QTRY_COMPARE(log.count("sensor温度:50"), 1);
    QVERIFY2(answerPollsUntil(
                 rig, clock, polls, [&] { return ticks() == 3; }, 2000),
             "pre-heat stopped below the new stage's threshold");

    rig.cpld.write(wire::temperatureFrame(70));
    QTRY_COMPARE(log.count("sensor温度:70"), 1);
    const QString before = controlFrameKinds(rig.cpld.readFor(20));
    const qint64 switched = clock.elapsed();
    QVERIFY(answerPollsUntil(
        rig, clock, polls, [&] { return clock.elapsed() > switched + 2200; }, 3000));
    const QString after = controlFrameKinds(rig.cpld.readFor(50));

    QCOMPARE(ticks(), 3);
    // Until the new stage's switch only the ticks; afterwards readings only.
    QCOMPARE(before, QString("TTT"));
    QVERIFY2(QRegularExpression("^R{3,}$").match(after).hasMatch(), qPrintable(after));
    for (int i = 1; i < polls.size(); ++i) {
        const qint64 period = polls[i] - polls[i - 1];
        QVERIFY2(period >= 300 && period <= 900,
                 qPrintable(QString("poll %1 after %2 ms").arg(i).arg(period)));
    }
}

void TestSequenceStageSwitch::startRequestWhileSwitchPending()
{
    LogCapture log;
    FixtureRig rig;
    rig.worker.start();
    rig.worker.openCPLDSerial(rig.cpld.path());
    QVERIFY(rig.openBmc());
    const auto ticks = [&log] {
        return log.countStartingWith(tickPrefix);
    };

    rig.worker.onStartTest(rowOfStage(40));
    QElapsedTimer clock;
    clock.start();
    rig.cpld.write(wire::temperatureFrame(40));
    QVERIFY(QTest::qWaitFor([&] { return log.count("sensor温度:40") == 1; }));
    // A new test at 70 °C before the 200 ms to the start of regulation are over.
    rig.worker.onStartTest(rowOfStage(70));
    QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));

    QList<qint64> polls;
    QVERIFY2(answerPollsUntil(
                 rig, clock, polls, [&] { return ticks() == 2; }, 4000),
             "pre-heat did not resume");
    const QString kinds = controlFrameKinds(rig.cpld.readFor(50));

    // The new test ended the switch the frame had begun: no regulation, the polls of pre-heat
    // every period from the first start request on.
    QVERIFY2(polls[0] >= firstPollEarliest && polls[0] <= firstPollLatest,
             qPrintable(QString("first poll after %1 ms").arg(polls[0])));
    for (int i = 1; i < polls.size(); ++i) {
        const qint64 period = polls[i] - polls[i - 1];
        QVERIFY2(period >= 300 && period <= 900,
                 qPrintable(QString("poll %1 after %2 ms").arg(i).arg(period)));
    }
    // No reading ran a law; only the new test's ticks heat.
    QCOMPARE(kinds, QString("TT"));
    QCOMPARE(log.countStartingWith("duty = "), 0);
    QVERIFY(log.countStartingWith("temps ") >= 2);
}

QTEST_GUILESS_MAIN(TestSequenceStageSwitch)
#include "tst_sequence_stageswitch.moc"
