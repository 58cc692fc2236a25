#include "cpldframes.h"
#include "cpldparser.h"
#include "wirebytes.h"

#include <QTest>

using Chunks = QList<QByteArray>;

// The stream parser on its own, without a port: which frames it hands on, whether their CRC
// holds, and what of the stream it keeps for the next read.
class TestCpldStreamParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void resetForgetsAwaitedFrame();
};

namespace {

QByteArray withBadCrc(QByteArray frame)
{
    frame[cpld::temperatureFrameLength - 1] = char(frame[cpld::temperatureFrameLength - 1] ^ 0x5A);
    return frame;
}

// A sync pair that starts another command than the temperature frame's.
const QByteArray otherCommand = QByteArray::fromHex("A55A3C011100");

} // namespace

void TestCpldStreamParser::parse_data()
{
    // chunks: the reads; sensors: the sensor byte of each frame handed on, negative for a bad
    // CRC; kept: what the buffer holds after the last read.
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QList<int>>("sensors");
    QTest::addColumn<QByteArray>("kept");

    const QByteArray f40 = wire::temperatureFrame(40);
    const QByteArray f71 = wire::temperatureFrame(71);

    QTest::newRow("one frame") << Chunks{f40} << QList<int>{40} << QByteArray();
    QTest::newRow("two frames in one read")
        << Chunks{f40 + f71} << QList<int>{40, 71} << QByteArray();
    QTest::newRow("frame cut after its head")
        << Chunks{f71.left(6), f71.mid(6)} << QList<int>{71} << QByteArray();
    QTest::newRow("frame still cut") << Chunks{f71.left(20)} << QList<int>{} << f71.left(20);
    QTest::newRow("sync pair cut across reads")
        << Chunks{"\x01\x02\xA5", f40.mid(1)} << QList<int>{40} << QByteArray();
    QTest::newRow("trailing A5 kept")
        << Chunks{"\x01\x02\x03\x04\x05\x06\xA5"} << QList<int>{} << QByteArray("\xA5");
    QTest::newRow("noise before a frame dropped")
        << Chunks{QByteArray("\x10\x1B\x00\x5A", 4) + f40} << QList<int>{40} << QByteArray();
    QTest::newRow("another command skipped")
        << Chunks{otherCommand + f71} << QList<int>{71} << QByteArray();
    QTest::newRow("bad CRC handed on as bad, next frame good")
        << Chunks{withBadCrc(f40) + f71} << QList<int>{-40, 71} << QByteArray();
    // The 35 bytes from a sync pair are one frame: a frame cut short takes in the head of the
    // next, fails its CRC and costs the next frame too.
    QTest::newRow("frame cut short swallows the next")
        << Chunks{f40.left(10) + f71} << QList<int>{-int(f71[15])} << QByteArray();
}

void TestCpldStreamParser::parse()
{
    QFETCH(Chunks, chunks);
    QFETCH(QList<int>, sensors);
    QFETCH(QByteArray, kept);

    CpldParser parser;
    QByteArray buffer;
    QList<int> seen;
    for (const QByteArray &chunk : chunks) {
        buffer.append(chunk);
        parser.parse(buffer, [&seen](const uint8_t *frame, bool crcGood) {
            const int sensor = frame[cpld::sensorOffset];
            seen << (crcGood ? sensor : -sensor);
        });
    }
    QCOMPARE(seen, sensors);
    QCOMPARE(buffer, kept);
}

// A frame half received on a line that went away is not awaited on the next one.
void TestCpldStreamParser::resetForgetsAwaitedFrame()
{
    const QByteArray frame = wire::temperatureFrame(55);
    CpldParser parser;
    QByteArray buffer = frame.left(10);
    int handed = 0;
    const auto count = [&handed](const uint8_t *, bool) {
        ++handed;
    };
    parser.parse(buffer, count);
    QCOMPARE(buffer, frame.left(10));

    buffer.clear();
    parser.reset();
    buffer.append(frame);
    parser.parse(buffer, count);
    QCOMPARE(handed, 1);
    QVERIFY(buffer.isEmpty());
}

QTEST_APPLESS_MAIN(TestCpldStreamParser)
#include "tst_cpld_streamparser.moc"
