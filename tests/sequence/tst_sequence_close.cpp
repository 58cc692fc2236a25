#include "logcapture.h"
#include "motorinifile.h"
#include "ptyend.h"
#include "stages.h"
#include "wirebytes.h"
#include "workerthread.h"

#include <QSerialPort>
#include <QTest>
#include <memory>

// Closing the panel, as the window does it: the port thread ends and the worker goes with it.
// During a test the board is left with its heaters off and its fans full, sent before the
// port closes; before any start request nothing is sent.
class SequenceCloseTest : public QObject
{
    Q_OBJECT

public:
    enum Moment { BeforeStart, Preheat, Regulation };
    Q_ENUM(Moment)

private slots:
    void closeLeavesTheHeatersOff_data();
    void closeLeavesTheHeatersOff();
};

void SequenceCloseTest::closeLeavesTheHeatersOff_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<QByteArray>("lastBytes");
    QTest::newRow("before any start request") << BeforeStart << QByteArray();
    QTest::newRow("in pre-heat") << Preheat << wire::controlFrame(0, 100);
    QTest::newRow("in regulation") << Regulation << wire::controlFrame(0, 100);
}

void SequenceCloseTest::closeLeavesTheHeatersOff()
{
    QFETCH(Moment, moment);
    QFETCH(QByteArray, lastBytes);
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(5));
    LogCapture log;
    PtyEnd board;
    PtyEnd console;
    auto panel = std::make_unique<WorkerThread>();
    emit panel->openCPLD(board.path());
    emit panel->openBMC(console.path());
    QTRY_COMPARE(log.count("cpld串口打开成功"), 1);

    if (moment == BeforeStart) {
        QVERIFY(board.readFor(300).isEmpty());
    } else {
        emit panel->startTest(rowOfStage(40));
        // Right after the first tick: its frames are out, the next tick is a second away.
        QVERIFY(!board.readExactly(1, 3000).isEmpty());
        board.readFor(100);
    }
    if (moment == Regulation) {
        board.write(wire::temperatureFrame(40));
        QVERIFY(console.readUntil(wire::pollLine, 3000).contains(wire::pollLine));
        board.readFor(100);
    }

    panel.reset();
    QCOMPARE(board.readFor(300).toHex(), lastBytes.toHex());
    QCOMPARE(log.count("closing during a test: heaters off, fans 100"),
             lastBytes.isEmpty() ? 0 : 1);
    QCOMPARE(log.countStartingWith("not sent to the board: "), 0);
    // The worker let go of the port on its way.
    QSerialPort probe(board.path());
    QVERIFY(probe.open(QIODevice::ReadWrite));
}

QTEST_GUILESS_MAIN(SequenceCloseTest)
#include "tst_sequence_close.moc"
