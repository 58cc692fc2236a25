/*
 * Plays a board console that shows no root prompt and checks when the worker types polls and
 * Ctrl-C at it, and which faults and log lines follow. Each data row picks a console behaviour and
 * what is expected of it. The test begins regulation, then play() answers the typed bytes for the
 * row's duration and returns them with their times. Those times are reduced to a string of P and
 * C, compared with the row, and then the readings, faults and log lines are checked. Times count
 * from the first poll, so that poll must already have come when play() starts.
 */
#include "faultlog.h"
#include "fixturerig.h"
#include "logcapture.h"
#include "logtexts.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// How the console far end answers what it is typed.
enum Console {
    // Nothing, ever.
    Silent,
    // A shell waiting for the rest of a line: "> " for every line, until Ctrl-C brings its
    // prompt back; then replies.
    Continuation,
    // One reply, then the session ends at a login prompt; at 11 s a root prompt is back.
    LoginAfterReply,
    // One reply, then a password prompt.
    PasswordAfterReply,
};

constexpr char etx = '\x03';
// Later than 9.5 s, when Ctrl-C would be due, so a Ctrl-C wrongly typed at the login prompt would
// show up before the prompt returns.
constexpr int rootPromptBackMs = 11000;

struct Typed
{
    // Milliseconds on the clock of play(); -1 marks leftover bytes that were neither Ctrl-C nor a
    // whole poll line.
    qint64 at;
    bool interrupt;
};

// Plays the console for durationMs from the first poll, which has already come, at clock 0.
QList<Typed> play(FixtureRig &fx, Console console, int durationMs)
{
    QElapsedTimer clock;
    clock.start();
    // The first poll is entered by hand, so a size of 1 in answer() means that this poll is the
    // one being answered.
    QList<Typed> typed{{0, false}};
    const QByteArray reply = "\r\n" + wire::consoleReply(wire::allChannels(60));
    bool interrupted = false;
    bool promptBack = false;
    const auto answer = [&](bool interrupt) {
        switch (console) {
        case Silent:
            break;
        case Continuation:
            if (interrupt)
                fx.bmc.write("^C\r\n" + wire::prompt);
            else
                fx.bmc.write(interrupted ? reply : QByteArray("\r\n> "));
            // Updated after the reply is chosen: Ctrl-C itself brings back the prompt, and the
            // poll behind it is the first to get a reading.
            interrupted = interrupted || interrupt;
            break;
        case LoginAfterReply:
        case PasswordAfterReply:
            if (typed.size() == 1)
                fx.bmc.write(reply +
                             (console == LoginAfterReply ? "\r\nbmc login: " : "\r\nPassword: "));
            else if (promptBack)
                fx.bmc.write(reply);
            break;
        }
    };
    answer(false);
    QByteArray pending;
    while (clock.elapsed() < durationMs) {
        pending += fx.bmc.readFor(2);
        // One read may bring several items, such as Ctrl-C with its poll, or part of a line. Whole
        // items are taken from the front and an incomplete one waits for the next read. Unknown
        // bytes stay at the front and block everything behind them.
        for (;;) {
            if (pending.startsWith(etx)) {
                pending.remove(0, 1);
                // Entered before answer() runs, which looks at the size of the list.
                typed << Typed{clock.elapsed(), true};
                answer(true);
            } else if (pending.startsWith(wire::pollLine)) {
                pending.remove(0, wire::pollLine.size());
                typed << Typed{clock.elapsed(), false};
                answer(false);
            } else {
                break;
            }
        }
        if (console == LoginAfterReply && !promptBack && clock.elapsed() >= rootPromptBackMs) {
            fx.bmc.write("\r\n" + wire::prompt);
            promptBack = true;
        }
    }
    // Bytes still here were unknown, or a poll line cut off by the end of the time; the test fails
    // on either.
    if (!pending.isEmpty())
        typed << Typed{-1, false};
    return typed;
}

QString shown(const QList<Typed> &typed)
{
    QStringList out;
    for (const Typed &t : typed)
        out << QString("%1@%2").arg(t.interrupt ? "Ctrl-C" : "poll").arg(t.at);
    return out.join(' ');
}

QString faultText(const FixtureFault &fault)
{
    // Indexed by the fault's kind, so the order must match the enum's values; a kind beyond the
    // list gives an empty name.
    static const QStringList names{"NoReading",     "ConsoleSlow",    "ConsoleLogin",
                                   "NoRootPrompt",  "BmcLinkLost",    "CpldLinkLost",
                                   "BmcOpenFailed", "CpldOpenFailed", "NoBoardTemperature"};
    return names.value(fault.kind) + (fault.raised ? "+" : "-");
}

} // namespace
// Needed for Console to be a test data column; the macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Console)

class InterruptTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void consoleWithoutPrompt_data();
    void consoleWithoutPrompt();
};

void InterruptTest::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariants, so their types are registered before a spy
    // is made.
    qRegisterMetaType<QVector<double>>();
    qRegisterMetaType<FixtureFault>();
}

void InterruptTest::consoleWithoutPrompt_data()
{
    QTest::addColumn<Console>("console");
    QTest::addColumn<int>("durationMs");
    // What is typed, in order, up to the first reply that a poll gets; then polls only.
    // "P" a poll, "C" Ctrl-C with the poll that follows it.
    QTest::addColumn<QString>("typedFirst");
    // Ctrl-C, in ms from the first poll.
    QTest::addColumn<QList<int>>("interruptsAt");
    QTest::addColumn<int>("readingsAtLeast");
    QTest::addColumn<QStringList>("faults");
    // The console's log lines, in order.
    QTest::addColumn<QStringList>("lines");

    const QString interrupt = logtext::consoleInterrupt;
    const QString noPrompt = logtext::noRootPrompt;
    // Regulation began 500 ms before the first poll; 10 s after it comes Ctrl-C.
    QTest::newRow("silent console: a second poll after 2 s, then Ctrl-C and a poll every 10 s")
        << Silent << 20500 << "PPCC" << QList<int>{9500, 19500} << 0 << QStringList{"NoRootPrompt+"}
        << QStringList{interrupt, noPrompt, interrupt};
    // The 2.5 s left after Ctrl-C at 9.5 s are for the three readings. The "> " in the log line is
    // the last thing the console showed.
    QTest::newRow("> prompt: Ctrl-C after 10 s, then readings")
        << Continuation << 12000 << "PPC" << QList<int>{9500} << 3
        << QStringList{"NoRootPrompt+", "NoRootPrompt-"} << QStringList{interrupt, noPrompt + "> "};
    // One reading comes from the first poll, the other from a poll after the prompt returns at 11
    // s, within the 1.5 s that remain.
    QTest::newRow("login prompt: nothing typed until a root prompt is back")
        << LoginAfterReply << 12500 << "P" << QList<int>{} << 2
        << QStringList{"ConsoleLogin+", "ConsoleLogin-"} << QStringList{logtext::consoleLogin};
    QTest::newRow("password prompt: nothing typed")
        << PasswordAfterReply << 11000 << "P" << QList<int>{} << 1 << QStringList{"ConsoleLogin+"}
        << QStringList{logtext::consoleLogin};
}

void InterruptTest::consoleWithoutPrompt()
{
    QFETCH(Console, console);
    QFETCH(int, durationMs);
    QFETCH(QString, typedFirst);
    QFETCH(QList<int>, interruptsAt);
    QFETCH(int, readingsAtLeast);
    QFETCH(QStringList, faults);
    QFETCH(QStringList, lines);

    const MotorIniFile positionFile;
    LogCapture log;
    FixtureRig fx;
    // The spy and the fault log are connected before regulation begins, so that nothing sent from
    // the first poll on is missed.
    QSignalSpy readings(&fx.worker, &SerialWorker::signalNewTemps);
    const FaultLog faultLog(&fx.worker, {FixtureFault::ConsoleSlow, FixtureFault::ConsoleLogin,
                                         FixtureFault::NoRootPrompt});
    QVERIFY(fx.beginRegulation(rowOfStage(70)));
    const QList<Typed> typed = play(fx, console, durationMs);

    // Ctrl-C always comes with a poll behind it.
    QString sequence;
    QList<int> interrupts;
    for (int i = 0; i < typed.size(); ++i) {
        QVERIFY2(typed[i].at >= 0, qPrintable("stray bytes after " + shown(typed)));
        if (typed[i].interrupt) {
            QVERIFY2(i + 1 < typed.size() && !typed[i + 1].interrupt, qPrintable(shown(typed)));
            interrupts << int(typed[i].at);
            // Skips the poll behind Ctrl-C, so the pair counts as one C: poll@0 poll@2000
            // Ctrl-C@9500 poll@9501 poll@9800 gives PPCP.
            ++i;
            sequence += 'C';
        } else {
            sequence += 'P';
        }
    }
    QVERIFY2(sequence.startsWith(typedFirst), qPrintable(shown(typed)));
    QVERIFY2(!sequence.mid(typedFirst.size()).contains('C'), qPrintable(shown(typed)));
    // Equal sizes are checked first, as the loop below indexes both lists together.
    QCOMPARE(interrupts.size(), interruptsAt.size());
    for (int i = 0; i < interrupts.size(); ++i)
        QVERIFY2(qAbs(interrupts[i] - interruptsAt[i]) <= 700, qPrintable(shown(typed)));
    // The sequence check has already shown that a silent console got a second entry, so typed[1]
    // exists.
    if (console == Silent)
        QVERIFY2(qAbs(typed[1].at - 2000) <= 700, qPrintable(shown(typed)));
    // No tolerance is needed: play() sends the root prompt by the same clock, so a later poll
    // cannot rightly have an earlier time. The 0 lets the first poll through.
    if (console == LoginAfterReply || console == PasswordAfterReply)
        for (const Typed &t : typed)
            QVERIFY2(t.at == 0 || t.at >= rootPromptBackMs, qPrintable(shown(typed)));

    QVERIFY2(readings.count() >= readingsAtLeast, qPrintable(QString::number(readings.count())));
    QStringList gotFaults;
    for (const FixtureFault &fault : faultLog)
        gotFaults << faultText(fault);
    // The whole list is compared, so a fault raised twice or cleared out of turn fails as well.
    QCOMPARE(gotFaults, faults);
    QStringList gotLines;
    for (const QString &line : log.lines())
        if (line.startsWith("BMC console") || line.startsWith("no BMC prompt"))
            gotLines << line;
    QCOMPARE(gotLines, lines);
}

QTEST_GUILESS_MAIN(InterruptTest)
#include "tst_bmc_interrupt.moc"
