#include "absentdevice.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "ptyend.h"
#include "readpacer.h"
#include "serialworker.h"
#include "stages.h"
#include "wirebytes.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/resource.h>

// Opening the CPLD link, opening it again, and losing the far end as an unplug would.
class TestCpldLink : public QObject
{
    Q_OBJECT

private slots:
    void init() { MotorIniFile::remove(); }
    void cleanup() { MotorIniFile::remove(); }

    void open_data();
    void open();
    void reopenSameLiveDevice();
    void hangUpClosesThePort();
    void newPortStartsWithEmptyBuffer_data();
    void newPortStartsWithEmptyBuffer();
};

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A real event loop, not QTest::qWait's sleep-and-poll, so that a port signalling without
// end would burn the CPU and show in the figure.
double cpuShareOfOneSecond()
{
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuSeconds() - before;
}

// Qt's own warning for a write or flush on a port that is not open.
int writesToClosedPort(const LogCapture &log)
{
    int n = 0;
    for (const QString &line : log.lines())
        n += line.contains("device not open") ? 1 : 0;
    return n;
}

} // namespace

void TestCpldLink::open_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("a live device") << true << QStringList{"cpld串口打开成功"};
    QTest::newRow("no such device")
        << false
        << QStringList{"cpld串口打开失败",
                       "cpld串口 " + absentDevice() + ": No such file or directory"};
}

void TestCpldLink::open()
{
    QFETCH(bool, exists);
    QFETCH(QStringList, lines);

    LogCapture log;
    PtyEnd board;
    SerialWorker worker;
    worker.start();
    worker.openCPLDSerial(exists ? board.path() : absentDevice());
    QCOMPARE(log.startingWith("cpld串口"), lines);
}

void TestCpldLink::reopenSameLiveDevice()
{
    LogCapture log;
    PtyEnd board;
    SerialWorker worker;
    worker.start();
    worker.openCPLDSerial(board.path());
    worker.openCPLDSerial(board.path());
    QCOMPARE(log.count("cpld串口打开成功"), 2);

    // One port writes each tick once, and the board's frames are read once.
    const QByteArray restingTick = wire::requestFrame + wire::controlFrame(100, 30);
    worker.onStartTest(rowOfStage(40));
    QByteArray seen = board.readExactly(restingTick.size(), 2500);
    seen += board.readFor(100);
    QCOMPARE(seen.toHex(), restingTick.toHex());
    board.write(wire::temperatureFrame(33));
    QTRY_COMPARE(log.count("sensor温度:33"), 1);
    QTest::qWait(50);
    QCOMPARE(log.countStartingWith("温度帧:"), 1);
}

void TestCpldLink::hangUpClosesThePort()
{
    MotorIniFile::writeText("[Motor]\nPosition=2\n");
    LogCapture log;
    auto board = std::make_unique<PtyEnd>();
    SerialWorker worker;
    worker.start();
    worker.openCPLDSerial(board->path());
    QCOMPARE(log.count("cpld串口打开成功"), 1);

    board->hangUp();
    const double cpu = cpuShareOfOneSecond();
    QCOMPARE(log.countStartingWith("cpld串口断开 "), 1);
    QVERIFY2(cpu < 0.5, qPrintable(QString("%1 s of CPU in 1 s after the hang-up").arg(cpu)));

    // The ticks' steps down cannot reach the board: not counted, not saved; and the closed
    // port is not written to.
    log.clear();
    worker.onStartTest(rowOfStage(40));
    QTRY_COMPARE_WITH_TIMEOUT(log.countStartingWith("a = "), 3, 4500);
    QCOMPARE(log.count("2"), 3);
    QCOMPARE(MotorIniFile::readText(), QByteArray("[Motor]\nPosition=2\n"));
    QCOMPARE(log.countStartingWith("cpld串口断开 "), 0);
    QCOMPARE(writesToClosedPort(log), 0);

    // A new device: frames flow both ways again, and the next step counts.
    board = std::make_unique<PtyEnd>();
    worker.openCPLDSerial(board->path());
    QCOMPARE(log.count("cpld串口打开成功"), 1);
    const QByteArray stepping =
        wire::requestFrame + wire::liftDownPair + wire::controlFrame(100, 30);
    QByteArray seen = board->readExactly(stepping.size(), 2500);
    QCOMPARE(seen.toHex(), stepping.toHex());
    QCOMPARE(MotorIniFile::readText(), QByteArray("[Motor]\nPosition=1\n"));
    board->write(wire::temperatureFrame(40));
    QTRY_COMPARE(log.count("sensor温度:40"), 1);
}

void TestCpldLink::newPortStartsWithEmptyBuffer_data()
{
    QTest::addColumn<bool>("hangUp");

    QTest::newRow("port replaced") << false;
    QTest::newRow("port closed on a hang-up, then replaced") << true;
}

// The head of a frame from the old board must not swallow the new board's first frame.
void TestCpldLink::newPortStartsWithEmptyBuffer()
{
    QFETCH(bool, hangUp);
    LogCapture log;
    PtyEnd oldBoard;
    ReadPacer oldLine(oldBoard);
    PtyEnd newBoard;
    SerialWorker worker;
    worker.start();
    worker.openCPLDSerial(oldBoard.path());

    QVERIFY(oldLine.write(wire::temperatureFrame(33).left(20)));
    if (hangUp) {
        oldBoard.hangUp();
        QTRY_COMPARE(log.countStartingWith("cpld串口断开 "), 1);
    }
    worker.openCPLDSerial(newBoard.path());
    newBoard.write(wire::temperatureFrame(40));

    QTRY_COMPARE(log.count("sensor温度:40"), 1);
    QCOMPARE(log.countStartingWith("温度帧:"), 1);
    QCOMPARE(log.count("CRC错误"), 0);
}

QTEST_GUILESS_MAIN(TestCpldLink)
#include "tst_cpld_link.moc"
