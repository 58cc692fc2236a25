/*
 * Types at the simulated console as the panel would and compares its output, mostly byte for byte,
 * with what a shell, a login prompt or a faulty line should show. Input goes in through receive(),
 * output is collected from the output signal, and poll replies are turned back into 48 bytes, two
 * per channel. Most tests switch the echo off first and clear the spy, so that the text left is
 * the reply and the prompt. Tests with a delay wait in the event loop; those with a plant time
 * call advance() and then followPlantTime().
 */
#include "consolereply.h"
#include "consoleside.h"
#include "thermalmodel.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The trailing space belongs to the prompt: replies are cut by this length, so a prompt of another
// length would leave remains in the decoded text.
const QByteArray kPrompt = "root@bmc:~# ";
// Holds no line end, so the tests add the CR themselves and can also compare the echoed line with
// it.
const QByteArray kPoll = "ipmitool raw 0x36 0x6c 0xdf 0xdd 0x00 0x03";

QByteArray allOutput(const QSignalSpy &spy)
{
    QByteArray bytes;
    for (const QList<QVariant> &arguments : spy)
        bytes += arguments.first().toByteArray();
    return bytes;
}

// The 48 bytes of a reply text, read the way the panel reads it.
QByteArray decodeReply(const QByteArray &text)
{
    QString compact = QString::fromLatin1(text);
    compact.remove(QRegularExpression(QStringLiteral("\\s+")));
    // fromHex() skips characters that are not hex digits but takes in those that are. An echoed
    // command or a kernel message left in the text would therefore add bytes instead of failing,
    // so callers strip them first.
    return QByteArray::fromHex(compact.toLatin1());
}

} // namespace

// Each test has its own plant and console, so echo state, login state and counters begin afresh in
// each test and data row.
class TestConsoleSide : public QObject
{
    Q_OBJECT

private slots:
    void startShowsPrompt();
    void lines_data();
    void lines();
    void pollReplyAfterEchoOff();
    void absentChannelsReadFF();
    void lateReplyComesAfterTheDelay();
    void escapeCodesFrameLinesAndPrompts();
    void echoStaysOnAfterSttyEchoOff();
    void kernelMessageInsideEveryPollReply();
    void slowShellRunsOneCommandAtATime();
    void ownPrompt_data();
    void ownPrompt();
    void ctrlCDropsWhatTheShellHasNotAnswered();
    void loginAfterLogout_data();
    void loginAfterLogout();
    void stalledConsoleWritesNothing();
    void fruPrint_data();
    void fruPrint();
    void stuckChannelsFromTheirPlantTime();
    void frozenReply_data();
    void frozenReply();
};

void TestConsoleSide::startShowsPrompt()
{
    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide console(&model, {});
    QSignalSpy spy(&console, &ConsoleSide::output);
    // The first prompt comes from start(). Tests that leave this call out expect no prompt ahead
    // of their first line.
    console.start();
    QCOMPARE(allOutput(spy), kPrompt);
}

void TestConsoleSide::lines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("unknown command, echoed")
        << QByteArray("ls -l\r") << QByteArray("ls -l\r\n-sh: ls: not found\r\n") + kPrompt;
    QTest::newRow("empty line, echoed") << QByteArray("\r") << QByteArray("\r\n") + kPrompt;
    // Two line ends give two prompts; counting CR and LF separately would give four.
    QTest::newRow("CR LF is one line end")
        << QByteArray("\r\n\r\n") << QByteArray("\r\n") + kPrompt + "\r\n" + kPrompt;
    QTest::newRow("LF alone ends a line") << QByteArray("\n") << QByteArray("\r\n") + kPrompt;
    // The stty line is itself still echoed. After it ls shows only its result, and the empty line
    // shows only a prompt, without the CR LF an echo would add.
    QTest::newRow("stty -echo turns echo off after its own line")
        << QByteArray("stty -echo\rls\r\r")
        << QByteArray("stty -echo\r\n") + kPrompt + "-sh: ls: not found\r\n" + kPrompt + kPrompt;
    // A line without its end gets its echo but no answer and no prompt.
    QTest::newRow("line split over reads is still one line") << QByteArray("l") << QByteArray("l");
}

void TestConsoleSide::lines()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide console(&model, {});
    QSignalSpy spy(&console, &ConsoleSide::output);
    // One byte per call, so the console has to remember a half-typed line, and a CR whose LF is
    // still to come, from one read to the next.
    for (const char c : input)
        console.receive(QByteArray(1, c));
    QCOMPARE(allOutput(spy), expected);
}

void TestConsoleSide::pollReplyAfterEchoOff()
{
    ThermalModel model(25.0, 63.5, 1);
    ConsoleSide console(&model, {});
    QSignalSpy spy(&console, &ConsoleSide::output);
    console.receive("stty -echo\r");
    spy.clear();

    console.receive(kPoll + "\r");

    const QByteArray text = allOutput(spy);
    QVERIFY(text.endsWith("\r\n" + kPrompt));
    // Cuts the prompt but keeps the CR LF before it, so the dump's three lines each count with
    // their own line end.
    const QByteArray reply = text.left(text.size() - kPrompt.size());
    QCOMPARE(reply.count('\n'), 3);
    const QByteArray bytes = decodeReply(reply);
    QCOMPARE(bytes.size(), 48);
    for (int channel = 0; channel < 24; ++channel) {
        // Channel n has its whole degrees at byte 2n and its tenths at 2n + 1, so channel 23 ends
        // at byte 47.
        const int whole = quint8(bytes.at(2 * channel));
        // The plant starts at 63.5; the range leaves room for channels that differ a little from
        // it.
        QVERIFY2(whole >= 61 && whole <= 65, qPrintable(QString::number(whole)));
        QVERIFY(quint8(bytes.at(2 * channel + 1)) <= 9);
    }
    QCOMPARE(console.counters().pollReplies, qint64(1));
}

void TestConsoleSide::absentChannelsReadFF()
{
    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide::Settings settings;
    // The first and the last channel, to catch an index that is off by one at either end: their
    // pairs start at bytes 0 and 46.
    settings.absentChannels = {0, 23};
    ConsoleSide console(&model, settings);
    QSignalSpy spy(&console, &ConsoleSide::output);
    console.receive("stty -echo\r");
    spy.clear();

    console.receive(kPoll + "\r");

    const QByteArray bytes = decodeReply(allOutput(spy).chopped(kPrompt.size()));
    QCOMPARE(bytes.size(), 48);
    QCOMPARE(bytes.mid(0, 2).toHex(), QByteArray("ff00"));
    QCOMPARE(bytes.mid(46, 2).toHex(), QByteArray("ff00"));
    // Channel 1, next to an absent one, must still give a reading.
    QVERIFY(quint8(bytes.at(2)) != 0xFF);
}

void TestConsoleSide::lateReplyComesAfterTheDelay()
{
    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide::Settings settings;
    settings.lateMs = 300;
    ConsoleSide console(&model, settings);
    QSignalSpy spy(&console, &ConsoleSide::output);
    QElapsedTimer clock;
    clock.start();

    console.receive("ls\r");
    console.receive("pwd\r");

    // The echo is the terminal's and comes at once; the shell's output waits.
    QCOMPARE(allOutput(spy), QByteArray("ls\r\npwd\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(allOutput(spy).endsWith("-sh: pwd: not found\r\n" + kPrompt), 10000);
    // Somewhat less than the 300 ms set, since a timer may fire a little early.
    QVERIFY(clock.elapsed() >= 270);
    // Both answers come in the order typed, each followed by its own prompt, and the delay loses
    // neither.
    QCOMPARE(allOutput(spy), QByteArray("ls\r\npwd\r\n-sh: ls: not found\r\n") + kPrompt +
                                 "-sh: pwd: not found\r\n" + kPrompt);
}

void TestConsoleSide::escapeCodesFrameLinesAndPrompts()
{
    // Bracketed paste on, the window title, then a coloured user name. In C++ a \x escape swallows
    // all hex digits that follow it; here a bracket or another escape comes next, so each one ends
    // where it should.
    const QByteArray prompt = "\x1b[?2004h\x1b]0;root@bmc: ~\x07\x1b[01;31mroot@\x1b[00mbmc:~# ";
    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide::Settings settings;
    settings.escapeCodes = true;
    ConsoleSide console(&model, settings);
    QSignalSpy spy(&console, &ConsoleSide::output);
    console.start();
    console.receive("stty -echo\r");
    console.receive("ls\r");

    // Each command line taken by the shell first switches bracketed paste off, before any output
    // of the command, and the next prompt switches it on again. The echo of stty comes before
    // that, and ls has no echo.
    QCOMPARE(allOutput(spy), prompt + "stty -echo\r\n" + "\x1b[?2004l\r" + prompt +
                                 "\x1b[?2004l\r-sh: ls: not found\r\n" + prompt);
}

void TestConsoleSide::echoStaysOnAfterSttyEchoOff()
{
    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide::Settings settings;
    settings.echoStaysOn = true;
    ConsoleSide console(&model, settings);
    QSignalSpy spy(&console, &ConsoleSide::output);
    console.receive("stty -echo\r");
    spy.clear();

    console.receive(kPoll + "\r");

    const QByteArray text = allOutput(spy);
    QVERIFY2(text.startsWith(kPoll + "\r\n"), text.constData());
    // Skips the echoed command and its CR LF; the hex digits in it would otherwise be decoded as
    // part of the reply.
    QCOMPARE(decodeReply(text.mid(kPoll.size() + 2).chopped(kPrompt.size())).size(), 48);
}

void TestConsoleSide::kernelMessageInsideEveryPollReply()
{
    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide::Settings settings;
    settings.kernelMessages = true;
    ConsoleSide console(&model, settings);
    QSignalSpy spy(&console, &ConsoleSide::output);
    console.receive("stty -echo\r");

    // Anchored at the start, so a message counts only if it has a line to itself. The digit asked
    // for in its text makes sure that the message could be mistaken for data.
    const QRegularExpression message(QStringLiteral("^\\[ *\\d+\\.\\d{6}\\] .*\\d.*$"));
    for (int i = 0; i < 8; ++i) {
        spy.clear();
        console.receive(kPoll + "\r");
        const QByteArray text = allOutput(spy).chopped(kPrompt.size());
        // One line is the message, with digits; the others are the dump.
        QByteArray dump;
        int messages = 0;
        // Splitting at LF leaves a CR on each line, which trimmed() removes for the match. The
        // empty piece after the last LF goes into the dump, where decodeReply() drops white space
        // anyway.
        for (const QByteArray &line : text.split('\n')) {
            if (message.match(QString::fromLatin1(line.trimmed())).hasMatch())
                ++messages;
            else
                dump += line + '\n';
        }
        QCOMPARE(messages, 1);
        // With the message taken out the dump must still be whole: the message may come between
        // its lines but must not replace or cut one.
        QCOMPARE(decodeReply(dump).size(), 48);
    }
    QCOMPARE(console.counters().kernelMessages, qint64(8));
    QCOMPARE(console.counters().pollReplies, qint64(8));
}

void TestConsoleSide::slowShellRunsOneCommandAtATime()
{
    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide::Settings settings;
    settings.slowMs = 200;
    ConsoleSide console(&model, settings);
    QSignalSpy spy(&console, &ConsoleSide::output);
    console.receive("stty -echo\r");
    // stty takes its 200 ms like any other command, so it has to finish before the clock starts.
    QTRY_VERIFY_WITH_TIMEOUT(allOutput(spy).endsWith(kPrompt), 5000);
    spy.clear();
    QElapsedTimer clock;
    clock.start();

    console.receive("ls\r");
    console.receive("pwd\r");

    // The second command starts once the first has ended.
    QTRY_VERIFY_WITH_TIMEOUT(allOutput(spy).endsWith("-sh: ls: not found\r\n" + kPrompt), 5000);
    const qint64 first = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(allOutput(spy).endsWith("-sh: pwd: not found\r\n" + kPrompt), 5000);
    QVERIFY2(first >= 180, qPrintable(QString::number(first)));
    // Commands run side by side would both end near 200 ms. Run in turn they need about 400, of
    // which 380 are asked for.
    QVERIFY2(clock.elapsed() >= 380, qPrintable(QString::number(clock.elapsed())));
    // Both lines were waiting at once: pwd had been typed before ls was answered.
    QCOMPARE(console.counters().mostLinesUnanswered, qint64(2));
}

void TestConsoleSide::ownPrompt_data()
{
    QTest::addColumn<bool>("escapeCodes");
    QTest::addColumn<QByteArray>("prompt");
    QTest::newRow("plain") << false << QByteArray("vm# ");
    // With a prompt of its own the console adds just the paste-mode code, not the title or colours
    // of the default prompt.
    QTest::newRow("escape codes") << true << QByteArray("\x1b[?2004hvm# ");
}

void TestConsoleSide::ownPrompt()
{
    QFETCH(bool, escapeCodes);
    QFETCH(QByteArray, prompt);
    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide::Settings settings;
    settings.prompt = "vm# ";
    settings.escapeCodes = escapeCodes;
    ConsoleSide console(&model, settings);
    QSignalSpy spy(&console, &ConsoleSide::output);
    console.start();
    console.receive("stty -echo\r");
    console.receive(kPoll + "\r");

    const QByteArray text = allOutput(spy);
    QVERIFY2(text.startsWith(prompt + "stty -echo\r\n"), text.constData());
    QVERIFY2(text.endsWith("\r\n" + prompt), text.constData());
    // One from start(), one after stty and one after the poll.
    QCOMPARE(text.count(prompt), 3);
    QVERIFY(!text.contains("root@"));
    QCOMPARE(console.counters().pollReplies, qint64(1));
}

void TestConsoleSide::ctrlCDropsWhatTheShellHasNotAnswered()
{
    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide::Settings settings;
    settings.slowMs = 200;
    ConsoleSide console(&model, settings);
    QSignalSpy spy(&console, &ConsoleSide::output);
    console.receive("stty -echo\r");
    QTRY_VERIFY_WITH_TIMEOUT(allOutput(spy).endsWith(kPrompt), 5000);
    // Forgets the output of stty, so that the exact comparisons below begin at the interrupt.
    spy.clear();

    // Two polls typed ahead of a slow shell and half a line, then Ctrl-C and a command.
    console.receive(kPoll + "\r" + kPoll + "\rip\x03ls\r");

    // The prompt of the interrupt comes at once; then the command, at the shell's pace.
    QCOMPARE(allOutput(spy), "\r\n" + kPrompt);
    QTRY_VERIFY_WITH_TIMEOUT(allOutput(spy).endsWith("-sh: ls: not found\r\n" + kPrompt), 5000);
    QCOMPARE(allOutput(spy), "\r\n" + kPrompt + "-sh: ls: not found\r\n" + kPrompt);
    // Neither poll is answered, not even the first, which the slow shell had already been given.
    QCOMPARE(console.counters().pollReplies, qint64(0));
    QCOMPARE(console.counters().interrupts, qint64(1));
    // stty, two polls and ls. The half line before Ctrl-C never got its line end and is not
    // counted.
    QCOMPARE(console.counters().linesReceived, qint64(4));
}

void TestConsoleSide::loginAfterLogout_data()
{
    // Stands at the head of each expected text, once, since the logout is announced before the
    // input arrives.
    const QByteArray loggedOut = "\r\ntimed out waiting for input: auto-logout\r\n\r\nbmc login: ";
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("attempts");

    QTest::newRow("logged out") << QByteArray() << loggedOut << 0;
    // login turns the echo back on for the name and off for the password.
    QTest::newRow("a poll is taken for a name")
        << kPoll + "\r" << loggedOut + kPoll + "\r\nPassword: " << 1;
    // The second poll is not echoed, being a password. It adds no attempt either: attempts count
    // names entered, not passwords refused.
    QTest::newRow("the next line is the password")
        << kPoll + "\r" + kPoll + "\r"
        << loggedOut + kPoll + "\r\nPassword: \r\nLogin incorrect\r\nbmc login: " << 1;
    QTest::newRow("empty line, no attempt")
        << QByteArray("\r") << loggedOut + "\r\nbmc login: " << 0;
    // Ctrl-C gives up the password and returns to the login prompt without an error message; the
    // name already entered still counts.
    QTest::newRow("Ctrl-C at the password")
        << kPoll + "\r\x03" << loggedOut + kPoll + "\r\nPassword: \r\nbmc login: " << 1;
    QTest::newRow("stty is no command here")
        << QByteArray("stty -echo\r") << loggedOut + "stty -echo\r\nPassword: " << 1;
}

void TestConsoleSide::loginAfterLogout()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(int, attempts);

    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide::Settings settings;
    settings.logoutAfterS = 60.0;
    ConsoleSide console(&model, settings);
    QSignalSpy spy(&console, &ConsoleSide::output);
    // The echo is off before the logout, so the echoed names in the expected texts show that login
    // has turned it on again.
    console.receive("stty -echo\r");
    model.advance(59.0);
    console.followPlantTime();
    // At 59 of 60 s the shell must still be there and answer.
    console.receive(kPoll + "\r");
    QCOMPARE(console.counters().pollReplies, qint64(1));
    spy.clear();

    model.advance(1.0);
    console.followPlantTime();
    // A second call at the same plant time must not announce the logout again.
    console.followPlantTime();
    console.receive(input);

    QCOMPARE(allOutput(spy), expected);
    QCOMPARE(console.counters().loginAttempts, qint64(attempts));
    // Still the one from before the logout: a poll typed at the login prompt gets no reply.
    QCOMPARE(console.counters().pollReplies, qint64(1));
}

void TestConsoleSide::stalledConsoleWritesNothing()
{
    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide::Settings settings;
    settings.stallAfterS = 30.0;
    // Later than the stall, so that the silence below also covers a logout that falls due
    // meanwhile.
    settings.logoutAfterS = 40.0;
    ConsoleSide console(&model, settings);
    QSignalSpy spy(&console, &ConsoleSide::output);
    console.start();
    model.advance(29.0);
    console.followPlantTime();
    console.receive(kPoll + "\r");
    QCOMPARE(console.counters().pollReplies, qint64(1));
    spy.clear();

    // Brings the plant to 49 s, past the stall at 30 and the logout at 40.
    model.advance(20.0);
    console.followPlantTime();
    console.receive("stty -echo\r" + kPoll + "\r\x03" + kPoll + "\r");

    // Read and dropped: counted, but neither echoed nor answered, and no login either.
    QCOMPARE(allOutput(spy), QByteArray());
    // The poll before the stall, then stty and two polls after it; Ctrl-C is not a line.
    QCOMPARE(console.counters().linesReceived, qint64(4));
    QCOMPARE(console.counters().pollReplies, qint64(1));
    // Lines are counted when read but commands only when carried out, so the stalled stty does not
    // appear here.
    QCOMPARE(console.counters().sttyLines, qint64(0));
}

void TestConsoleSide::fruPrint_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::newRow("board serial") << QByteArray("ZM18AS011234");
    QTest::newRow("none") << QByteArray();
}

void TestConsoleSide::fruPrint()
{
    QFETCH(QByteArray, serial);
    ThermalModel model(25.0, 25.0, 1);
    ConsoleSide::Settings settings;
    settings.boardSerial = serial;
    ConsoleSide console(&model, settings);
    QSignalSpy spy(&console, &ConsoleSide::output);
    console.receive("stty -echo\r");
    spy.clear();

    console.receive("ipmitool fru print 0\r");

    const QByteArray text = allOutput(spy);
    QVERIFY2(text.startsWith("FRU Device Description : Builtin FRU Device (ID 0)\r\n"), text);
    QVERIFY2(text.endsWith("\r\n\r\n" + kPrompt), text);
    // Without a serial the whole line has to be missing, not present with an empty value: the text
    // searched for is then the label followed directly by the line end.
    QCOMPARE(text.contains(" Board Serial          : " + serial + "\r\n"), !serial.isEmpty());
    QVERIFY(text.contains(" Board Product         : FS-MEM24\r\n"));
    QVERIFY(text.contains(" Board Part Number     : FS-MEM24-01\r\n"));
    QCOMPARE(console.counters().fruLines, qint64(1));
    // Shows that the command was recognised and not answered as an unknown one.
    QCOMPARE(console.counters().notFoundReplies, qint64(0));
}

namespace {

// Echo off, then one poll; the reply's 48 bytes and the text before the prompt.
QByteArray pollOnce(ConsoleSide &console, QByteArray *text = nullptr)
{
    // A spy of its own sees nothing from before this call. The reply is read straight after
    // receive(), so this works only for a console without a delay, and the caller must have
    // switched the echo off.
    QSignalSpy spy(&console, &ConsoleSide::output);
    console.receive(kPoll + "\r");
    const QByteArray reply = allOutput(spy).chopped(kPrompt.size());
    if (text)
        *text = reply;
    return decodeReply(reply);
}

} // namespace

void TestConsoleSide::stuckChannelsFromTheirPlantTime()
{
    ThermalModel model(25.0, 60.0, 1);
    FaultOnset onset;
    ConsoleSide::Settings settings;
    settings.onset = &onset;
    // Channels 0 to 5 stick at 35 °C from plant second 30; channel 6 is left alone for comparison.
    for (int channel = 0; channel < 6; ++channel)
        settings.faults.stuckChannels.insert(channel, {35, 30});
    ConsoleSide console(&model, settings);
    console.receive("stty -echo\r");

    model.advance(29);
    console.followPlantTime();
    // The plant, cooling slowly from 60 °C.
    QVERIFY(qAbs(int(quint8(pollOnce(console).at(0))) - 59) <= 1);

    model.advance(1);
    console.followPlantTime();
    const QByteArray bytes = pollOnce(console);
    for (int channel = 0; channel < 6; ++channel)
        QCOMPARE(bytes.mid(2 * channel, 2).toHex(), QByteArray("2300"));
    // Byte 12 is the whole degrees of channel 6, which must go on following the plant.
    QVERIFY(qAbs(int(quint8(bytes.at(12))) - 59) <= 1);
    QCOMPARE(onset.seconds(), 30.0);
}

void TestConsoleSide::frozenReply_data()
{
    QTest::addColumn<double>("atSeconds");
    QTest::addColumn<double>("aboveCelsius");
    QTest::addColumn<double>("onsetSeconds");
    // Heated at full power from 25 °C the control channels pass 40 °C after about 60 s.
    QTest::newRow("at a time") << 30.0 << PlantFaults::never << 30.0;
    // Each row switches the other trigger off with never, so the onset can come only from the one
    // under test.
    QTest::newRow("above a temperature") << PlantFaults::never << 40.0 << 60.0;
}

void TestConsoleSide::frozenReply()
{
    QFETCH(double, atSeconds);
    QFETCH(double, aboveCelsius);
    QFETCH(double, onsetSeconds);
    ThermalModel model(25.0, 25.0, 1);
    for (int heater = 0; heater < 24; ++heater)
        model.setHeaterDuty(heater, 100);
    FaultOnset onset;
    ConsoleSide::Settings settings;
    settings.onset = &onset;
    settings.faults.freezeAtSeconds = atSeconds;
    settings.faults.freezeAboveCelsius = aboveCelsius;
    ConsoleSide console(&model, settings);
    console.receive("stty -echo\r");

    QByteArray before;
    QByteArray frozen;
    // Stops at the onset, or at 300 s so that a freeze that never comes fails the check below
    // instead of looping for ever.
    while (!onset.began() && model.plantSeconds() < 300) {
        model.advance(1);
        console.followPlantTime();
        // Asked again after the console has caught up, so before holds the last reply from ahead
        // of the freeze and not the frozen one.
        if (!onset.began())
            pollOnce(console, &before);
    }
    // The 10 s are there for the temperature row, where 60 s is an estimate of how fast the plant
    // heats.
    QVERIFY(qAbs(onset.seconds() - onsetSeconds) <= 10);
    pollOnce(console, &frozen);
    // The text that is kept must be newer than the last live reply, not a copy of it.
    QVERIFY(frozen != before);
    // From then on the same text, byte for byte, while the plant heats on.
    for (int poll = 0; poll < 3; ++poll) {
        model.advance(20);
        console.followPlantTime();
        QByteArray again;
        pollOnce(console, &again);
        QCOMPARE(again, frozen);
    }
    // Three times 20 s at full power must have taken the plant more than 10 °C past channel 0's
    // frozen reading; otherwise equal replies would prove little.
    QVERIFY(model.meanTemperature() > int(quint8(decodeReply(frozen).at(0))) + 10);
}

// Creates the application object that the timed waits above need for their event loop.
QTEST_MAIN(TestConsoleSide)
#include "tst_consoleside.moc"
