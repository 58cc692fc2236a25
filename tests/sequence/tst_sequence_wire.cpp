/*
 * Seeds the stored lift position with 3, starts a 40 °C test over a pseudo-terminal and checks
 * four successive ticks, each by its exact bytes and the position saved after it.
 */
#include "logcapture.h"
#include "motorinifile.h"
#include "ptyend.h"
#include "serialworker.h"
#include "stages.h"
#include "wirebytes.h"

#include <QSettings>
#include <QTest>

// What one pre-heat tick puts on the CPLD link, byte for byte, while the lift comes down.
class TestSequenceWire : public QObject
{
    Q_OBJECT

private slots:
    void init() { MotorIniFile::remove(); }
    void cleanup() { MotorIniFile::remove(); }

    void ticksLowerTheLiftToZero();
};

void TestSequenceWire::ticksLowerTheLiftToZero()
{
    MotorIniFile::writeText("[Motor]\nPosition=3\n");
    PtyEnd board;
    QVERIFY(board.isValid());
    SerialWorker worker;
    worker.start();
    worker.openCPLDSerial(board.path());
    // The board end never sends a temperature, so nothing ends pre-heat before the fourth tick.
    worker.onStartTest(rowOfStage(40));

    const QByteArray heating = wire::controlFrame(100, 30);
    // Pins two bytes to literals, so that the expected frame does not rest on the helper alone.
    QCOMPARE(heating.mid(48, 2), QByteArray::fromHex("242B"));
    const QByteArray stepping = wire::requestFrame + wire::liftDownPair + heating;
    const QByteArray resting = wire::requestFrame + heating;

    // From 3 the lift steps to 2, 1 and 0; the fourth tick finds it at 0 and sends no lift pair.
    const QList<QByteArray> expectedTicks{stepping, stepping, stepping, resting};
    const QList<int> positionAfter{2, 1, 0, 0};
    for (int tick = 0; tick < expectedTicks.size(); ++tick) {
        const QByteArray &expected = expectedTicks[tick];
        QByteArray seen = board.readExactly(expected.size(), 2500);
        // Anything more before the next tick is due would be wrong, too.
        seen += board.readFor(100);
        QCOMPARE(seen.toHex(), expected.toHex());
        QCOMPARE(
            QSettings(MotorIniFile::path(), QSettings::IniFormat).value("Motor/Position").toInt(),
            positionAfter[tick]);
    }
    QCOMPARE(MotorIniFile::readText(), QByteArray("[Motor]\nPosition=0\n"));
}

QTEST_GUILESS_MAIN(TestSequenceWire)
#include "tst_sequence_wire.moc"
