// What the worker tells the window's status line, over real pseudo-terminals: the device each
// link opened, the start request with its stage, the board's sensor temperature, the start of
// regulation, and the heaters held off while no reading comes, with the reading that ends it.

#include "fixturerig.h"
#include "fixturestatus.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "wirebytes.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

FixtureStatus lastOf(const QSignalSpy &spy)
{
    return spy.last().first().value<FixtureStatus>();
}

} // namespace

class SequenceStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void linksStageAndPhase();
    void heatersOffWithoutReadings();
};

void SequenceStatus::initTestCase()
{
    qRegisterMetaType<FixtureStatus>();
}

void SequenceStatus::linksStageAndPhase()
{
    const MotorIniFile positionFile;
    LogCapture log;
    FixtureRig rig;
    QSignalSpy status(&rig.worker, &SerialWorker::signalStatus);
    rig.worker.start();

    rig.worker.openCPLDSerial(rig.cpld.path());
    QCOMPARE(lastOf(status).cpldDevice, rig.cpld.path());
    QVERIFY(lastOf(status).bmcDevice.isEmpty());
    QCOMPARE(lastOf(status).phase, FixtureStatus::Idle);
    QVERIFY(rig.openBmc());
    QCOMPARE(lastOf(status).bmcDevice, rig.bmc.path());

    rig.worker.onStartTest(1);
    FixtureStatus now = lastOf(status);
    QCOMPARE(now.phase, FixtureStatus::Preheat);
    QCOMPARE(now.stageRow, 1);
    QCOMPARE(now.starts, 1);
    QCOMPARE(now.sensorTemperature, -1);

    // Each new temperature is told once; the same again is no news.
    rig.cpld.write(wire::temperatureFrame(52));
    QTRY_COMPARE(lastOf(status).sensorTemperature, 52);
    const int told = status.count();
    rig.cpld.write(wire::temperatureFrame(52));
    QTRY_COMPARE(log.count("sensor温度:52"), 2);
    QCOMPARE(status.count(), told);

    rig.cpld.write(wire::temperatureFrame(70));
    QVERIFY(awaitPoll(rig.bmc));
    now = lastOf(status);
    QCOMPARE(now.phase, FixtureStatus::Regulation);
    QCOMPARE(now.sensorTemperature, 70);
    QVERIFY(now.heatersOff.isEmpty());

    // A second start request is a new test in pre-heat.
    rig.worker.onStartTest(0);
    now = lastOf(status);
    QCOMPARE(now.phase, FixtureStatus::Preheat);
    QCOMPARE(now.stageRow, 0);
    QCOMPARE(now.starts, 2);

    // A link that hung up has no device any more.
    rig.cpld.hangUp();
    QTRY_VERIFY(lastOf(status).cpldDevice.isEmpty());
    QCOMPARE(lastOf(status).bmcDevice, rig.bmc.path());
}

void SequenceStatus::heatersOffWithoutReadings()
{
    const MotorIniFile positionFile;
    LogCapture log;
    FixtureRig rig;
    QSignalSpy status(&rig.worker, &SerialWorker::signalStatus);
    QVERIFY(rig.beginRegulation(1));
    QVERIFY(rig.answer(wire::allChannels(69)));
    QTRY_COMPARE(log.countStartingWith("duty = "), 1);
    QVERIFY(lastOf(status).heatersOff.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(lastOf(status).heatersOff, QString("no BMC reading"), 13000);
    QCOMPARE(lastOf(status).phase, FixtureStatus::Regulation);

    QVERIFY(awaitPoll(rig.bmc));
    QVERIFY(rig.answer(wire::allChannels(69)));
    QTRY_VERIFY(lastOf(status).heatersOff.isEmpty());
}

QTEST_GUILESS_MAIN(SequenceStatus)
#include "tst_sequence_status.moc"
