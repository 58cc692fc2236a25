#include "fixturerig.h"
#include "lockholder.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "positionlines.h"
#include "stages.h"
#include "wirebytes.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

// A save of the lift position while another panel holds the position file's lock: the board
// gets its frames as always, and the file gets the position once the lock is free. A test of
// its own, so that no earlier save of this process is waiting in Qt's settings cache.
class TestLiftSaveLock : public QObject
{
    Q_OBJECT

private slots:
    void init() { MotorIniFile::remove(); }
    void cleanup() { MotorIniFile::remove(); }
    void saveHeldUpByAnotherPanelsLock();
};

namespace {

// The control frame that a reading's duty line stands for: "duty = 31.5 fanDuty = 42".
QByteArray controlFrameOfDutyLine(const QString &line)
{
    const QRegularExpressionMatch match =
        QRegularExpression("^duty = (\\S+) fanDuty = (\\S+)$").match(line);
    if (!match.hasMatch())
        return QByteArray();
    return wire::controlFrame(int(match.captured(1).toDouble()), int(match.captured(2).toDouble()));
}

} // namespace

void TestLiftSaveLock::saveHeldUpByAnotherPanelsLock()
{
    QVERIFY(MotorIniFile::writeText(MotorIniFile::textOf(5)));
    LockHolder otherPanel(MotorIniFile::path() + ".lock");
    QVERIFY2(otherPanel.start(), qPrintable(otherPanel.describe()));

    LogCapture log;
    FixtureRig rig;
    QVERIFY(rig.beginRegulation(rowOfStage(70)));
    log.clear();

    // Two readings above 70 °C while the lock is held: each one's step and control frame reach
    // the board at once, and the port thread goes on to the next poll.
    for (int reading = 1; reading <= 2; ++reading) {
        if (reading > 1)
            QVERIFY(awaitPoll(rig.bmc));
        QVERIFY(rig.answer(wire::allChannels(73)));
        const int length = wire::liftPairLength + wire::controlFrameLength;
        QByteArray seen = rig.cpld.readExactly(length, 2000);
        QTRY_COMPARE(log.countStartingWith("duty = "), reading);
        const QByteArray control = controlFrameOfDutyLine(log.startingWith("duty = ").last());
        QVERIFY(!control.isEmpty());
        QCOMPARE(seen.toHex(), (wire::liftUpPair + control).toHex());
        QVERIFY2(otherPanel.isHolding(), qPrintable(otherPanel.describe()));
        QCOMPARE(MotorIniFile::readText(), MotorIniFile::textOf(5));
    }
    QCOMPARE(positionLines(log), (QStringList{"6", "7"}));
    QCOMPARE(
        log.countStartingWith("motor.ini: another save holds " + MotorIniFile::path() + ".lock"),
        1);

    // Held for a second: still nothing written. Once the lock is free, the latest position is.
    QTest::qWait(1000);
    QCOMPARE(MotorIniFile::readText(), MotorIniFile::textOf(5));
    QVERIFY2(otherPanel.release(), qPrintable(otherPanel.describe()));
    QTRY_COMPARE_WITH_TIMEOUT(MotorIniFile::readText(), MotorIniFile::textOf(7), 3000);
    QVERIFY(!QFile::exists(MotorIniFile::path() + ".lock"));
    QCOMPARE(log.countStartingWith("motor.ini保存失败"), 0);
}

QTEST_GUILESS_MAIN(TestLiftSaveLock)
#include "tst_lift_savelock.moc"
