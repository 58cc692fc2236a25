#include "logcapture.h"
#include "ptyend.h"
#include "readpacer.h"
#include "serialworker.h"
#include "wirebytes.h"

#include <QTest>

using Chunks = QList<QByteArray>;
using Counts = QVector<int>;

// The board's byte stream, fed through a real pty in reads of the test's choosing: what the
// parser hands on, and when.
class TestCpldParser : public QObject
{
    Q_OBJECT

private slots:
    void stream_data();
    void stream();
};

namespace {

// byte 33 is the CRC's low byte, 34 its high byte.
QByteArray withBadCrc(QByteArray frame, int byte = 33)
{
    frame[byte] = char(frame[byte] ^ 0xFF);
    return frame;
}

Chunks oneBytePerRead(const QByteArray &bytes)
{
    Chunks chunks;
    for (const char c : bytes)
        chunks << QByteArray(1, c);
    return chunks;
}

} // namespace

void TestCpldParser::stream_data()
{
    // chunks: the reads, in order; handOffs: sensor lines expected after each read;
    // framesLogged: the 35-byte frames expected in the "温度帧:" lines, good CRC or not;
    // sensors: those handed on, in order; crcErrors: the "CRC错误" lines.
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Counts>("handOffs");
    QTest::addColumn<QList<QByteArray>>("framesLogged");
    QTest::addColumn<QList<int>>("sensors");
    QTest::addColumn<int>("crcErrors");

    const QByteArray f45 = wire::temperatureFrame(45);
    const QByteArray f41 = wire::temperatureFrame(41);
    const QByteArray f42 = wire::temperatureFrame(42);
    const QByteArray f43 = wire::temperatureFrame(43);
    const QByteArray f44 = wire::temperatureFrame(44);

    Counts oneByOne(34, 0);
    oneByOne << 1;
    QTest::newRow("one byte per read: handed on with the 35th byte")
        << oneBytePerRead(f45) << oneByOne << QList<QByteArray>{f45} << QList<int>{45} << 0;
    QTest::newRow("34 bytes, then the last one")
        << Chunks{f45.left(34), f45.right(1)} << Counts{0, 1} << QList<QByteArray>{f45}
        << QList<int>{45} << 0;
    QTest::newRow("garbage in front") << Chunks{QByteArray::fromHex("00A5115A22A5A5") + f41}
                                      << Counts{1} << QList<QByteArray>{f41} << QList<int>{41} << 0;
    QTest::newRow("5 bytes of a frame wait for the rest")
        << Chunks{f42.left(5), f42.mid(5)} << Counts{0, 1} << QList<QByteArray>{f42}
        << QList<int>{42} << 0;
    QTest::newRow("a sync pair near the end of garbage waits for the rest")
        << Chunks{QByteArray::fromHex("112233") + f44.left(4), f44.mid(4)} << Counts{0, 1}
        << QList<QByteArray>{f44} << QList<int>{44} << 0;
    QTest::newRow("5 bytes without a sync pair are kept")
        << Chunks{QByteArray::fromHex("11223344A5"), f42.mid(1)} << Counts{0, 1}
        << QList<QByteArray>{f42} << QList<int>{42} << 0;
    QTest::newRow("6 bytes without a pair: a trailing A5 is kept")
        << Chunks{QByteArray::fromHex("1122334455A5"), f43.mid(1)} << Counts{0, 1}
        << QList<QByteArray>{f43} << QList<int>{43} << 0;
    QTest::newRow("long run without a pair, split between the sync bytes")
        << Chunks{QByteArray(200, 0x5A) + QByteArray(1, char(0xA5)), f43.mid(1)} << Counts{0, 1}
        << QList<QByteArray>{f43} << QList<int>{43} << 0;
    QTest::newRow("a kept A5 without its partner is dropped later")
        << Chunks{QByteArray::fromHex("1122334455A5"), f43} << Counts{0, 1}
        << QList<QByteArray>{f43} << QList<int>{43} << 0;
    QTest::newRow("other command bytes cost only the sync pair")
        << Chunks{QByteArray::fromHex("A55A") + f41} << Counts{1} << QList<QByteArray>{f41}
        << QList<int>{41} << 0;
    // Each command byte alone is not enough: taken as a frame, either would swallow the
    // start of the good frame behind it.
    QTest::newRow("cmd1 10 with another cmd2 costs only the sync pair")
        << Chunks{QByteArray::fromHex("A55A02041000") + f41} << Counts{1} << QList<QByteArray>{f41}
        << QList<int>{41} << 0;
    QTest::newRow("cmd2 1B with another cmd1 costs only the sync pair")
        << Chunks{QByteArray::fromHex("A55A0204111B") + f42} << Counts{1} << QList<QByteArray>{f42}
        << QList<int>{42} << 0;
    QTest::newRow("a request frame in front") << Chunks{wire::requestFrame + f42} << Counts{1}
                                              << QList<QByteArray>{f42} << QList<int>{42} << 0;
    QTest::newRow("wrong CRC, then a good frame right behind")
        << Chunks{withBadCrc(f41) + f42} << Counts{1} << QList<QByteArray>{withBadCrc(f41), f42}
        << QList<int>{42} << 1;
    // The 35 bytes from a sync pair count as one frame whatever its CRC: a frame that starts
    // inside them is lost with them.
    const QByteArray overlapping = f43.left(20) + f44;
    QTest::newRow("wrong CRC consumes 35 bytes")
        << Chunks{overlapping} << Counts{0} << QList<QByteArray>{overlapping.left(35)}
        << QList<int>{} << 1;
    QTest::newRow("wrong CRC alone") << Chunks{withBadCrc(f43)} << Counts{0}
                                     << QList<QByteArray>{withBadCrc(f43)} << QList<int>{} << 1;
    QTest::newRow("wrong CRC high byte alone")
        << Chunks{withBadCrc(f43, 34)} << Counts{0} << QList<QByteArray>{withBadCrc(f43, 34)}
        << QList<int>{} << 1;
    QTest::newRow("two frames in one read, in order")
        << Chunks{f43 + f41} << Counts{2} << QList<QByteArray>{f43, f41} << QList<int>{43, 41} << 0;
    QTest::newRow("sensor byte 0xC8 is 200")
        << Chunks{wire::temperatureFrame(0xC8)} << Counts{1}
        << QList<QByteArray>{wire::temperatureFrame(0xC8)} << QList<int>{200} << 0;
}

void TestCpldParser::stream()
{
    QFETCH(Chunks, chunks);
    QFETCH(Counts, handOffs);
    QFETCH(QList<QByteArray>, framesLogged);
    QFETCH(QList<int>, sensors);
    QFETCH(int, crcErrors);
    QCOMPARE(handOffs.size(), chunks.size());

    PtyEnd board;
    QVERIFY(board.isValid());
    ReadPacer reads(board);
    LogCapture log;
    SerialWorker worker;
    worker.start();
    worker.openCPLDSerial(board.path());
    QCOMPARE(log.count("cpld串口打开成功"), 1);

    for (int i = 0; i < chunks.size(); ++i) {
        QVERIFY2(reads.write(chunks[i]), qPrintable(QString("chunk %1 not read").arg(i)));
        QTRY_COMPARE_WITH_TIMEOUT(log.countStartingWith("sensor温度:"), handOffs[i], 2000);
    }
    // Give a late or extra hand-off its chance to show.
    QTest::qWait(100);

    QStringList expectedSensorLines;
    for (int t : sensors)
        expectedSensorLines << QString("sensor温度:%1").arg(t);
    QCOMPARE(log.startingWith("sensor温度:"), expectedSensorLines);

    QStringList expectedFrameLines;
    for (const QByteArray &frame : framesLogged)
        expectedFrameLines << "温度帧:" + QString::fromLatin1(frame.toHex());
    QCOMPARE(log.startingWith("温度帧:"), expectedFrameLines);
    QCOMPARE(log.count("CRC错误"), crcErrors);
}

QTEST_GUILESS_MAIN(TestCpldParser)
#include "tst_cpld_parser.moc"
