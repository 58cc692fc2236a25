#include "absentdevice.h"
#include "fixturerig.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

namespace {

QVector<int> reading(int base)
{
    QVector<int> degrees;
    for (int i = 0; i < 24; ++i)
        degrees << base + i;
    return degrees;
}

QString lastReading(const QSignalSpy &spy)
{
    return wire::readingText(spy.last().at(0).value<QVector<double>>());
}

// Qt's own warning for a write or flush on a port that is not open.
int writesToClosedPort(const LogCapture &log)
{
    int n = 0;
    for (const QString &line : log.lines())
        n += line.contains("device not open") ? 1 : 0;
    return n;
}

// QObject::receivers is protected; a member pointer formed in a subclass reaches it on any
// object.
struct Receivers : QObject
{
    static int of(const QObject *sender, const char *signal)
    {
        return (sender->*(&Receivers::receivers))(signal);
    }
};

// How many slots the worker's port on that device runs per readyRead; -1 without such a port.
int readersOf(const SerialWorker &worker, const QString &path)
{
    for (const QSerialPort *port : worker.findChildren<QSerialPort *>())
        if (path.endsWith('/' + port->portName()))
            return Receivers::of(port, SIGNAL(readyRead()));
    return -1;
}

// Two poll periods and some.
constexpr int severalPollsMs = 1300;

} // namespace

class LinkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void open_data();
    void open();
    void hangUpClosesAndNewPortIsRead();
    void newPortStartsWithEmptyBuffer_data();
    void newPortStartsWithEmptyBuffer();
    void reopenReplacesEarlierPort();
    void reopenSamePort();
    void repeatedStageSwitchReadsOnce();
    void pollSkippedWithoutOpenPort_data();
    void pollSkippedWithoutOpenPort();
};

void LinkTest::initTestCase()
{
    qRegisterMetaType<QVector<double>>();
}

void LinkTest::open_data()
{
    QTest::addColumn<QString>("device"); // empty: a live console
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("a live device") << QString() << QStringList{"bmc串口打开成功"};
    QTest::newRow("no such device")
        << absentDevice()
        << QStringList{"bmc串口打开失败",
                       "bmc串口 " + absentDevice() + ": No such file or directory"};
}

void LinkTest::open()
{
    QFETCH(QString, device);
    QFETCH(QStringList, lines);

    const MotorIniFile positionFile;
    LogCapture log;
    PtyEnd console;
    SerialWorker worker;
    worker.start();
    worker.openBMCSerial(device.isEmpty() ? console.path() : device);
    QCOMPARE(log.startingWith("bmc串口"), lines);
}

void LinkTest::hangUpClosesAndNewPortIsRead()
{
    const MotorIniFile positionFile;
    LogCapture log;
    PtyEnd replacement;
    ReadPacer replacementConsole(replacement);
    FixtureRig fx;
    QVERIFY(fx.beginRegulation(rowOfStage(70)));
    QSignalSpy spy(&fx.worker, &SerialWorker::signalNewTemps);
    QVERIFY(fx.console.write(wire::consoleReply(reading(30))));
    QCOMPARE(spy.count(), 1);

    fx.bmc.hangUp();

    QTRY_COMPARE_WITH_TIMEOUT(log.countStartingWith("bmc串口断开"), 1, 3000);
    const QString line = log.startingWith("bmc串口断开").first();
    QVERIFY2(line.startsWith("bmc串口断开 ") && line.size() > int(qstrlen("bmc串口断开 ")),
             qPrintable(line));
    // The closed port is neither reported again nor written to by the polls that follow.
    QTest::qWait(severalPollsMs);
    QCOMPARE(log.countStartingWith("bmc串口断开"), 1);
    QCOMPARE(writesToClosedPort(log), 0);

    fx.worker.openBMCSerial(replacement.path());
    QCOMPARE(log.count("bmc串口打开成功"), 2);
    const QByteArray seen = replacement.readUntil(wire::pollLine, 3000);
    QCOMPARE(seen, wire::echoOff + wire::pollLine);
    QVERIFY(replacementConsole.write(wire::consoleReply(reading(40))));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(lastReading(spy), wire::readingText(reading(40)));
    QCOMPARE(log.countStartingWith("bmc串口断开"), 1);
}

void LinkTest::newPortStartsWithEmptyBuffer_data()
{
    QTest::addColumn<bool>("hangUp");

    QTest::newRow("port replaced") << false;
    QTest::newRow("port closed on a hang-up, then replaced") << true;
}

// What the old console left half written must not join the new console's first reply.
void LinkTest::newPortStartsWithEmptyBuffer()
{
    QFETCH(bool, hangUp);
    const MotorIniFile positionFile;
    LogCapture log;
    PtyEnd replacement;
    ReadPacer replacementConsole(replacement);
    FixtureRig fx;
    QVERIFY(fx.beginRegulation(rowOfStage(70)));
    QSignalSpy spy(&fx.worker, &SerialWorker::signalNewTemps);

    // A reply, and the head of its prompt without the "#".
    QVERIFY(fx.console.write(wire::hexDump(wire::replyBytes(reading(30))) + "root@bmc:~"));
    if (hangUp) {
        fx.bmc.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(log.countStartingWith("bmc串口断开"), 1, 3000);
    }
    fx.worker.openBMCSerial(replacement.path());
    QVERIFY(replacementConsole.write(wire::consoleReply(reading(40))));

    QCOMPARE(spy.count(), 1);
    QCOMPARE(lastReading(spy), wire::readingText(reading(40)));
}

void LinkTest::reopenReplacesEarlierPort()
{
    const MotorIniFile positionFile;
    LogCapture log;
    PtyEnd second;
    ReadPacer secondConsole(second);
    FixtureRig fx;
    QVERIFY(fx.beginRegulation(rowOfStage(70)));
    QSignalSpy spy(&fx.worker, &SerialWorker::signalNewTemps);

    fx.worker.openBMCSerial(second.path());
    fx.bmc.drain();

    QCOMPARE(second.readUntil(wire::pollLine, 3000), wire::echoOff + wire::pollLine);
    // The first port is closed: it gets no polls and nothing reads what arrives on it.
    QVERIFY(!fx.bmc.readFor(severalPollsMs).contains(wire::pollLine));
    QVERIFY(!fx.console.write(wire::consoleReply(reading(30)), 500));
    QCOMPARE(spy.count(), 0);

    // One reader on the new port, and it reads both replies of a read.
    QCOMPARE(readersOf(fx.worker, second.path()), 1);
    QVERIFY(secondConsole.write(wire::consoleReply(reading(40)) + wire::consoleReply(reading(50))));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(wire::readingText(spy.at(0).at(0).value<QVector<double>>()),
             wire::readingText(reading(40)));
    QCOMPARE(lastReading(spy), wire::readingText(reading(50)));
    QCOMPARE(writesToClosedPort(log), 0);
}

// Connecting the same port again must not be blocked by the worker's own earlier port.
void LinkTest::reopenSamePort()
{
    const MotorIniFile positionFile;
    LogCapture log;
    FixtureRig fx;
    QVERIFY(fx.beginRegulation(rowOfStage(70)));
    QSignalSpy spy(&fx.worker, &SerialWorker::signalNewTemps);

    fx.worker.openBMCSerial(fx.bmc.path());

    QCOMPARE(log.count("bmc串口打开成功"), 2);
    QCOMPARE(log.count("bmc串口打开失败"), 0);
    QVERIFY(fx.bmc.readUntil(wire::echoOff, 3000).endsWith(wire::echoOff));
    QVERIFY(awaitPoll(fx.bmc));
    QCOMPARE(readersOf(fx.worker, fx.bmc.path()), 1);
    QVERIFY(fx.console.write(wire::consoleReply(reading(30)) + wire::consoleReply(reading(40))));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(writesToClosedPort(log), 0);
}

void LinkTest::repeatedStageSwitchReadsOnce()
{
    const MotorIniFile positionFile;
    FixtureRig fx;
    QVERIFY(fx.beginRegulation(rowOfStage(70)));
    QSignalSpy spy(&fx.worker, &SerialWorker::signalNewTemps);

    // A second qualifying temperature starts the regulation again, 200 ms later.
    fx.cpld.write(wire::temperatureFrame(75));
    QTest::qWait(400);
    QVERIFY(awaitPoll(fx.bmc));

    QCOMPARE(readersOf(fx.worker, fx.bmc.path()), 1);
    QVERIFY(fx.console.write(wire::consoleReply(reading(30)) + wire::consoleReply(reading(40))));
    QCOMPARE(spy.count(), 2);
}

void LinkTest::pollSkippedWithoutOpenPort_data()
{
    QTest::addColumn<QString>("firstPort");

    QTest::newRow("no port yet") << QString();
    QTest::newRow("port failed to open") << QString("/nonexistent/ttyBMC");
}

void LinkTest::pollSkippedWithoutOpenPort()
{
    QFETCH(QString, firstPort);
    const MotorIniFile positionFile;
    LogCapture log;
    FixtureRig fx;
    QSignalSpy spy(&fx.worker, &SerialWorker::signalNewTemps);

    fx.worker.start();
    fx.worker.openCPLDSerial(fx.cpld.path());
    if (!firstPort.isEmpty()) {
        fx.worker.openBMCSerial(firstPort);
        QCOMPARE(log.count("bmc串口打开失败"), 1);
    }
    fx.worker.onStartTest(rowOfStage(70));
    fx.cpld.write(wire::temperatureFrame(70));
    QTest::qWait(severalPollsMs);
    QCOMPARE(writesToClosedPort(log), 0);

    // A port opened once regulation runs is polled and read.
    fx.worker.openBMCSerial(fx.bmc.path());
    QCOMPARE(fx.bmc.readUntil(wire::pollLine, 3000), wire::echoOff + wire::pollLine);
    QVERIFY(fx.console.write(wire::consoleReply(reading(30))));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(lastReading(spy), wire::readingText(reading(30)));
}

QTEST_GUILESS_MAIN(LinkTest)
#include "tst_bmc_link.moc"
