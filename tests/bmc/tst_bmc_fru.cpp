#include "bashconsole.h"
#include "fixturerig.h"
#include "fruprint.h"
#include "logcapture.h"
#include "logtexts.h"
#include "motorinifile.h"
#include "ptyend.h"
#include "serialworker.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// The stand-in's answer to "fru print 0", before the poll reply it prints for anything else.
QByteArray fruCase(const QByteArray &script)
{
    return "if [ \"$1\" = fru ]; then\n" + script + "\nexit 0\nfi";
}

QByteArray printing(const QByteArray &fru, int afterSeconds)
{
    return fruCase("sleep " + QByteArray::number(afterSeconds) + "\ncat <<'END_OF_FRU'\n" + fru +
                   "END_OF_FRU");
}

// Long enough that the polls would have begun meanwhile.
constexpr int fruSeconds = 2;
// The FRU's limit, and a little more for a loaded machine.
constexpr int fruLimitMs = 10000;
constexpr int slackMs = 3000;

const QRegularExpression readingLine("^temps( \\d+){24}$");

struct Panel
{
    explicit Panel(BashConsole &console)
    {
        worker.start();
        worker.openCPLDSerial(cpld.path());
        worker.openBMCSerial(console.linkPath());
        // Regulation at once: polls are due while the FRU is read.
        worker.onStartTest(1);
        cpld.write(wire::temperatureFrame(70));
    }

    PtyEnd cpld;
    SerialWorker worker;
};

bool awaitTyped(const BashConsole &console, const QByteArray &bytes, int timeoutMs)
{
    return QTest::qWaitFor([&] { return console.typed().contains(bytes); }, timeoutMs);
}

} // namespace

// At each connect the panel reads the board's FRU from a real shell, before any poll.
class FruTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fruBeforeThePolls_data();
    void fruBeforeThePolls();
    void noFruReply();
    void noFruCommandAtALoginPrompt();
    void echoOffAnsweredAfterTheFirstPrompt();
    void readingsBeforeTheFru();
};

void FruTest::initTestCase()
{
    qRegisterMetaType<QVector<double>>();
}

void FruTest::fruBeforeThePolls_data()
{
    QTest::addColumn<QByteArray>("fru");
    QTest::addColumn<QString>("line");
    QTest::newRow("a board's FRU")
        << fruPrintWithSerial << "board FRU: serial ZM18AS011234; part X11DPU-R; product X11DPU";
    QTest::newRow("a FRU without serials")
        << fruPrintWithoutSerial << "board FRU: none (no board serial in the FRU)";
    QTest::newRow("no ipmitool FRU at all")
        << QByteArray("Device not present (Requested sensor, data, or record not found)\r\n")
        << "board FRU: none (no board serial in the FRU)";
}

void FruTest::fruBeforeThePolls()
{
    QFETCH(QByteArray, fru);
    QFETCH(QString, line);

    const MotorIniFile positionFile;
    LogCapture log;
    BashConsole console(wire::hexDump(wire::replyBytes(wire::allChannels(66))), "vt220");
    console.setBeforeReply(printing(fru, fruSeconds));
    QVERIFY2(console.start(), qPrintable(console.failure()));
    Panel panel(console);
    QSignalSpy readings(&panel.worker, &SerialWorker::signalNewTemps);

    QVERIFY2(awaitTyped(console, wire::fruCommand, 5000), console.typed().constData());
    // The polls wait for the FRU, though their time has come.
    QTest::qWait(fruSeconds * 1000 - 500);
    QCOMPARE(console.typed(), wire::echoOff + wire::fruCommand);
    QCOMPARE(readings.count(), 0);

    QVERIFY2(QTest::qWaitFor([&] { return readings.count() >= 3; }, 5000),
             console.printed().toPercentEncoding().constData());
    QCOMPARE(log.countStartingWith(logtext::boardFru), 1);
    QCOMPARE(log.count(line), 1);
    const QStringList lines = log.lines();
    QVERIFY(lines.indexOf(line) < lines.indexOf(readingLine));
    QVERIFY(console.typed().startsWith(wire::echoOff + wire::fruCommand + wire::pollLine));
    const QStringList calls = console.ipmitoolCalls();
    QCOMPARE(calls.first(), QString("fru print 0"));
    QCOMPARE(calls.count("fru print 0"), 1);
    // Every reading is the board's, the FRU's text none of them.
    for (const QList<QVariant> &args : qAsConst(readings))
        QCOMPARE(wire::readingText(args.at(0).value<QVector<double>>()),
                 wire::readingText(wire::allChannels(66)));
}

// A console that prints nothing for the FRU: the polls wait its limit, then go on.
void FruTest::noFruReply()
{
    const MotorIniFile positionFile;
    LogCapture log;
    BashConsole console(wire::hexDump(wire::replyBytes(wire::allChannels(66))), "vt220");
    console.setBeforeReply(fruCase("sleep 60"));
    QVERIFY2(console.start(), qPrintable(console.failure()));
    Panel panel(console);

    QVERIFY2(awaitTyped(console, wire::fruCommand, 5000), console.typed().constData());
    QElapsedTimer sinceFru;
    sinceFru.start();
    QTest::qWait(fruLimitMs - 1000);
    QCOMPARE(console.typed(), wire::echoOff + wire::fruCommand);
    QCOMPARE(log.countStartingWith(logtext::boardFru), 0);

    QVERIFY(QTest::qWaitFor(
        [&] { return log.count("board FRU: none (no FRU reply in 10 s)") == 1; }, slackMs));
    QVERIFY(sinceFru.elapsed() >= fruLimitMs - 500);
    QVERIFY2(awaitTyped(console, wire::pollLine, slackMs), console.typed().constData());
    QVERIFY(console.typed().startsWith(wire::echoOff + wire::fruCommand + wire::pollLine));
    QCOMPARE(log.countStartingWith(logtext::boardFru), 1);
}

// "stty -echo" typed at a login prompt is a user name; the FRU command would be a password.
void FruTest::noFruCommandAtALoginPrompt()
{
    const MotorIniFile positionFile;
    LogCapture log;
    BashConsole console(QByteArray(), "vt220", QString());
    console.setShell("printf 'bmc login: '\n"
                     "while read -r name; do printf 'Password: '; read -r pass;"
                     " printf '\\r\\nLogin incorrect\\r\\nbmc login: '; done");
    QVERIFY2(console.start(), qPrintable(console.failure()));
    PtyEnd cpld;
    SerialWorker worker;
    worker.start();
    worker.openBMCSerial(console.linkPath());

    QVERIFY(QTest::qWaitFor([&] { return console.printed().contains("Password: "); }, 5000));
    QVERIFY(QTest::qWaitFor(
        [&] { return log.count("board FRU: none (the console asks for a login)") == 1; }, 3000));
    QTest::qWait(1000);
    QCOMPARE(console.typed(), wire::echoOff);
    QCOMPARE(log.countStartingWith(logtext::boardFru), 1);
}

// The shell's first prompt, shown only as the port opened, is taken for the answer to
// "stty -echo"; the real answer, behind the echo of its line, is not the FRU's.
void FruTest::echoOffAnsweredAfterTheFirstPrompt()
{
    const MotorIniFile positionFile;
    LogCapture log;
    FixtureRig fx;
    fx.worker.start();
    fx.worker.openBMCSerial(fx.bmc.path());
    QCOMPARE(fx.bmc.readExactly(wire::echoOff.size(), 3000), wire::echoOff);

    QVERIFY(fx.console.write(wire::prompt));
    QCOMPARE(fx.bmc.readExactly(wire::fruCommand.size(), 3000), wire::fruCommand);
    QVERIFY(fx.console.write("stty -echo\r\n" + wire::prompt));
    QTest::qWait(100);
    QCOMPARE(log.countStartingWith(logtext::boardFru), 0);
    QVERIFY(fx.console.write(fruPrintWithSerial + wire::prompt));
    QTRY_COMPARE(log.count("board FRU: serial ZM18AS011234; part X11DPU-R; product X11DPU"), 1);
    QCOMPARE(log.countStartingWith(logtext::boardFru), 1);
    QCOMPARE(fx.bmc.readFor(300), QByteArray());
}

// A console still answering an earlier panel's polls gets no FRU command; its reading is left
// for regulation to throw away.
void FruTest::readingsBeforeTheFru()
{
    const MotorIniFile positionFile;
    LogCapture log;
    FixtureRig fx;
    fx.worker.start();
    fx.worker.openBMCSerial(fx.bmc.path());
    QCOMPARE(fx.bmc.readExactly(wire::echoOff.size(), 3000), wire::echoOff);

    QVERIFY(fx.console.write(wire::consoleReply(wire::allChannels(80))));
    QTRY_COMPARE(log.count("board FRU: none (the console prints readings)"), 1);
    QCOMPARE(fx.bmc.readFor(300), QByteArray());
    QCOMPARE(log.startingWith("temps").size(), 0);
}

QTEST_GUILESS_MAIN(FruTest)
#include "tst_bmc_fru.moc"
