#include "fixturerig.h"
#include "logcapture.h"
#include "logtexts.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Chunks = QList<QByteArray>;

// Readings that tell apart which reply a vector came from. Channels 0 to 5 stay below
// 65 °C, so each control step of the 70 °C stage sends heaters 100, fans 10, and no lift
// step from the lowest position; from one to the next they change as little as a plant's
// readings do, so that no heater check trips.
QVector<int> readingA()
{
    QVector<int> degrees;
    for (int i = 0; i < 24; ++i)
        degrees << 30 + i;
    return degrees;
}

QVector<int> readingB()
{
    QVector<int> degrees;
    for (int i = 0; i < 24; ++i)
        degrees << 31 + i;
    return degrees;
}

QVector<int> readingC()
{
    QVector<int> degrees;
    for (int i = 0; i < 24; ++i)
        degrees << 32 + i;
    return degrees;
}

// Hex letters in every channel past the first few, so letter case matters.
QVector<int> lettered()
{
    QVector<int> degrees{0x1A, 0x2B, 0x3C, 0x1D, 0x1E, 0x1F};
    for (int i = 6; i < 24; ++i)
        degrees << 0x1A + 16 * (i % 4) + i % 6;
    return degrees;
}

QByteArray dump(const QVector<int> &degrees, const wire::DumpStyle &style = wire::DumpStyle())
{
    return wire::hexDump(wire::replyBytes(degrees), style);
}

QByteArray reply(const QVector<int> &degrees)
{
    return wire::consoleReply(degrees);
}

QByteArray filler(int size, const QByteArray &pattern)
{
    QByteArray out;
    while (out.size() < size)
        out += pattern;
    return out.left(size);
}

QList<int> zerosThenOne(int zeros)
{
    QList<int> counts;
    for (int i = 0; i < zeros; ++i)
        counts << 0;
    return counts << 1;
}

// The start request of the 70 °C stage that regulation began with, made again: no new stage.
constexpr int noNewStage = rowOfStage(70);
// In the control steps column: the reading trips a heater check, which sends the safe frame.
constexpr int tripsTheChecks = -1;

} // namespace

class CollectorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void collect_data();
    void collect();
};

void CollectorTest::initTestCase()
{
    qRegisterMetaType<QVector<double>>();
}

void CollectorTest::collect_data()
{
    // Chunks are written from the console far end, each read by the worker on its own.
    QTest::addColumn<Chunks>("chunks");
    // Readings emitted so far, after each chunk.
    QTest::addColumn<QList<int>>("readingsAfter");
    QTest::addColumn<QStringList>("readings");
    // A start request sent once regulation runs; 1 keeps the 70 °C stage.
    QTest::addColumn<int>("newStage");
    QTest::addColumn<int>("controlSteps");

    const QString a = wire::readingText(readingA());
    const QString b = wire::readingText(readingB());
    const QByteArray dumpA = dump(readingA());

    QTest::newRow("one reply in one read")
        << Chunks{reply(readingA())} << QList<int>{1} << QStringList{a} << noNewStage << 1;

    QTest::newRow("reply and prompt split over reads")
        << Chunks{dumpA.left(30), dumpA.mid(30) + "roo", "t@bm", "c:~", "# "}
        << QList<int>{0, 0, 0, 0, 1} << QStringList{a} << noNewStage << 1;

    QTest::newRow("two replies in one read, both at once")
        << Chunks{reply(readingA()) + reply(readingB()), "\n"} << QList<int>{2, 2}
        << QStringList{a, b} << noNewStage << 2;

    // A late answer to "stty -echo", a prompt with no reply in front, comes with the first reply.
    QTest::newRow("stty answer and first reply in one read")
        << Chunks{"\r\n" + wire::prompt + reply(readingA())} << QList<int>{1} << QStringList{a}
        << noNewStage << 1;

    // A console that stalled lets its queued answers go in one burst.
    const QString c = wire::readingText(readingC());
    QTest::newRow("three replies released in one read after a stall")
        << Chunks{reply(readingA()), reply(readingB()) + reply(readingC()) + reply(readingA())}
        << QList<int>{1, 4} << QStringList{a, b, c, a} << noNewStage << 4;

    wire::DumpStyle oneLine;
    oneLine.perLine = 48;
    wire::DumpStyle shortLines;
    shortLines.perLine = 5;
    shortLines.lineEnd = "\r\n\t";
    QTest::newRow("hex on one line") << Chunks{dump(readingA(), oneLine) + wire::prompt}
                                     << QList<int>{1} << QStringList{a} << noNewStage << 1;
    QTest::newRow("hex over many short lines")
        << Chunks{dump(readingA(), shortLines) + wire::prompt} << QList<int>{1} << QStringList{a}
        << noNewStage << 1;

    wire::DumpStyle upper;
    upper.upperCase = true;
    const QString letters = wire::readingText(lettered());
    QTest::newRow("upper-case hex") << Chunks{dump(lettered(), upper) + wire::prompt}
                                    << QList<int>{1} << QStringList{letters} << noNewStage << 1;
    QTest::newRow("lower-case hex")
        << Chunks{reply(lettered())} << QList<int>{1} << QStringList{letters} << noNewStage << 1;

    const QByteArray bytesA = wire::replyBytes(readingA());
    QTest::newRow("47 bytes dropped, next reply read")
        << Chunks{wire::hexDump(bytesA.left(47)) + wire::prompt, reply(readingB())}
        << QList<int>{0, 1} << QStringList{b} << noNewStage << 1;
    QTest::newRow("49 bytes dropped, next reply read")
        << Chunks{wire::hexDump(bytesA + '\x07') + wire::prompt, reply(readingB())}
        << QList<int>{0, 1} << QStringList{b} << noNewStage << 1;

    // One digit lost or gained on the line: paired from either end, the digits would still
    // make 48 bytes, every one behind the gap shifted by a nibble.
    QByteArray lostDigit = dumpA;
    lostDigit.remove(dumpA.indexOf(' ', 40) + 1, 1);
    QByteArray extraDigit = dumpA;
    extraDigit.insert(dumpA.indexOf(' ', 40) + 1, '7');
    QTest::newRow("95 hex digits dropped, next reply read")
        << Chunks{lostDigit + wire::prompt + reply(readingB())} << QList<int>{1} << QStringList{b}
        << noNewStage << 1;
    QTest::newRow("97 hex digits dropped, next reply read")
        << Chunks{extraDigit + wire::prompt + reply(readingB())} << QList<int>{1} << QStringList{b}
        << noNewStage << 1;

    // What a shell on a real terminal prints around and inside a reply. Each sequence below
    // holds hex digits of its own, which must not count.
    const QByteArray pasteOff = "\x1b[?2004l\r";
    const QByteArray pasteOn = "\x1b[?2004h";
    QByteArray colouredA = dumpA;
    colouredA.insert(dumpA.indexOf('\n', 10) - 3, "\x1b[01;31m");
    colouredA.insert(colouredA.lastIndexOf(' '), "\x1b[0m");
    QTest::newRow("CSI around and inside a reply")
        << Chunks{pasteOff + colouredA + pasteOn + wire::prompt} << QList<int>{1} << QStringList{a}
        << noNewStage << 1;
    QTest::newRow("OSC ended by BEL and by ESC \\")
        << Chunks{"\x1b]0;fe 12 ab\x07" + dumpA + "\x1b]2;dead beef\x1b\\" + wire::prompt}
        << QList<int>{1} << QStringList{a} << noNewStage << 1;
    // The prompt match starts at the "root@" of the title, so the title is never ended.
    QTest::newRow("OSC cut by the prompt")
        << Chunks{dumpA + pasteOn + "\x1b]0;ab cd root@bmc: ~\x07\x1b[01;31mroot@\x1b[0mbmc:~# "}
        << QList<int>{1} << QStringList{a} << noNewStage << 1;
    QByteArray shiftedA = dumpA;
    shiftedA.insert(dumpA.indexOf(' ', 20), "\x1b"
                                            "7\x1b(B");
    QTest::newRow("two-byte and charset sequences")
        << Chunks{"\x1b=\x1b"
                  "8" +
                  shiftedA + "\x1b>" + wire::prompt}
        << QList<int>{1} << QStringList{a} << noNewStage << 1;
    QTest::newRow("sequence split over reads")
        << Chunks{pasteOff + dumpA + "\x1b[?20", "04h\x1b]0;1", "2\x07root@bmc:~# "}
        << QList<int>{0, 0, 1} << QStringList{a} << noNewStage << 1;

    // Lines with anything but hex digits and white space hold no part of a reply.
    QTest::newRow("echoed poll line")
        << Chunks{"ipmitool raw 0x36 0x6c 0xdf 0xdd 0x00 0x03\r\n" + reply(readingA())}
        << QList<int>{1} << QStringList{a} << noNewStage << 1;
    QByteArray kernelA = dumpA;
    kernelA.insert(dumpA.indexOf('\n') + 1,
                   "[ 1234.567890] usb 1-1: new high-speed USB device number 2 using ehci\r\n");
    QTest::newRow("kernel message with digits inside a reply")
        << Chunks{kernelA + wire::prompt} << QList<int>{1} << QStringList{a} << noNewStage << 1;
    const QByteArray ipmitoolError = "Unable to send RAW command (channel=0x0 netfn=0x36 lun=0x0 "
                                     "cmd=0x6c rsp=0xc3): Timeout\r\n";
    QTest::newRow("ipmitool error line before a reply")
        << Chunks{ipmitoolError + reply(readingA())} << QList<int>{1} << QStringList{a}
        << noNewStage << 1;
    QTest::newRow("ipmitool error alone dropped, next reply read")
        << Chunks{ipmitoolError + wire::prompt, reply(readingB())} << QList<int>{0, 1}
        << QStringList{b} << noNewStage << 1;
    QByteArray mixedA = dumpA;
    mixedA[dumpA.indexOf(' ', 50)] = 'g';
    QByteArray nulA = dumpA;
    nulA[dumpA.indexOf(' ', 50)] = '\0';
    QTest::newRow("hex line with another character dropped, next reply read")
        << Chunks{mixedA + wire::prompt + reply(readingB())} << QList<int>{1} << QStringList{b}
        << noNewStage << 1;
    // A terminal drops NUL and DEL wherever they come.
    QByteArray delA = dumpA;
    delA.insert(dumpA.indexOf(' ', 30) + 2, '\x7f');
    QTest::newRow("NUL for a blank inside a reply: the reading kept")
        << Chunks{nulA + wire::prompt + reply(readingB())} << QList<int>{2} << QStringList{a, b}
        << noNewStage << 2;
    QTest::newRow("DEL between two digits of a reply: the reading kept")
        << Chunks{delA + wire::prompt} << QList<int>{1} << QStringList{a} << noNewStage << 1;

    // "root@" and its "#" are on one line: a wall message names root@ a line before the "#"s
    // of its text and of the next prompt.
    const QByteArray wall = "\r\nBroadcast message from root@bmc (pts/0) (Sun Dec 20 19:40:02 "
                            "2026):\r\n\r\nfan test # 2 at 20:00\r\n\r\n";
    QTest::newRow("root@, line feed, # is no prompt")
        << Chunks{reply(readingA()) + wall, reply(readingB())} << QList<int>{1, 2}
        << QStringList{a, b} << noNewStage << 2;
    // Colour between "root" and "@", as a prompt set up with \u in colour prints it.
    QTest::newRow("prompt coloured between root and @")
        << Chunks{dumpA + "\x1b[1;31mroot\x1b[0m@bmc:~# "} << QList<int>{1} << QStringList{a}
        << noNewStage << 1;

    // The digit of a CSI would make up for the one lost or take the place of one gained.
    QTest::newRow("95 hex digits and a CSI with a digit dropped, next reply read")
        << Chunks{"\x1b[1m" + lostDigit + wire::prompt + reply(readingB())} << QList<int>{1}
        << QStringList{b} << noNewStage << 1;
    QTest::newRow("97 hex digits around a CSI dropped, next reply read")
        << Chunks{extraDigit + "\x1b[0m" + wire::prompt + reply(readingB())} << QList<int>{1}
        << QStringList{b} << noNewStage << 1;

    const QVector<int> allMissing(24, 0xFF);
    QTest::newRow("all FF is 24 NaN, no control step")
        << Chunks{reply(allMissing)} << QList<int>{1} << QStringList{wire::readingText(allMissing)}
        << noNewStage << 0;

    QVector<int> extremes{0xFE, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (int i = 6; i < 24; ++i)
        extremes << (i % 2 ? 0x00 : 0xFE);
    // Decoded as such, then found implausible: the heaters go off instead of a control step.
    QTest::newRow("FE is 254, 00 is 0")
        << Chunks{reply(extremes)} << QList<int>{1} << QStringList{wire::readingText(extremes)}
        << noNewStage << tripsTheChecks;

    QTest::newRow("second byte FF has no effect")
        << Chunks{wire::consoleReply(readingA(), 0xFF)} << QList<int>{1} << QStringList{a}
        << noNewStage << 1;

    // The cut after a prompt is in bytes: 温度 is two characters but six bytes, so a cut
    // counted in characters would fall eight bytes short and leave "-bmc:~#", with the hex
    // digits b and c, in front of B.
    const QStringList linesA = QString::fromLatin1(dumpA).split('\n', Qt::SkipEmptyParts);
    QByteArray junkA = "温度\n" + linesA[0].toLatin1() + "\n\xFF\xFE\n" + linesA[1].toLatin1() +
                       "\n" + QByteArray(1, '\0') + "\n" + linesA[2].toLatin1() + "\n";
    QTest::newRow("UTF-8, invalid bytes and NUL before the prompt")
        << Chunks{junkA + "root@温度-bmc:~# " + reply(readingB()), "\n"} << QList<int>{2, 2}
        << QStringList{a, b} << noNewStage << 2;

    QTest::newRow("white space after the prompt leads the next reply")
        << Chunks{dumpA + "root@bmc:~#", " \t\r\n ", dump(readingB()) + wire::prompt}
        << QList<int>{1, 1, 2} << QStringList{a, b} << noNewStage << 2;

    QTest::newRow("stage -1: emitted, no control step")
        << Chunks{reply(readingA())} << QList<int>{1} << QStringList{a} << -1 << 0;
    QTest::newRow("a row past the stage table: emitted, no control step")
        << Chunks{reply(readingA())} << QList<int>{1} << QStringList{a} << panelStageCount << 0;

    // 60 KiB of lines of hex digits, then 16 KiB of lines of a letter that is no hex digit:
    // past 64 KiB only the newest 4 KiB are kept, none of them a digit, so the reply that
    // follows decodes alone.
    Chunks flood;
    for (int i = 0; i < 15; ++i)
        flood << filler(4096, "0123456789abcde\n");
    for (int i = 0; i < 4; ++i)
        flood << filler(4096, "zzzzzzzzzzzzzzz\n");
    QTest::newRow("past 64 KiB without a prompt the newest 4 KiB stay")
        << (flood + Chunks{reply(readingA())}) << zerosThenOne(int(flood.size())) << QStringList{a}
        << noNewStage << 1;

    // A prompt head that never got its "#" must not outlive the cut.
    Chunks staleHead{"root@bmc:~"};
    for (int i = 0; i < 17; ++i)
        staleHead << filler(4096, "zzzzzzzzzzzzzzz\n");
    QTest::newRow("prompt head without # is dropped with the old bytes")
        << (staleHead + Chunks{reply(readingA())}) << zerosThenOne(int(staleHead.size()))
        << QStringList{a} << noNewStage << 1;
}

void CollectorTest::collect()
{
    QFETCH(Chunks, chunks);
    QFETCH(QList<int>, readingsAfter);
    QFETCH(QStringList, readings);
    QFETCH(int, newStage);
    QFETCH(int, controlSteps);
    QCOMPARE(readingsAfter.size(), chunks.size());
    const bool trips = controlSteps == tripsTheChecks;
    if (trips)
        controlSteps = 0;

    const MotorIniFile positionFile;
    LogCapture log;
    FixtureRig fx;
    QVERIFY(fx.beginRegulation(rowOfStage(70)));
    if (newStage != noNewStage)
        fx.worker.onStartTest(newStage);
    QSignalSpy spy(&fx.worker, &SerialWorker::signalNewTemps);

    for (int i = 0; i < chunks.size(); ++i) {
        QVERIFY2(fx.console.write(chunks[i]), qPrintable(QString("chunk %1 not read").arg(i)));
        QVERIFY2(spy.count() == readingsAfter[i],
                 qPrintable(QString("after chunk %1: %2 readings instead of %3")
                                .arg(i)
                                .arg(spy.count())
                                .arg(readingsAfter[i])));
    }

    QStringList got;
    for (const QList<QVariant> &args : qAsConst(spy))
        got << wire::readingText(args.at(0).value<QVector<double>>());
    QCOMPARE(got, readings);
    QStringList lines;
    for (const QString &r : qAsConst(readings))
        lines << "temps " + r;
    QCOMPARE(log.startingWith("temps"), lines);
    QCOMPARE(log.countStartingWith("duty = "), controlSteps);
    // Each reading is controlled before the next one is taken.
    QStringList steps, expectedSteps;
    for (const QString &line : log.lines())
        if (line.startsWith("temps ") || line.startsWith("duty = "))
            steps << line.left(5);
    for (int i = 0; i < readings.size(); ++i)
        expectedSteps << "temps" << (controlSteps ? QStringList{"duty "} : QStringList{});
    QCOMPARE(steps, expectedSteps);

    if (newStage == noNewStage) {
        // Nothing but the control frames of the readings: the lift is at 0 and may not go down.
        QCOMPARE(fx.cpld.readFor(100).toHex(),
                 (trips ? wire::controlFrame(0, 100)
                        : wire::controlFrame(100, 10).repeated(controlSteps))
                     .toHex());
        QCOMPARE(log.countStartingWith(logtext::safetyTrip), trips ? 1 : 0);
    } else {
        // A start request in regulation leaves the poll running.
        fx.bmc.drain();
        QVERIFY(awaitPoll(fx.bmc));
    }
}

QTEST_GUILESS_MAIN(CollectorTest)
#include "tst_bmc_collector.moc"
