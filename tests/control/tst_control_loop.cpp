#include "logcapture.h"
#include "motorinifile.h"
#include "ptyend.h"
#include "readpacer.h"
#include "serialworker.h"
#include "stages.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <unistd.h>

namespace {

// Channels 0 to 5 at 69 °C, one degree below the target; the others only reach the chart.
QVector<int> steadyReading()
{
    QVector<int> degrees(24, 69);
    for (int i = 6; i < 24; ++i)
        degrees[i] = 20 + i;
    degrees[15] = 0xFF;
    return degrees;
}

// What the board link holds right now, read without spinning the event loop.
QByteArray pendingAt(const PtyEnd &end)
{
    QByteArray out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(end.masterFd(), buf, sizeof(buf))) > 0)
        out.append(buf, int(n));
    return out;
}

int indexStartingWith(const QStringList &lines, const QString &prefix)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(prefix))
            return i;
    return -1;
}

} // namespace

class ControlLoopTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void temperatureFrameToControlFrame();
};

void ControlLoopTest::initTestCase()
{
    qRegisterMetaType<QVector<double>>();
}

void ControlLoopTest::temperatureFrameToControlFrame()
{
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(5));
    LogCapture log;
    PtyEnd cpld;
    PtyEnd bmc;
    ReadPacer console(bmc);
    SerialWorker worker;
    QSignalSpy spy(&worker, &SerialWorker::signalNewTemps);
    // The reading reaches the chart before its frames reach the board.
    QList<QByteArray> boardBytesAtSignal;
    QObject::connect(&worker, &SerialWorker::signalNewTemps, &worker,
                     [&] { boardBytesAtSignal << pendingAt(cpld); });

    worker.start();
    worker.openCPLDSerial(cpld.path());
    worker.openBMCSerial(bmc.path());
    QCOMPARE(bmc.readExactly(wire::echoOff.size(), 3000), wire::echoOff);
    worker.onStartTest(rowOfStage(70));
    QElapsedTimer sinceFrame;
    cpld.write(wire::temperatureFrame(70));
    sinceFrame.start();

    // Polls begin with the start request: one poll period, 300 ms after the start of
    // regulation; nothing else on the console.
    QCOMPARE(bmc.readUntil(wire::pollLine, 5000), wire::pollLine);
    QVERIFY2(sinceFrame.elapsed() >= 450, qPrintable(QString::number(sinceFrame.elapsed())));
    QCOMPARE(cpld.readFor(50), QByteArray());

    QVERIFY(console.write(wire::consoleReply(steadyReading())));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(wire::readingText(spy.at(0).at(0).value<QVector<double>>()),
             wire::readingText(steadyReading()));
    QCOMPARE(boardBytesAtSignal, QList<QByteArray>{QByteArray()});
    // Error 1 from a fresh record: 4 + 0.01 + 2·(1 − 0)/0.5 = 8.01; fan 22.5.
    QCOMPARE(cpld.readFor(100).toHex(), (wire::liftDownPair + wire::controlFrame(8, 22)).toHex());

    // The next poll and reading: the record now carries integral 0.5 and last error 1,
    // so the duty falls to 4 + 0.02.
    QVERIFY(bmc.readUntil(wire::pollLine, 3000).endsWith(wire::pollLine));
    QVERIFY(console.write(wire::consoleReply(steadyReading())));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(cpld.readFor(100).toHex(), (wire::liftDownPair + wire::controlFrame(4, 22)).toHex());
    QCOMPARE(log.count("duty = 4.02 fanDuty = 22.5"), 1);
    QCOMPARE(positionFile.position(), 3);

    // The log tells the same story in order: the frame, the reading, the step, the duties.
    const QStringList lines = log.lines();
    const int frame = indexStartingWith(lines, "温度帧:");
    const int sensor = lines.indexOf("sensor温度:70");
    const int temps = indexStartingWith(lines, "temps ");
    const int step = lines.indexOf("4");
    const int duties = lines.indexOf("duty = 8.01 fanDuty = 22.5");
    QVERIFY2(frame >= 0 && frame < sensor && sensor < temps && temps < step && step < duties,
             qPrintable(lines.join(" | ")));
}

QTEST_GUILESS_MAIN(ControlLoopTest)
#include "tst_control_loop.moc"
