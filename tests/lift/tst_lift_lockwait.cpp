#include "fixturerig.h"
#include "lockholder.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

// A save that another panel's lock holds back for 10 s is reported as failed, with who holds
// the lock and since when; it is still tried, and goes through once the lock is free.
class TestLiftLockWait : public QObject
{
    Q_OBJECT

private slots:
    void init() { MotorIniFile::remove(); }
    void cleanup() { MotorIniFile::remove(); }
    void saveHeldBackTenSecondsIsReported();
};

void TestLiftLockWait::saveHeldBackTenSecondsIsReported()
{
    QVERIFY(MotorIniFile::writeText(MotorIniFile::textOf(5)));
    const QString lockPath = MotorIniFile::path() + ".lock";
    LockHolder otherPanel(lockPath);
    QVERIFY2(otherPanel.start(), qPrintable(otherPanel.describe()));
    QElapsedTimer held;
    held.start();

    LogCapture log;
    FixtureRig rig;
    QVERIFY(rig.beginRegulation(rowOfStage(70)));
    QVERIFY(rig.answer(wire::allChannels(73)));
    QElapsedTimer sinceStep;
    sinceStep.start();
    QVERIFY(rig.cpld.readExactly(wire::liftPairLength + wire::controlFrameLength)
                .startsWith(wire::liftUpPair));
    QTRY_COMPARE(log.countStartingWith("motor.ini: another save holds " + lockPath), 1);

    const QString failed = "motor.ini保存失败: " + MotorIniFile::path();
    QTRY_COMPARE_WITH_TIMEOUT(log.count(failed), 1, 15000);
    const qint64 waited = sinceStep.elapsed();
    QVERIFY2(waited >= 9900 && waited <= 13000, qPrintable(QString("after %1 ms").arg(waited)));
    const QStringList lines = log.lines();
    const QString holder = lines.value(lines.indexOf(failed) + 1);
    const QRegularExpressionMatch match =
        QRegularExpression("^motor\\.ini: " + QRegularExpression::escape(lockPath) +
                           " cannot be taken or removed: held by positionlockholder \\(pid \\d+ "
                           "on \\S+\\), age (\\d+\\.\\d) s$")
            .match(holder);
    QVERIFY2(match.hasMatch(), qPrintable(holder));
    QVERIFY2(qAbs(match.captured(1).toDouble() - held.elapsed() / 1000.0) < 2.0,
             qPrintable(holder));
    QCOMPARE(MotorIniFile::readText(), MotorIniFile::textOf(5));

    // Reported once; the save is still tried and lands once the lock is free.
    QTest::qWait(600);
    QCOMPARE(log.count(failed), 1);
    QVERIFY2(otherPanel.release(), qPrintable(otherPanel.describe()));
    QTRY_COMPARE_WITH_TIMEOUT(MotorIniFile::readText(), MotorIniFile::textOf(6), 3000);
    QCOMPARE(log.count(failed), 1);
}

QTEST_GUILESS_MAIN(TestLiftLockWait)
#include "tst_lift_lockwait.moc"
