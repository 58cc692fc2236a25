#include "bashconsole.h"
#include "faultlog.h"
#include "logcapture.h"
#include "logtexts.h"
#include "motorinifile.h"
#include "ptyend.h"
#include "serialworker.h"
#include "stages.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int interruptsWanted = 2;

} // namespace

// Root shells whose default prompt has no "root@": no reading, and Ctrl-C with a poll every
// 10 s, as an operator would try.
class ForeignShellsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noRootPrompt_data();
    void noRootPrompt();
};

void ForeignShellsTest::initTestCase()
{
    qRegisterMetaType<QVector<double>>();
    qRegisterMetaType<FixtureFault>();
}

void ForeignShellsTest::noRootPrompt_data()
{
    QTest::addColumn<QByteArray>("shell");
    // The end of the prompt the shell shows.
    QTest::addColumn<QString>("promptEnd");

    QTest::newRow("zsh, its default prompt") << QByteArray("exec zsh -f -i") << "# ";
    QTest::newRow("busybox ash, its default prompt") << QByteArray("exec busybox sh -i") << "/ # ";
}

void ForeignShellsTest::noRootPrompt()
{
    QFETCH(QByteArray, shell);
    QFETCH(QString, promptEnd);

    const MotorIniFile positionFile;
    LogCapture log;
    BashConsole console(wire::hexDump(wire::replyBytes(wire::allChannels(50))), "vt220", QString());
    console.setShell(shell);
    QVERIFY2(console.start(), qPrintable(console.failure()));
    PtyEnd cpld;
    SerialWorker worker;
    QSignalSpy readings(&worker, &SerialWorker::signalNewTemps);
    const FaultLog faults(&worker, {FixtureFault::ConsoleSlow, FixtureFault::ConsoleLogin,
                                    FixtureFault::NoRootPrompt});

    worker.start();
    worker.openCPLDSerial(cpld.path());
    worker.openBMCSerial(console.linkPath());
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return console.printed().contains(promptEnd.toLatin1()) &&
                            console.printed().contains("stty -echo");
                 },
                 10000),
             console.printed().toPercentEncoding().constData());
    QTest::qWait(300);
    worker.onStartTest(rowOfStage(70));
    cpld.write(wire::temperatureFrame(70));
    QElapsedTimer clock;
    clock.start();

    QList<qint64> interrupts;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (log.count(logtext::consoleInterrupt) > interrupts.size())
                interrupts << clock.elapsed();
            return interrupts.size() == interruptsWanted;
        },
        25000));
    QTest::qWait(300);

    // Regulation begins 200 ms after the frame; 10 s later the first Ctrl-C, then every 10 s.
    QVERIFY2(interrupts[0] >= 9800 && interrupts[0] <= 11500,
             qPrintable(QString::number(interrupts[0])));
    const qint64 period = interrupts[1] - interrupts[0];
    QVERIFY2(period >= 9500 && period <= 10800, qPrintable(QString::number(period)));
    // Two polls, the second after 2 s without an answer, then Ctrl-C and a poll, twice.
    const QByteArray interruptAndPoll = "\x03" + wire::pollLine;
    QCOMPARE(console.typed(),
             wire::echoOff + wire::pollLine + wire::pollLine + interruptAndPoll + interruptAndPoll);
    // The shell ran the polls and printed their replies, but no root prompt came.
    QVERIFY(console.ipmitoolCalls().size() >= 2);
    QCOMPARE(readings.count(), 0);

    const QStringList noPrompt = log.startingWith(logtext::noRootPrompt);
    QCOMPARE(noPrompt.size(), 1);
    const QString lastLine = noPrompt[0].mid(int(sizeof(logtext::noRootPrompt)) - 1);
    QVERIFY2(lastLine.contains(promptEnd), qPrintable(lastLine));
    QVERIFY2(lastLine.size() < 400 && !lastLine.contains('\x1b'), qPrintable(lastLine));
    QVERIFY(!faults.isEmpty());
    for (const FixtureFault &fault : faults) {
        QCOMPARE(fault.kind, FixtureFault::NoRootPrompt);
        QVERIFY(fault.raised);
    }
    QCOMPARE(faults.at(0).detail, lastLine);
}

QTEST_GUILESS_MAIN(ForeignShellsTest)
#include "tst_bmc_foreignshells.moc"
