#include "fixturerig.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "residentmemory.h"
#include "stages.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>
#include <poll.h>
#include <unistd.h>

namespace {

// Writes to the console far end what the line takes, while the program runs, until all is
// written or the line has taken nothing for stallMs; returns how much was taken. A line that
// nobody reads fills up and takes no more.
qint64 offer(PtyEnd &end, const QByteArray &bytes, int stallMs = 500)
{
    qint64 taken = 0;
    QElapsedTimer stalled;
    stalled.start();
    while (taken < bytes.size() && stalled.elapsed() < stallMs) {
        const ssize_t n = ::write(end.masterFd(), bytes.constData() + taken,
                                  size_t(qMin<qint64>(64 * 1024, bytes.size() - taken)));
        if (n > 0) {
            taken += n;
            stalled.restart();
        } else {
            pollfd p{end.masterFd(), POLLOUT, 0};
            ::poll(&p, 1, 1);
        }
        QCoreApplication::processEvents();
    }
    return taken;
}

// Kernel-style lines with digits and no prompt, as a chatty console prints them.
QByteArray chatter(int size)
{
    QByteArray out;
    for (int i = 0; out.size() < size; ++i)
        out += QByteArray("[ ") + QByteArray::number(1000 + i) + ".000000] usb 1-1: reset\r\n";
    return out.left(size);
}

QSerialPort *portOn(const SerialWorker &worker, const QString &path)
{
    for (QSerialPort *port : worker.findChildren<QSerialPort *>())
        if (path.endsWith('/' + port->portName()))
            return port;
    return nullptr;
}

enum When { BeforeStartRequest, WhileSwitchPending };

} // namespace
Q_DECLARE_METATYPE(When)

class StaleInputTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void regulationStartsFromFreshInput_data();
    void regulationStartsFromFreshInput();
};

void StaleInputTest::initTestCase()
{
    qRegisterMetaType<QVector<double>>();
}

void StaleInputTest::regulationStartsFromFreshInput_data()
{
    QTest::addColumn<QByteArray>("stale");
    QTest::addColumn<When>("when");

    // A reading of 80 °C would send the lift up and other duties than the fresh 60 °C one.
    const QByteArray oldReply = wire::consoleReply(wire::allChannels(80));
    // The answer to "stty -echo", then the reply to the last poll of a panel closed mid-test.
    QTest::newRow("a full reply before the start request")
        << "\r\n" + wire::prompt + oldReply << BeforeStartRequest;
    // Polls begin with the start request, and pre-heat ends with the frame: a reply that comes
    // after it is a reading of the stage, whose law it runs. Near the fresh one, so that no
    // check trips.
    QTest::newRow("a full reply while the switch is pending")
        << wire::consoleReply(wire::allChannels(62)) << WhileSwitchPending;
    QTest::newRow("a full reply and 8 MiB of prompt-less text before the start request")
        << oldReply + chatter(8 * 1024 * 1024) << BeforeStartRequest;
}

void StaleInputTest::regulationStartsFromFreshInput()
{
    QFETCH(QByteArray, stale);
    QFETCH(When, when);

    const MotorIniFile positionFile;
    LogCapture log;
    FixtureRig fx;
    QSignalSpy spy(&fx.worker, &SerialWorker::signalNewTemps);
    fx.worker.start();
    fx.worker.openCPLDSerial(fx.cpld.path());
    fx.worker.openBMCSerial(fx.bmc.path());
    QCOMPARE(fx.bmc.readExactly(wire::echoOff.size(), 3000), wire::echoOff);
    const QSerialPort *port = portOn(fx.worker, fx.bmc.path());
    QVERIFY(port);
    const long residentBefore = ResidentMemory::kib();

    if (when == BeforeStartRequest) {
        const qint64 taken = offer(fx.bmc, stale);
        // Unread console output costs bounded memory.
        QVERIFY2(port->bytesAvailable() <= 64 * 1024,
                 qPrintable(QString("%1 bytes taken, %2 held by the port")
                                .arg(taken)
                                .arg(port->bytesAvailable())));
        fx.worker.onStartTest(rowOfStage(70));
        fx.cpld.write(wire::temperatureFrame(70));
    } else {
        fx.worker.onStartTest(rowOfStage(70));
        fx.cpld.write(wire::temperatureFrame(70));
        QVERIFY(QTest::qWaitFor([&] { return log.count("sensor温度:70") == 1; }));
        QCOMPARE(offer(fx.bmc, stale), qint64(stale.size()));
        QTRY_COMPARE(spy.count(), 1);
    }
    const int earlier = spy.count();
    QVERIFY(awaitPoll(fx.bmc));
    QCOMPARE(spy.count(), earlier);
    QCOMPARE(log.countStartingWith("duty = "), earlier);

    QVERIFY(fx.answer(wire::allChannels(60)));
    QCOMPARE(spy.count(), earlier + 1);
    QCOMPARE(wire::readingText(spy.last().at(0).value<QVector<double>>()),
             wire::readingText(wire::allChannels(60)));
    QCOMPARE(log.countStartingWith("duty = "), earlier + 1);
    // The control frames are the readings' of this test: heaters 100, fans 10, the lift stays.
    QCOMPARE(fx.cpld.readFor(150).toHex(),
             wire::controlFrame(100, 10).repeated(earlier + 1).toHex());
    if (ResidentMemory::meaningful) {
        const long grownKib = ResidentMemory::kib() - residentBefore;
        QVERIFY2(grownKib < 16 * 1024, qPrintable(QString("grew by %1 KiB").arg(grownKib)));
    }
}

QTEST_GUILESS_MAIN(StaleInputTest)
#include "tst_bmc_staleinput.moc"
