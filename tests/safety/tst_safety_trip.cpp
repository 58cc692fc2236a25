/*
 * Drives a worker into regulation or pre-heat, gives it one faulty temperature over the BMC or the
 * board link and reads what it then writes to the board. The reaction is checked on the board's
 * frames, the captured log and the signalFault signal with the text faultLine makes of it. Order
 * matters: bytes sent before the fault are read off first, so that the next frame on the link is
 * the answer to it. A second test runs healthy pre-heat readings as the counterpart.
 */
#include "faulttext.h"
#include "fixturerig.h"
#include "logcapture.h"
#include "logtexts.h"
#include "motorinifile.h"
#include "wirebytes.h"

#include <QSignalSpy>
#include <QTest>

// A tripped check on real links: the board gets heaters 0 / fans 100 at once and no lift
// frame, later good readings and frames do not heat again, the log names the check, the
// channel and its value, the banner says what to check, and the next start request heats
// again.
class SafetyTripTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tripHoldsTheHeatersOff_data();
    void tripHoldsTheHeatersOff();
    void healthyReadingsInPreheatDoNotTrip();
};

namespace {

const ConnectButtons buttons{"BMC", "CPLD"};

// 24 channels: the first six alternate between control and control + 1 (70, 71, 70, 71, 70, 71 by
// default), the others stay at 60.
QVector<int> regulatingReading(int control = 70)
{
    QVector<int> degrees(24, 60);
    for (int i = 0; i < 6; ++i)
        degrees[i] = control + i % 2;
    return degrees;
}

// Works on its own copy of the reading; channel must be 0 to 23, as the vector does not grow.
QVector<int> with(QVector<int> degrees, int channel, int value)
{
    degrees[channel] = value;
    return degrees;
}

// Which link brings the faulty value. The table stores it as int, so the enum needs no meta-type.
enum class Fault { Reading, BoardFrame };

// The last fault of a kind the worker sent.
FixtureFault lastOf(const QSignalSpy &spy, FixtureFault::Kind kind)
{
    // Comes back default-constructed if no fault of the kind was sent.
    FixtureFault last;
    for (const auto &args : spy) {
        const auto fault = args.at(0).value<FixtureFault>();
        if (fault.kind == kind)
            last = fault;
    }
    return last;
}

} // namespace

void SafetyTripTest::initTestCase()
{
    // QSignalSpy can't store the signal's argument unless its type is registered.
    qRegisterMetaType<FixtureFault>();
}

void SafetyTripTest::tripHoldsTheHeatersOff_data()
{
    // A row uses reading or sensor, depending on fault; the unused one is empty or 0. Both text
    // columns are matched as prefixes, so a row can stop where the text depends on timing.
    QTest::addColumn<bool>("inRegulation");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QVector<int>>("reading");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("bannerLine");

    QTest::newRow("control channel at 0 in regulation")
        << true << int(Fault::Reading) << with(regulatingReading(), 0, 0) << 0
        << "safety trip: implausible reading: CPU0_CHA 0 °C under the minimum 10 °C: heaters "
           "off until the next start"
        << "CPU0_CHA reads 0 °C: check its sensor; heaters off until the next start";
    // Exactly 95 trips. The channel also leaps 35 °C from its 60, more than the 20 °C jump of the
    // next row, yet the maximum is to be reported, not the jump.
    QTest::newRow("a channel at the maximum in regulation")
        << true << int(Fault::Reading) << with(regulatingReading(), 19, 95) << 0
        << "safety trip: over-temperature: CPU1_CHH 95 °C at or above the maximum 95 °C: "
           "heaters off until the next start"
        << "CPU1_CHH reads 95 °C, at or above 95 °C: check its heater and the fans; heaters off "
           "until the next start";
    // Channel 2 was at 70 in the healthy reading before. The banner goes on after "in", so the
    // expected text ends there.
    QTest::newRow("a channel jumps in regulation")
        << true << int(Fault::Reading) << with(regulatingReading(), 2, 90) << 0
        << "safety trip: implausible reading: CPU0_CHC 90 °C after 70 °C"
        << "CPU0_CHC jumped from 70 to 90 °C in";
    QTest::newRow("the board's sensor at the maximum in regulation")
        << true << int(Fault::BoardFrame) << QVector<int>() << 96
        << "safety trip: over-temperature: board sensor 96 °C at or above the maximum 95 °C: "
           "heaters off until the next start"
        << "board sensor reads 96 °C, at or above 95 °C: check its heater and the fans; heaters "
           "off until the next start";
    QTest::newRow("a pre-heat reading over the maximum")
        << false << int(Fault::Reading) << with(regulatingReading(40), 7, 120) << 0
        << "safety trip: over-temperature: CPU0_CHH 120 °C at or above the maximum 95 °C: "
           "heaters off until the next start"
        << "CPU0_CHH reads 120 °C, at or above 95 °C: check its heater and the fans; heaters off "
           "until the next start";
    QTest::newRow("the board's sensor at the maximum in pre-heat")
        << false << int(Fault::BoardFrame) << QVector<int>() << 95
        << "safety trip: over-temperature: board sensor 95 °C at or above the maximum 95 °C: "
           "heaters off until the next start"
        << "board sensor reads 95 °C, at or above 95 °C: check its heater and the fans; heaters "
           "off until the next start";
}

void SafetyTripTest::tripHoldsTheHeatersOff()
{
    QFETCH(bool, inRegulation);
    QFETCH(int, fault);
    QFETCH(QVector<int>, reading);
    QFETCH(int, sensor);
    QFETCH(QString, logLine);
    QFETCH(QString, bannerLine);

    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(0));
    LogCapture log;
    FixtureRig rig;
    QSignalSpy faults(&rig.worker, &SerialWorker::signalFault);
    const int stage = 1;
    if (inRegulation) {
        QVERIFY(rig.beginRegulation(stage));
        // This healthy reading is what the jump row is measured against, and it gives the one duty
        // line counted further down.
        QVERIFY(rig.answer(regulatingReading()));
        // Lift down, then the law's frame.
        QCOMPARE(rig.cpld.readExactly(wire::liftPairLength + wire::controlFrameLength).size(),
                 wire::liftPairLength + wire::controlFrameLength);
    } else {
        rig.worker.start();
        rig.worker.openCPLDSerial(rig.cpld.path());
        QVERIFY(rig.openBmc());
        rig.worker.onStartTest(stage);
        // The first pre-heat poll comes before the first tick.
        QVERIFY(awaitPoll(rig.bmc, 2000));
        // Drops what the worker has already sent, so the next read begins with the frame sent on
        // the trip.
        rig.cpld.drain();
    }

    if (fault == int(Fault::Reading)) {
        QVERIFY(rig.answer(reading));
    } else {
        rig.cpld.write(wire::temperatureFrame(sensor));
    }

    // At once: the safe frame, and nothing before it (no lift frame, no tick of pre-heat).
    QCOMPARE(rig.cpld.readExactly(wire::controlFrameLength, 2000).toHex(),
             wire::controlFrame(0, 100).toHex());
    QTRY_COMPARE(log.countStartingWith(logtext::safetyTrip), 1);
    QVERIFY2(log.startingWith(logtext::safetyTrip).first().startsWith(logLine),
             qPrintable(log.startingWith(logtext::safetyTrip).first()));
    const FixtureFault tripped = lastOf(faults, FixtureFault::SafetyTripped);
    QVERIFY(tripped.raised);
    QVERIFY(tripped.heatersOnWhy.isEmpty());
    QVERIFY2(faultLine(tripped, buttons).startsWith(bannerLine),
             qPrintable(faultLine(tripped, buttons)));

    // Good readings and a switching frame later: nothing but the safe frame, repeated.
    for (int i = 0; i < 6; ++i) {
        // A poll that does not come in time is no failure here: the turn then sends the board
        // frame alone.
        if (awaitPoll(rig.bmc, 1500))
            QVERIFY(rig.answer(regulatingReading(60)));
        rig.cpld.write(wire::temperatureFrame(70));
    }
    const QByteArray after = rig.cpld.readFor(4500);
    QVERIFY(!after.isEmpty());
    QCOMPARE(after.size() % wire::controlFrameLength, 0);
    for (int at = 0; at < after.size(); at += wire::controlFrameLength)
        QCOMPARE(after.mid(at, wire::controlFrameLength).toHex(),
                 wire::controlFrame(0, 100).toHex());
    QCOMPARE(log.countStartingWith(logtext::safetyTrip), 1);
    // The one line comes from the healthy reading before the fault: the good readings after it
    // must not run the law again, nor start it in pre-heat.
    QCOMPARE(log.countStartingWith(logtext::duty), inRegulation ? 1 : 0);

    // The next start request releases the latch: the banner line goes, pre-heat heats.
    rig.worker.onStartTest(stage);
    // Clearing is a signal of the same kind with raised false, so the last one counts.
    QTRY_VERIFY(!lastOf(faults, FixtureFault::SafetyTripped).raised);
    // The request frame, one step down if regulation lifted the lift, full power.
    QByteArray tick = rig.cpld.readUntil(wire::controlFrame(100, 30), 2500);
    // Safe frames from before the request may lead the bytes; cutting at the last request frame
    // leaves the new tick. Without a request frame the comparison fails.
    tick = tick.mid(tick.lastIndexOf(wire::requestFrame));
    QVERIFY2(tick == wire::requestFrame + wire::controlFrame(100, 30) ||
                 tick == wire::requestFrame + wire::liftDownPair + wire::controlFrame(100, 30),
             tick.toHex());
}

void SafetyTripTest::healthyReadingsInPreheatDoNotTrip()
{
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(0));
    LogCapture log;
    FixtureRig rig;
    rig.worker.start();
    rig.worker.openCPLDSerial(rig.cpld.path());
    QVERIFY(rig.openBmc());
    rig.worker.onStartTest(1);
    // Pre-heat readings: logged and checked, but no law runs and the ticks stay as they are.
    for (int i = 0; i < 4; ++i) {
        QVERIFY(awaitPoll(rig.bmc, 2000));
        // The control channels rise from 30 by 1 °C per reading and the rest stay at 60, all
        // between the limits of 10 and 95 °C and without a jump.
        QVERIFY(rig.answer(regulatingReading(30 + i)));
        rig.cpld.write(wire::temperatureFrame(30 + i));
    }
    QTRY_COMPARE(log.countStartingWith(logtext::temps), 4);
    QCOMPARE(log.countStartingWith(logtext::duty), 0);
    QCOMPARE(log.countStartingWith(logtext::safetyTrip), 0);
    // The first read of the board link in this test, so it takes in the ticks since the start
    // request.
    const QByteArray frames = rig.cpld.readFor(1200);
    QVERIFY(frames.contains(wire::requestFrame + wire::controlFrame(100, 30)));
    QVERIFY(!frames.contains(wire::controlFrame(0, 100)));
}

QTEST_MAIN(SafetyTripTest)
#include "tst_safety_trip.moc"
