/*
 * Stores position 5, has a LockHolder take the file's lock, drives a FixtureRig through one step
 * up and times the rig's destruction. The order matters: the lock must be held before the step,
 * and the log must show the save held up before the close begins.
 */
#include "fixturerig.h"
#include "lockholder.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QTest>
#include <memory>

// Closing while another panel's lock holds the last step's save back: the close waits a
// second for the lock, then says that the position was not saved and who holds the lock.
class TestLiftCloseSave : public QObject
{
    Q_OBJECT

private slots:
    void init() { MotorIniFile::remove(); }
    void cleanup() { MotorIniFile::remove(); }
    void closeWhileTheLockIsHeld();
};

void TestLiftCloseSave::closeWhileTheLockIsHeld()
{
    QVERIFY(MotorIniFile::writeText(MotorIniFile::textOf(5)));
    const QString lockPath = MotorIniFile::path() + ".lock";
    LockHolder otherPanel(lockPath);
    QVERIFY2(otherPanel.start(), qPrintable(otherPanel.describe()));

    LogCapture log;
    // Kept behind a pointer so that reset() runs the destructor between the two clock readings.
    auto rig = std::make_unique<FixtureRig>();
    QVERIFY(rig->beginRegulation(rowOfStage(70)));
    QVERIFY(rig->answer(wire::allChannels(73)));
    QVERIFY(rig->cpld.readExactly(wire::liftPairLength + wire::controlFrameLength)
                .startsWith(wire::liftUpPair));
    QTRY_COMPARE(log.countStartingWith("motor.ini: another save holds " + lockPath), 1);

    QElapsedTimer closing;
    closing.start();
    rig.reset();
    const qint64 took = closing.elapsed();
    // The lower bound shows that the close waited for the lock, the upper one that it gave up.
    QVERIFY2(took >= 900 && took < 5000, qPrintable(QString("close took %1 ms").arg(took)));

    const QString failed = "motor.ini保存失败: " + MotorIniFile::path();
    const QStringList lines = log.lines();
    QCOMPARE(lines.count(failed), 1);
    QVERIFY2(lines.value(lines.indexOf(failed) + 1)
                 .startsWith("motor.ini: " + lockPath +
                             " cannot be taken or removed: held by positionlockholder (pid "),
             qPrintable(lines.join('\n')));
    // The step to 6 was not written, and the other holder kept its lock throughout.
    QCOMPARE(MotorIniFile::readText(), MotorIniFile::textOf(5));
    QVERIFY2(otherPanel.isHolding(), qPrintable(otherPanel.describe()));
}

QTEST_GUILESS_MAIN(TestLiftCloseSave)
#include "tst_lift_closesave.moc"
