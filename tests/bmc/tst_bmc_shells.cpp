#include "bashconsole.h"
#include "faultlog.h"
#include "logcapture.h"
#include "logtexts.h"
#include "motorinifile.h"
#include "ptyend.h"
#include "serialworker.h"
#include "stages.h"
#include "wirebytes.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Gives 24 values that cycle through 45 to 51: index 6 gives 51, index 7 gives 45 again and index
// 23 gives 47. Neighbours differ, so a shifted or dropped channel shows up in the comparison.
QVector<int> boardReading()
{
    QVector<int> degrees;
    for (int i = 0; i < 24; ++i)
        degrees << 45 + i % 7;
    return degrees;
}

enum Expect { Readings, PollsStop };

// The shell's own stand-in for a BMC that logs an idle root shell out: the login prompt, then
// a password prompt for every name typed.
const QByteArray loggedOutByTmout = "TMOUT=2 bash --norc --noprofile -i\n"
                                    "printf '\\r\\nbmc login: '\n"
                                    "while read -r name; do printf 'Password: '; read -r pass;"
                                    " printf '\\r\\nLogin incorrect\\r\\nbmc login: '; done";

constexpr int readingsWanted = 6;
// Past the moment a console without a prompt would get Ctrl-C.
constexpr int pastInterruptMs = 11000;

} // namespace
// Stands at global scope, since the macro specialises a Qt template; without it the enum could not
// be a test data column.
Q_DECLARE_METATYPE(Expect)

class ShellsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bashConsole_data();
    void bashConsole();
};

void ShellsTest::initTestCase()
{
    // QSignalSpy can record an argument only if its type is known to the meta-type system.
    qRegisterMetaType<QVector<double>>();
    qRegisterMetaType<FixtureFault>();
}

void ShellsTest::bashConsole_data()
{
    QTest::addColumn<QByteArray>("shell"); // empty: bash itself
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QByteArray>("beforeReply");
    // Printed by the console before the test starts, or while it runs.
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<Expect>("expect");

    // The escape sequence splits the name, so the raw output never holds "root@" in one piece.
    QTest::newRow("prompt coloured between root and @")
        << QByteArray() << "\\[\\e[1;31m\\]root\\[\\e[0m\\]@\\h:~# " << QByteArray()
        << QByteArray("root\x1b[0m@") << Readings;
    // No "#" in it: the "root@" of its first line would have run to the next prompt's.
    QTest::newRow("wall message with root@ before every reply")
        << QByteArray() << "root@bmc:~# "
        << QByteArray("printf '\\r\\nBroadcast message from root@bmc (pts/1) (Sun Dec 20 "
                      "19:40:02 2026):\\r\\n\\r\\nThe fixture is serviced at 20:00\\r\\n\\r\\n'")
        << QByteArray("Broadcast message from root@bmc") << Readings;
    // TMOUT ends the inner bash after 2 s idle at its prompt, and the script then goes on to its
    // login loop.
    QTest::newRow("shell logged out by TMOUT to a login prompt")
        << loggedOutByTmout << "root@bmc:~# " << QByteArray() << QByteArray("bmc login: ")
        << PollsStop;
}

void ShellsTest::bashConsole()
{
    QFETCH(QByteArray, shell);
    QFETCH(QString, prompt);
    QFETCH(QByteArray, beforeReply);
    QFETCH(QByteArray, marker);
    QFETCH(Expect, expect);

    const MotorIniFile positionFile;
    LogCapture log;
    BashConsole console(wire::hexDump(wire::replyBytes(boardReading(), 0x3C)), "vt220", prompt);
    if (!shell.isEmpty())
        console.setShell(shell);
    console.setBeforeReply(beforeReply);
    QVERIFY2(console.start(), qPrintable(console.failure()));
    PtyEnd cpld;
    SerialWorker worker;
    QSignalSpy readings(&worker, &SerialWorker::signalNewTemps);
    const FaultLog faults(&worker, {FixtureFault::ConsoleSlow, FixtureFault::ConsoleLogin,
                                    FixtureFault::NoRootPrompt});

    worker.start();
    worker.openCPLDSerial(cpld.path());
    worker.openBMCSerial(console.linkPath());
    const QByteArray shownBeforeTest = expect == PollsStop ? marker : QByteArray("# ");
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QByteArray printed = console.printed();
                     const int echoed = printed.lastIndexOf("stty -echo");
                     return echoed >= 0 && printed.indexOf(shownBeforeTest, echoed) > echoed;
                 },
                 10000),
             console.printed().toPercentEncoding().constData());
    worker.onStartTest(rowOfStage(70));
    cpld.write(wire::temperatureFrame(70));

    if (expect == PollsStop) {
        QTest::qWait(pastInterruptMs);
        // Not one more line than the FRU's, typed at the root prompt: no poll, no Ctrl-C.
        QCOMPARE(console.typed(), wire::echoOff + wire::fruCommand);
        QCOMPARE(readings.count(), 0);
        QCOMPARE(log.count(logtext::consoleLogin), 1);
        QCOMPARE(log.countStartingWith(logtext::consoleInterrupt), 0);
        QCOMPARE(faults.count(), 1);
        const FixtureFault fault = faults.at(0);
        QCOMPARE(fault.kind, FixtureFault::ConsoleLogin);
        QVERIFY(fault.raised);
        return;
    }

    QVERIFY2(QTest::qWaitFor([&] { return readings.count() >= readingsWanted; }, 15000),
             qPrintable(QString("%1 readings; the console printed: %2")
                            .arg(readings.count())
                            .arg(QString::fromLatin1(console.printed().toPercentEncoding()))));
    QVERIFY(console.printed().contains(marker));
    // Not one reply lost: every poll the shell has run is a reading, but the one in hand.
    const int calls = console.ipmitoolCalls().size();
    QVERIFY2(readings.count() >= calls - 1,
             qPrintable(QString("%1 readings of %2 polls").arg(readings.count()).arg(calls)));
    for (const QList<QVariant> &args : qAsConst(readings))
        QCOMPARE(wire::readingText(args.at(0).value<QVector<double>>()),
                 wire::readingText(boardReading()));
    QCOMPARE(faults.count(), 0);
}

QTEST_GUILESS_MAIN(ShellsTest)
#include "tst_bmc_shells.moc"
