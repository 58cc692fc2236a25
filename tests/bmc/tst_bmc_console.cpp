#include "bashconsole.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "ptyend.h"
#include "serialworker.h"
#include "stages.h"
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

const QString plainPrompt = "root@bmc:~# ";
// A window title and a coloured "root@", as many distributions set them up for xterm.
const QString titledPrompt = "\\[\\e]0;root@bmc: ~\\a\\]\\[\\e[01;31m\\]root@\\[\\e[00m\\]bmc:~# ";
constexpr int readingsWanted = 4;

// What one console gave a worker in the 70 °C stage.
struct Session
{
    QStringList readings;
    QByteArray board; // everything the board got once regulation began
    QStringList ipmitoolCalls;
    QString terminalSettings;
    QByteArray typed;
    QByteArray printed;
};

} // namespace

class ConsoleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pollsAreAnsweredByRealShell_data();
    void pollsAreAnsweredByRealShell();

private:
    void run(const QString &term, const QString &prompt, Session *session);

    // A shell on a dumb terminal, which prints nothing but text.
    Session m_reference;
};

void ConsoleTest::initTestCase()
{
    qRegisterMetaType<QVector<double>>();
    run("dumb", plainPrompt, &m_reference);
}

void ConsoleTest::run(const QString &term, const QString &prompt, Session *session)
{
    const MotorIniFile positionFile;
    LogCapture log;
    BashConsole console(wire::hexDump(wire::replyBytes(boardReading(), 0x5A)), term, prompt);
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
            return echoed >= 0 && printed.indexOf("root@", echoed) > echoed;
        },
        10000));
    worker.onStartTest(rowOfStage(70));
    cpld.write(wire::temperatureFrame(70));

    QByteArray board;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     board += cpld.readFor(5);
                     return spy.count() >= readingsWanted;
                 },
                 15000),
             qPrintable(QString("%1 readings; the console printed: %2")
                            .arg(spy.count())
                            .arg(QString::fromLatin1(console.printed().toPercentEncoding()))));
    // The board's FRU was read once, before the polls.
    session->ipmitoolCalls = console.ipmitoolCalls();
    QVERIFY(!session->ipmitoolCalls.isEmpty());
    QCOMPARE(session->ipmitoolCalls.takeFirst(), QString("fru print 0"));
    // Every poll the shell has run is a reading, but the one it may be answering now.
    const int readings = spy.count();
    QVERIFY2(
        readings >= session->ipmitoolCalls.size() - 1,
        qPrintable(
            QString("%1 readings of %2 polls").arg(readings).arg(session->ipmitoolCalls.size())));
    session->board = board + cpld.readFor(100);
    for (const QList<QVariant> &args : qAsConst(spy))
        session->readings << wire::readingText(args.at(0).value<QVector<double>>());
    QCOMPARE(log.startingWith("temps").size(), session->readings.size());
    session->terminalSettings = console.terminalSettings();
    session->typed = console.typed();
    session->printed = console.printed();
}

void ConsoleTest::pollsAreAnsweredByRealShell_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("prompt");
    // Printed by the shell, to show that the row's terminal is what it says.
    QTest::addColumn<QByteArray>("marker");

    QTest::newRow("TERM=dumb") << "dumb" << plainPrompt << QByteArray("root@bmc:~# ");
    // As a serial getty sets it: readline switches bracketed paste on and off around each line.
    QTest::newRow("TERM=vt220, default readline")
        << "vt220" << plainPrompt << QByteArray("\x1b[?2004h");
    QTest::newRow("TERM=linux, default readline")
        << "linux" << plainPrompt << QByteArray("\x1b[?2004l");
    QTest::newRow("TERM=xterm, title and coloured root@")
        << "xterm" << titledPrompt << QByteArray("\x1b]0;root@bmc: ~\x07\x1b[01;31mroot@");
}

void ConsoleTest::pollsAreAnsweredByRealShell()
{
    QFETCH(QString, term);
    QFETCH(QString, prompt);
    QFETCH(QByteArray, marker);

    Session session;
    run(term, prompt, &session);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(session.printed.contains(marker), session.printed.toPercentEncoding().constData());
    if (term == "dumb")
        QVERIFY(!session.printed.contains('\x1b'));

    const QString expected = wire::readingText(boardReading());
    for (const QString &reading : qAsConst(session.readings))
        QCOMPARE(reading, expected);
    // Byte for byte the control frames that the shell on a dumb terminal gave.
    const int frames = readingsWanted * wire::controlFrameLength;
    QVERIFY(m_reference.board.size() >= frames);
    QCOMPARE(session.board.left(frames).toHex(), m_reference.board.left(frames).toHex());

    // The shell ran exactly the poll command, each time with the echo of its terminal off.
    QVERIFY(session.ipmitoolCalls.size() >= readingsWanted);
    for (const QString &call : qAsConst(session.ipmitoolCalls))
        QCOMPARE(call, QString("raw 0x36 0x6c 0xdf 0xdd 0x00 0x03"));
    const QStringList settings =
        session.terminalSettings.split(QRegularExpression("[\\s;]+"), Qt::SkipEmptyParts);
    QVERIFY2(settings.contains("-echo"), qPrintable(session.terminalSettings));

    QVERIFY2(session.typed.startsWith(wire::echoOff + wire::fruCommand + wire::pollLine),
             session.typed.constData());

    // What the shell printed: the echo of the first line, typed while the echo was still on
    // and thrown away when regulation began, then replies and prompts with no poll line
    // coming back.
    QVERIFY(session.printed.contains("stty -echo"));
    QVERIFY2(!session.printed.contains("ipmitool"), session.printed.constData());
}

QTEST_GUILESS_MAIN(ConsoleTest)
#include "tst_bmc_console.moc"
