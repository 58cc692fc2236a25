/*
 * Feeds byte streams, cut in different ways, to a CpldFrameParser and checks which frames come
 * out, with which fault, and how many bytes were skipped. The parser keeps unfinished input
 * between calls to feed, so each stream test starts with a fresh one. The last test goes the other
 * way and checks the temperature frame that is built for the host.
 */
#include "cpldframe.h"
#include "cpldframeparser.h"

#include <QtTest>

namespace {

const QByteArray kRequest = QByteArray::fromHex("A55A020405000000000000000004280000009E0C");
const QByteArray kDownX = QByteArray::fromHex("A55A02041100000000000000000835000103C20100001C32");

// The frame is passed by value, so the shared constants stay as they are. Resealing gives the
// changed frame a good CRC, so a wrong CRC cannot be the reason for its rejection.
QByteArray withByte(QByteArray frame, int offset, char value, bool reseal)
{
    frame[offset] = value;
    if (reseal)
        cpld::seal(frame);
    return frame;
}

// "ok:05" for an accepted frame with cmd1 05, the fault name for a rejection.
QStringList describe(const QVector<ParsedFrame> &frames)
{
    QStringList out;
    for (const ParsedFrame &frame : frames) {
        out.append(frame.accepted
                       ? QStringLiteral("ok:") + frame.bytes.mid(cpld::kCmd1Offset, 1).toHex()
                       : QString::fromLatin1(frameFaultName(frame.fault)));
    }
    return out;
}

} // namespace

class TestCpldFrameParser : public QObject
{
    Q_OBJECT

private slots:
    void stream_data();
    void stream();
    void frameSplitIntoSingleBytes();
    void trailingSyncByteIsKept();
    void temperatureFrame_data();
    void temperatureFrame();
};

void TestCpldFrameParser::stream_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("skipped");

    QTest::newRow("request") << kRequest << QStringList{"ok:05"} << 0;
    QTest::newRow("two frames in one read")
        << kRequest + kDownX << QStringList{"ok:05", "ok:11"} << 0;
    // A5 and 5A start a frame only side by side. Here 33 stands between them, so all five bytes
    // are skipped.
    QTest::newRow("garbage in front")
        << QByteArray("\x01\x02\xA5\x33\x5A", 5) + kRequest << QStringList{"ok:05"} << 5;
    // Of the 20 bytes of the bad frame 18 count as skipped, all but its two sync bytes, and the
    // good frame behind it must still be found.
    QTest::newRow("bad crc, then a good frame")
        << withByte(kRequest, 19, 0x00, false) + kRequest << QStringList{"bad-crc", "ok:05"} << 18;
    QTest::newRow("unknown cmd1, then a good frame") << withByte(kRequest, 4, 0x06, true) + kRequest
                                                     << QStringList{"unknown-cmd", "ok:05"} << 18;
    // Byte 13 claims 5 body bytes where a request has 4. Stepping over 21 bytes on that claim
    // would swallow the A5 of the next frame.
    QTest::newRow("body length does not fit cmd1") << withByte(kRequest, 13, 0x05, true) + kRequest
                                                   << QStringList{"bad-length", "ok:05"} << 18;
    QTest::newRow("wrong kind byte, good crc")
        << withByte(kRequest, 14, 0x2A, true) << QStringList{"bad-head"} << 18;
    QTest::newRow("selector set in a request")
        << withByte(kRequest, 15, 0x01, true) << QStringList{"bad-head"} << 18;
    // 19 of 20 bytes may still become a good frame, so they are neither reported nor skipped.
    QTest::newRow("incomplete frame waits") << kRequest.left(19) << QStringList{} << 0;
}

void TestCpldFrameParser::stream()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, expected);
    QFETCH(int, skipped);

    CpldFrameParser parser;
    QCOMPARE(describe(parser.feed(input)), expected);
    QCOMPARE(parser.skippedBytes(), qint64(skipped));
}

void TestCpldFrameParser::frameSplitIntoSingleBytes()
{
    CpldFrameParser parser;
    // 23 of the 24 bytes give nothing; the last one releases the whole frame.
    for (int i = 0; i < kDownX.size() - 1; ++i)
        QVERIFY(parser.feed(kDownX.mid(i, 1)).isEmpty());
    const QVector<ParsedFrame> frames = parser.feed(kDownX.right(1));
    QCOMPARE(frames.size(), 1);
    QVERIFY(frames.first().accepted);
    QCOMPARE(frames.first().bytes, kDownX);
}

void TestCpldFrameParser::trailingSyncByteIsKept()
{
    CpldFrameParser parser;
    QVERIFY(parser.feed(QByteArray("\x10\x20\x30\x40\x50\x60\xA5", 7)).isEmpty());
    // The A5 held from the first call and the 5A that opens this one form the sync pair, so 6
    // bytes are skipped, not 7.
    QCOMPARE(describe(parser.feed(kRequest.mid(1))), QStringList{"ok:05"});
    QCOMPARE(parser.skippedBytes(), qint64(6));
}

void TestCpldFrameParser::temperatureFrame_data()
{
    QTest::addColumn<double>("celsius");
    QTest::addColumn<int>("whole");
    QTest::addColumn<int>("tenths");

    QTest::newRow("ambient") << 25.37 << 25 << 3;
    QTest::newRow("stage") << 70.0 << 70 << 0;
    QTest::newRow("below zero clamps") << -3.5 << 0 << 0;
    // At the top the tenths are dropped as well: 255.4 is sent as 255 and 0, the same as 400.
    QTest::newRow("top of the byte") << 255.4 << 255 << 0;
    QTest::newRow("far above clamps") << 400.0 << 255 << 0;
}

void TestCpldFrameParser::temperatureFrame()
{
    QFETCH(double, celsius);
    QFETCH(int, whole);
    QFETCH(int, tenths);

    const QByteArray frame = cpld::buildTemperatureFrame(celsius, 3);
    QCOMPARE(frame.size(), 35);
    QCOMPARE(frame.left(2).toHex(), QByteArray("a55a"));
    QCOMPARE(quint8(frame.at(4)), quint8(0x10));
    QCOMPARE(quint8(frame.at(5)), quint8(0x1B));
    QCOMPARE(int(quint8(frame.at(25))), whole);
    QCOMPARE(int(quint8(frame.at(26))), tenths);
    QVERIFY(cpld::hasValidCrc(frame));
}

QTEST_APPLESS_MAIN(TestCpldFrameParser)
#include "tst_cpldframeparser.moc"
