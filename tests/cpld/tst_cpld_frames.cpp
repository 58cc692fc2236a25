#include "fixturerig.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QTest>

// Every kind of frame the program sends to the board, taken off the wire and checked
// against the protocol's hex texts and against an independent CRC.
class TestCpldFrames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void ownCrc_data();
    void ownCrc();
    void framesOnTheWire_data();
    void framesOnTheWire();

private:
    // What the board received: one pre-heat tick, then two readings of the 40 °C stage.
    QByteArray m_tick;
    QByteArray m_coolReading;
    QByteArray m_warmReading;
};

void TestCpldFrames::initTestCase()
{
    MotorIniFile::remove();
    MotorIniFile::writeText("[Motor]\nPosition=1\n");
    FixtureRig rig;
    rig.worker.start();
    rig.worker.openCPLDSerial(rig.cpld.path());
    QVERIFY(rig.openBmc());
    rig.worker.onStartTest(rowOfStage(40));

    // Request frame, down pair (1 to 0), full-power control frame.
    m_tick = rig.cpld.readExactly(20 + wire::liftPairLength + wire::controlFrameLength, 2500);
    rig.cpld.write(wire::temperatureFrame(40));
    QVERIFY(awaitRegulationPoll(rig.bmc));

    // Just above 30 °C the 40 °C stage's fan duty is below 1 %: every duty byte is 0. The lift
    // is at 0 and stays.
    const QVector<int> justAbove30{30, 30, 30, 30, 30, 31, 30, 30, 30, 30, 30, 30,
                                   30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
    QVERIFY(rig.answer(justAbove30));
    m_coolReading = rig.cpld.readExactly(wire::controlFrameLength, 2000);

    // At 40 °C the lift goes up.
    QVERIFY(rig.bmc.readUntil(wire::pollLine, 2000).contains(wire::pollLine));
    QVERIFY(rig.answer(wire::allChannels(40)));
    m_warmReading = rig.cpld.readExactly(wire::liftPairLength + wire::controlFrameLength, 2000);
}

void TestCpldFrames::cleanupTestCase()
{
    MotorIniFile::remove();
}

void TestCpldFrames::ownCrc_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");

    QTest::newRow("check value") << QByteArray("123456789") << 0x29B1;
    QTest::newRow("control frame, every duty 0") << wire::controlFrame(0, 0).mid(2, 46) << 0x2855;
    QTest::newRow("control frame, heaters 100, fans 30")
        << wire::controlFrame(100, 30).mid(2, 46) << 0x2B24;
}

void TestCpldFrames::ownCrc()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(int(wire::crc16(bytes)), crc);
}

void TestCpldFrames::framesOnTheWire_data()
{
    QTest::addColumn<QByteArray>("seen");
    QTest::addColumn<QByteArray>("expectedHex");

    QTest::newRow("request frame")
        << m_tick.mid(0, 20) << QByteArray("A55A020405000000000000000004280000009E0C");
    QTest::newRow("down pair, X") << m_tick.mid(20, 24)
                                  << QByteArray("A55A02041100000000000000000835000103C20100001C32");
    QTest::newRow("down pair, Y") << m_tick.mid(44, 24)
                                  << QByteArray("A55A02041100000000000000000835010003C2010000DDCF");
    QTest::newRow("control frame, heaters 100, fans 30")
        << m_tick.mid(68)
        << QByteArray("A55A0204070000000000000000222A00") + QByteArray(24, 100).toHex() +
               QByteArray(4, 30).toHex() + "00000000" + "242B";
    QTest::newRow("control frame, every duty 0")
        << m_coolReading
        << QByteArray("A55A0204070000000000000000222A00") + QByteArray(32, 0).toHex() + "5528";
    QTest::newRow("up pair, X") << m_warmReading.mid(0, 24)
                                << QByteArray("A55A02041100000000000000000835000003C2010000BC77");
    QTest::newRow("up pair, Y") << m_warmReading.mid(24, 24)
                                << QByteArray("A55A02041100000000000000000835010103C20100007D8A");
    QTest::newRow("control frame, heaters 0, fans 40")
        << m_warmReading.mid(48) << wire::controlFrame(0, 40).toHex();
}

void TestCpldFrames::framesOnTheWire()
{
    QFETCH(QByteArray, seen);
    QFETCH(QByteArray, expectedHex);
    QCOMPARE(seen.toHex(), expectedHex.toLower());
    QVERIFY(wire::endsWithItsCrc(seen));
}

QTEST_GUILESS_MAIN(TestCpldFrames)
#include "tst_cpld_frames.moc"
