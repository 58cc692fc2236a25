/*
 * Feeds temperature readings as console text to a SerialWorker that is regulating, then checks the
 * bytes written to the board, the stored lift position and the logged duties. The table test
 * starts a new rig for each row and sends one reading, so no row inherits heater history from
 * another. The other two tests check what carries over: a reading without values must leave the
 * heater law untouched, and pre-heat duties must not survive into the 40 °C stage. In each test
 * the lift position is set before the worker starts, because the expected position is counted from
 * it.
 */
#include "fixturerig.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

namespace {

// Stands for a channel without a value; consoleText turns it into 0xFF.
const double missing = qQNaN();

// Channels 0 to 5 as given; the other 18 far from them, so that any of those entering the
// average would change the duties.
QVector<double> reading(const QVector<double> &controlChannels, double others = 20)
{
    // Pass six values: resize fills up with zeros and the loop starts at index 6, so a shorter
    // list would leave channels reading 0.
    QVector<double> values = controlChannels;
    values.resize(24);
    for (int i = 6; i < 24; ++i)
        values[i] = others;
    return values;
}

QVector<double> six(double t)
{
    // Parentheses matter here: braces would make a two-element list of 6 and t.
    return QVector<double>(6, t);
}

// The console text of a reading: whole degrees, 0xFF for a channel without one.
QByteArray consoleText(const QVector<double> &values)
{
    QVector<int> degrees;
    // NaN is tested first because converting it to int is undefined. Fractions are cut off, so
    // averages such as 73.5 have to come from mixed whole degrees.
    for (const double v : values)
        degrees << (std::isnan(v) ? 0xFF : int(v));
    return wire::consoleReply(degrees);
}

// The lift starts here, so it may step either way.
constexpr int middlePosition = 5;

} // namespace

class ControlStepTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readingGoesOutOnBoardLink_data();
    void readingGoesOutOnBoardLink();
    void sixNaNLeaveTheHeaterLawAsItWas();
    void fortyStageClearsThePreheatDuties();
};

void ControlStepTest::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant, which needs the vector type registered.
    qRegisterMetaType<QVector<double>>();
    // The expected frames are sealed with the test's own CRC, so it must be the right one.
    QCOMPARE(wire::crc16("123456789"), uint16_t(0x29B1));
    // The CRC goes out low byte first: 0x2855 ends the frame as 55 28.
    QCOMPARE(wire::controlFrame(0, 0).right(2).toHex(), QByteArray("5528"));
    QCOMPARE(wire::controlFrame(100, 30).right(2).toHex(), QByteArray("242b"));
}

void ControlStepTest::readingGoesOutOnBoardLink_data()
{
    QTest::addColumn<int>("stage"); // its temperature
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QString>("lift");
    // Heater and fan are the whole numbers in the frame, while dutyLine holds the values before
    // the fraction is dropped.
    QTest::addColumn<int>("heater");
    QTest::addColumn<int>("fan");
    QTest::addColumn<QString>("dutyLine");

    QTest::newRow("70: 61 full power") << 70 << reading({60, 62, 61, 63, 59, 61}) << "down" << 100
                                       << 10 << "duty = 100 fanDuty = 10";
    // Five channels count: 333 / 5 = 66.6. The duty 58.6667 is sent as 58, so it is cut, not
    // rounded.
    QTest::newRow("70: 66.6 on the ramp, NaN skipped")
        << 70 << reading({66, 67, missing, 67, 66, 67}) << "down" << 58 << 10
        << "duty = 58.6667 fanDuty = 10";
    QTest::newRow("70: 73.5 heaters off")
        << 70 << reading({73, 74, 73, 74, 73, 74}) << "up" << 0 << 80 << "duty = 0 fanDuty = 80";
    // The boundary differs by stage: an average equal to the target steps down here but up in the
    // 40 °C stage.
    QTest::newRow("70: exactly 70 steps down")
        << 70 << reading({69, 71, 69, 71, 70, 70}) << "down" << 0 << 35 << "duty = 0 fanDuty = 35";
    QTest::newRow("70: fan 93.33 goes out as 93") << 70 << reading({74, 75, 74, 75, 74, 75}) << "up"
                                                  << 0 << 93 << "duty = 0 fanDuty = 93.3333";
    QTest::newRow("70: heater 8.01 goes out as 8")
        << 70 << reading(six(69)) << "down" << 8 << 22 << "duty = 8.01 fanDuty = 22.5";
    QTest::newRow("70: NaN past channel 5 changes nothing")
        << 70 << reading({60, 62, 61, 63, 59, 61}, missing) << "down" << 100 << 10
        << "duty = 100 fanDuty = 10";
    // The two zeros are fillers; with lift "none" no control frame is expected.
    QTest::newRow("70: six NaN sends nothing")
        << 70 << reading(six(missing)) << "none" << 0 << 0 << QString();

    QTest::newRow("40: six 35") << 40 << reading(six(35)) << "down" << 0 << 20
                                << "duty = 0 fanDuty = 20";
    QTest::newRow("40: six 40") << 40 << reading(six(40)) << "up" << 0 << 40
                                << "duty = 0 fanDuty = 40";
    QTest::newRow("40: exactly 40 from mixed readings")
        << 40 << reading({38, 42, 39, 41, 40, 40}) << "up" << 0 << 40 << "duty = 0 fanDuty = 40";
    // 85 / 2 = 42.5; dividing by six would give about 14.2 and a different fan duty.
    QTest::newRow("40: 42.5 from two channels")
        << 40 << reading({42, 43, missing, missing, missing, missing}) << "up" << 0 << 75
        << "duty = 0 fanDuty = 75";
    QTest::newRow("40: 30.5 fan below 10")
        << 40 << reading({30, 31, 30, 31, 30, 31}) << "down" << 0 << 2 << "duty = 0 fanDuty = 2";
    QTest::newRow("40: hot, heaters still off")
        << 40 << reading(six(60)) << "up" << 0 << 100 << "duty = 0 fanDuty = 100";
    QTest::newRow("40: six NaN sends nothing")
        << 40 << reading(six(missing)) << "none" << 0 << 0 << QString();
}

void ControlStepTest::readingGoesOutOnBoardLink()
{
    QFETCH(int, stage);
    QFETCH(QVector<double>, values);
    QFETCH(QString, lift);
    QFETCH(int, heater);
    QFETCH(int, fan);
    QFETCH(QString, dutyLine);

    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(middlePosition));
    LogCapture log;
    FixtureRig fx;
    QVERIFY(fx.beginRegulation(rowOfStage(stage)));
    // Spy and cleared log come after the start of regulation, so only this row's reading is
    // counted.
    QSignalSpy spy(&fx.worker, &SerialWorker::signalNewTemps);
    log.clear();

    QVERIFY(fx.console.write(consoleText(values)));
    QCOMPARE(spy.count(), 1);

    QByteArray expected;
    int position = middlePosition;
    if (lift == "up") {
        expected = wire::liftUpPair;
        ++position;
    } else if (lift == "down") {
        expected = wire::liftDownPair;
        --position;
    }
    if (lift != "none")
        expected += wire::controlFrame(heater, fan);
    // Reading for a fixed time, not a fixed length, also catches surplus bytes and proves silence
    // in the "none" rows.
    QCOMPARE(fx.cpld.readFor(150).toHex(), expected.toHex());
    QCOMPARE(positionFile.position(), position);
    QCOMPARE(log.startingWith("duty = "),
             dutyLine.isEmpty() ? QStringList() : QStringList{dutyLine});
}

void ControlStepTest::sixNaNLeaveTheHeaterLawAsItWas()
{
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(middlePosition));
    LogCapture log;
    FixtureRig fx;
    QVERIFY(fx.beginRegulation(rowOfStage(70)));
    log.clear();

    QVERIFY(fx.console.write(consoleText(reading(six(missing)))));
    QVERIFY(awaitPoll(fx.bmc));
    // In the PID band the duty depends on the record: it must still be a fresh one's.
    QVERIFY(fx.console.write(consoleText(reading(six(69)))));
    // A fresh record gives 4 + 0.01 + 2·(1 − 0)/0.5 = 8.01, sent as 8. Had an earlier 69 been
    // recorded, the duty would be 4.02.
    QCOMPARE(fx.cpld.readFor(150).toHex(),
             (wire::liftDownPair + wire::controlFrame(8, 22)).toHex());
    QCOMPARE(log.startingWith("duty = "), QStringList{"duty = 8.01 fanDuty = 22.5"});
}

void ControlStepTest::fortyStageClearsThePreheatDuties()
{
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(middlePosition));
    FixtureRig fx;
    // The start is spelled out here because the pre-heat tick must be read before the temperature
    // frame is sent.
    fx.worker.start();
    fx.worker.openCPLDSerial(fx.cpld.path());
    fx.worker.openBMCSerial(fx.bmc.path());
    fx.worker.onStartTest(rowOfStage(40));

    // One pre-heat tick leaves every heater at 100 in the frame before regulation begins.
    const QByteArray tick = wire::requestFrame + wire::liftDownPair + wire::controlFrame(100, 30);
    QCOMPARE(fx.cpld.readExactly(tick.size(), 2500).toHex(), tick.toHex());
    fx.cpld.write(wire::temperatureFrame(40));
    QVERIFY(awaitRegulationPoll(fx.bmc));

    QVERIFY(fx.console.write(consoleText(reading(six(35)))));
    QCOMPARE(fx.cpld.readFor(150).toHex(),
             (wire::liftDownPair + wire::controlFrame(0, 20)).toHex());
    // Two steps down, one from the tick and one from the reading: 5 to 3.
    QCOMPARE(positionFile.position(), middlePosition - 2);
}

QTEST_GUILESS_MAIN(ControlStepTest)
#include "tst_control_step.moc"
