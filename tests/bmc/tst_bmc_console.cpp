#include "bashconsole.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "ptyend.h"
#include "serialworker.h"
#include "wirebytes.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Channel 9 has no reading; the second bytes are not zero, as on a real board.
QVector<int> boardReading()
{
    QVector<int> degrees;
    for (int i = 0; i < 24; ++i)
        degrees << (i == 9 ? 0xFF : 40 + i);
    return degrees;
}

} // namespace

class ConsoleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pollsAreAnsweredByRealShell();
};

void ConsoleTest::initTestCase()
{
    qRegisterMetaType<QVector<double>>();
}

void ConsoleTest::pollsAreAnsweredByRealShell()
{
    const MotorIniFile positionFile;
    LogCapture log;
    BashConsole console(wire::hexDump(wire::replyBytes(boardReading(), 0x5A)));
    QVERIFY2(console.start(), qPrintable(console.failure()));
    PtyEnd cpld;
    SerialWorker worker;
    QSignalSpy spy(&worker, &SerialWorker::signalNewTemps);

    worker.start();
    worker.openCPLDSerial(cpld.path());
    worker.openBMCSerial(console.linkPath());
    QCOMPARE(log.count("bmc串口打开成功"), 1);
    // As at the fixture, the console has long shown its prompt again when the test starts.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QByteArray printed = console.printed();
            const int echoed = printed.lastIndexOf("stty -echo");
            return echoed >= 0 && printed.indexOf(wire::prompt, echoed) > echoed;
        },
        10000));
    worker.onStartTest(1);
    cpld.write(wire::temperatureFrame(70));

    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 3, 15000);

    const QString expected = wire::readingText(boardReading());
    for (const QList<QVariant> &args : qAsConst(spy))
        QCOMPARE(wire::readingText(args.at(0).value<QVector<double>>()), expected);
    for (const QString &line : log.startingWith("temps"))
        QCOMPARE(line, "temps " + expected);

    // The shell ran exactly the poll command, each time with the echo of its terminal off.
    const QStringList calls = console.ipmitoolCalls();
    QVERIFY(calls.size() >= spy.count());
    for (const QString &call : calls)
        QCOMPARE(call, QString("raw 0x36 0x6c 0xdf 0xdd 0x00 0x03"));
    const QStringList settings =
        console.terminalSettings().split(QRegularExpression("[\\s;]+"), Qt::SkipEmptyParts);
    QVERIFY2(settings.contains("-echo"), qPrintable(console.terminalSettings()));

    const QByteArray typed = console.typed();
    QVERIFY2(typed.startsWith(wire::echoOff + wire::pollLine), typed.constData());

    // What the shell printed: the echo of the first line, typed while the echo was still on
    // and dropped by its length, then replies and prompts with no poll line coming back.
    const QByteArray printed = console.printed();
    QVERIFY(printed.contains("stty -echo"));
    QVERIFY2(!printed.contains("ipmitool"), printed.constData());
}

QTEST_GUILESS_MAIN(ConsoleTest)
#include "tst_bmc_console.moc"
