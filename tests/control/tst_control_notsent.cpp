#include "fixturerig.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QTest>

// A control step whose frame cannot reach the board says so, after the step's own lines.
class ControlNotSentTest : public QObject
{
    Q_OBJECT

public:
    enum Loss { HungUp, ReopenFailed };
    Q_ENUM(Loss)

private slots:
    void stepWithoutTheBoardLink_data();
    void stepWithoutTheBoardLink();
    void safeStateWithoutTheBoardLink();
};

void ControlNotSentTest::stepWithoutTheBoardLink_data()
{
    QTest::addColumn<Loss>("loss");
    QTest::newRow("board link hung up") << HungUp;
    QTest::newRow("board link opened again on a missing device") << ReopenFailed;
}

void ControlNotSentTest::stepWithoutTheBoardLink()
{
    QFETCH(Loss, loss);
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(5));
    LogCapture log;
    FixtureRig rig;
    QVERIFY(rig.beginRegulation(rowOfStage(40)));
    if (loss == HungUp) {
        rig.cpld.hangUp();
        QTRY_COMPARE(log.countStartingWith("cpld串口断开"), 1);
    } else {
        rig.worker.openCPLDSerial("/dev/fixturepanel-no-such-device");
        QCOMPARE(log.count("cpld串口打开失败"), 1);
    }
    log.clear();

    QVERIFY(rig.answer(wire::allChannels(35)));
    QTRY_COMPARE(log.countStartingWith("duty = "), 1);
    // The step up did not reach the lift either, so the position stays.
    QCOMPARE(log.lines().mid(1),
             (QStringList{"5", "duty = 0 fanDuty = 20",
                          "not sent to the board: control step (CPLD port closed)"}));
    QCOMPARE(positionFile.position(), 5);
}

// No readings for 10 s and no board link to send the safe frame to: the log says both.
void ControlNotSentTest::safeStateWithoutTheBoardLink()
{
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(5));
    LogCapture log;
    FixtureRig rig;
    QVERIFY(rig.beginRegulation(rowOfStage(70)));
    rig.cpld.hangUp();
    QTRY_COMPARE(log.countStartingWith("cpld串口断开"), 1);

    const QString outage = "no BMC reading for 10 s: heaters off";
    QTRY_COMPARE_WITH_TIMEOUT(log.count(outage), 1, 13000);
    const QStringList lines = log.lines();
    QCOMPARE(lines.value(lines.indexOf(outage) + 1),
             QString("not sent to the board: safe state (CPLD port closed)"));
}

QTEST_GUILESS_MAIN(ControlNotSentTest)
#include "tst_control_notsent.moc"
