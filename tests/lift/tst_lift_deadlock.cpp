#include "fixturerig.h"
#include "lockholder.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "positionlines.h"
#include "stages.h"
#include "wirebytes.h"

#include <QFile>
#include <QTest>

// A lock left behind by a panel that died during its save holds nothing up: the next save
// removes it and writes the position.
class TestLiftDeadLock : public QObject
{
    Q_OBJECT

private slots:
    void init() { MotorIniFile::remove(); }
    void cleanup() { MotorIniFile::remove(); }
    void deadPanelsLockIsRemoved();
};

void TestLiftDeadLock::deadPanelsLockIsRemoved()
{
    QVERIFY(MotorIniFile::writeText(MotorIniFile::textOf(5)));
    const QString lockPath = MotorIniFile::path() + ".lock";
    {
        LockHolder crashed(lockPath);
        QVERIFY2(crashed.start(), qPrintable(crashed.describe()));
        QVERIFY(crashed.kill());
    }
    QVERIFY(QFile::exists(lockPath));

    LogCapture log;
    FixtureRig rig;
    QVERIFY(rig.beginRegulation(rowOfStage(70)));
    QVERIFY(rig.answer(wire::allChannels(73)));
    QCOMPARE(rig.cpld.readExactly(wire::liftPairLength + wire::controlFrameLength)
                 .left(wire::liftPairLength)
                 .toHex(),
             wire::liftUpPair.toHex());
    QTRY_COMPARE(log.countStartingWith("duty = "), 1);

    // Saved within the step, and the dead lock is gone.
    QCOMPARE(MotorIniFile::readText(), MotorIniFile::textOf(6));
    QVERIFY(!QFile::exists(lockPath));
    QCOMPARE(positionLines(log), (QStringList{"5", "6"}));
    QCOMPARE(log.countStartingWith("motor.ini"), 0);
}

QTEST_GUILESS_MAIN(TestLiftDeadLock)
#include "tst_lift_deadlock.moc"
