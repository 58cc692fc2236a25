/*
 * Checks the CRC-16 of the frames in three ways: against a known check value, against five fixed
 * host frames, and as seal writes it into a control frame.
 */
#include "cpldframe.h"
#include "crc16.h"

#include <QtTest>

class TestCrc16 : public QObject
{
    Q_OBJECT

private slots:
    void checkValue();
    void fixedFramesCarryTheirCrc_data();
    void fixedFramesCarryTheirCrc();
    void sealWritesLowByteFirst();
};

void TestCrc16::checkValue()
{
    // The standard check value of CRC-16/CCITT-FALSE, taken over the ASCII digits 1 to 9.
    QCOMPARE(crc16CcittFalse(QByteArray("123456789")), quint16(0x29B1));
}

void TestCrc16::fixedFramesCarryTheirCrc_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("request") << QByteArray::fromHex("A55A020405000000000000000004280000009E0C");
    QTest::newRow("down X") << QByteArray::fromHex(
        "A55A02041100000000000000000835000103C20100001C32");
    QTest::newRow("down Y") << QByteArray::fromHex(
        "A55A02041100000000000000000835010003C2010000DDCF");
    QTest::newRow("up X") << QByteArray::fromHex(
        "A55A02041100000000000000000835000003C2010000BC77");
    QTest::newRow("up Y") << QByteArray::fromHex(
        "A55A02041100000000000000000835010103C20100007D8A");
}

void TestCrc16::fixedFramesCarryTheirCrc()
{
    QFETCH(QByteArray, frame);
    QVERIFY(cpld::hasValidCrc(frame));
    QVERIFY(cpld::hasHostHead(frame));

    QByteArray damaged = frame;
    // Byte 6 is 00 in all five frames, so 01 is a real change, and a 16-bit CRC catches any error
    // confined to one byte.
    damaged[6] = 0x01;
    QVERIFY(!cpld::hasValidCrc(damaged));
}

void TestCrc16::sealWritesLowByteFirst()
{
    // A control frame with every duty at 0, then with heaters 100 and fans 30.
    QByteArray control =
        QByteArray::fromHex("A55A0204070000000000000000222A00") + QByteArray(34, '\0');
    cpld::seal(control);
    // 55 28 in the frame stands for the CRC 0x2855.
    QCOMPARE(control.right(2).toHex(), QByteArray("5528"));

    control.replace(16, 24, QByteArray(24, char(100)));
    control.replace(40, 4, QByteArray(4, char(30)));
    // The last two bytes still hold the first CRC here; seal has to replace it, now with 0x2B24.
    cpld::seal(control);
    QCOMPARE(control.right(2).toHex(), QByteArray("242b"));
}

QTEST_APPLESS_MAIN(TestCrc16)
#include "tst_crc16.moc"
