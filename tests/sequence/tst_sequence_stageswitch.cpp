#include "fixturerig.h"
#include "logcapture.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QTest>

// The board's sensor temperature ends the pre-heat phase at the stage's threshold; the BMC
// poll of the regulation phase follows.
class TestSequenceStageSwitch : public QObject
{
    Q_OBJECT

private slots:
    void threshold_data();
    void threshold();
    void pollFollowsTheEndingFrame();
    void frequentQualifyingFramesKeepThePollGoing();
};

namespace {

const QString tickPrefix = "a = ";
constexpr int noStartRequest = -1;
// The first poll is due 700 ms after the ending frame: 200 ms to the start of regulation,
// then one poll period. Late enough for a loaded machine, early enough to catch a delay
// that has grown.
constexpr qint64 firstPollLatest = 1000;

// Reads the console's far end for `ms` milliseconds and notes when each poll line arrived,
// in ms from `clock`'s start.
QList<qint64> pollTimes(PtyEnd &console, const QElapsedTimer &clock, int ms)
{
    QList<qint64> times;
    QByteArray pending;
    const qint64 end = clock.elapsed() + ms;
    while (clock.elapsed() < end) {
        pending += console.readFor(5);
        int at;
        while ((at = pending.indexOf(wire::pollLine)) >= 0) {
            times << clock.elapsed();
            pending.remove(0, at + wire::pollLine.size());
        }
    }
    return times;
}

} // namespace

void TestSequenceStageSwitch::threshold_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<bool>("ends");

    QTest::newRow("40 °C stage, 39 keeps heating") << 0 << 39 << false;
    QTest::newRow("40 °C stage, 40 ends it") << 0 << 40 << true;
    QTest::newRow("70 °C stage, 69 keeps heating") << 1 << 69 << false;
    QTest::newRow("70 °C stage, 70 ends it") << 1 << 70 << true;
    QTest::newRow("70 °C stage, 40 does nothing") << 1 << 40 << false;
    QTest::newRow("70 °C stage, 55 does nothing") << 1 << 55 << false;
    QTest::newRow("before any start request, 70 does nothing") << noStartRequest << 70 << false;
    QTest::newRow("no such stage, 70 does nothing") << 2 << 70 << false;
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
    const QList<qint64> polls = pollTimes(rig.bmc, clock, 1800);

    // The frame was handed on in every row; what it did is up to the stage.
    QCOMPARE(log.count(QString("sensor温度:%1").arg(sensor)), 1);
    const int ticks = log.countStartingWith(tickPrefix);
    if (ends) {
        QVERIFY2(!polls.isEmpty(), "no poll after the phase ended");
        QCOMPARE(ticks, 0);
    } else {
        QVERIFY2(polls.isEmpty(), "polled without an ending frame");
        if (stage == noStartRequest)
            QCOMPARE(ticks, 0);
        else
            QVERIFY2(ticks >= 1, "pre-heat stopped");
    }
}

void TestSequenceStageSwitch::pollFollowsTheEndingFrame()
{
    FixtureRig rig;
    rig.worker.start();
    rig.worker.openCPLDSerial(rig.cpld.path());
    QVERIFY(rig.openBmc());

    rig.worker.onStartTest(0);
    QElapsedTimer clock;
    clock.start();
    rig.cpld.write(wire::temperatureFrame(40));
    const QList<qint64> polls = pollTimes(rig.bmc, clock, 2500);

    QVERIFY2(polls.size() >= 3, qPrintable(QString("%1 polls").arg(polls.size())));
    QVERIFY2(polls[0] >= 600 && polls[0] <= firstPollLatest,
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

    rig.worker.onStartTest(1);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> polls;
    int frames = 0;
    // A board that reports every 100 ms, above the threshold all along.
    while (clock.elapsed() < 2600) {
        rig.cpld.write(wire::temperatureFrame(71));
        ++frames;
        polls += pollTimes(rig.bmc, clock, 100);
    }

    QTRY_COMPARE(log.count("sensor温度:71"), frames);
    QVERIFY2(!polls.isEmpty(), "the poll never started");
    QVERIFY2(polls[0] >= 600 && polls[0] <= firstPollLatest,
             qPrintable(QString("first poll after %1 ms").arg(polls[0])));
    // 700, 1200, 1700, 2200 ms when on time; a poll held off by every frame never comes.
    QVERIFY2(polls.size() >= 3, qPrintable(QString("%1 polls").arg(polls.size())));
}

QTEST_GUILESS_MAIN(TestSequenceStageSwitch)
#include "tst_sequence_stageswitch.moc"
