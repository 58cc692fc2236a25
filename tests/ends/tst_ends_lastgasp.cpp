// The last gasp: a process that ends without its destructors (exit() from the toolkit's X
// error path, qFatal, a crash) still writes the safe frame to the board's line, once; a
// disarmed one writes nothing. And the worker arms it with the safe frame while a test runs,
// and only then.

#include "fixturerig.h"
#include "lastgasp.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "ptyend.h"
#include "wirebytes.h"

#include <QtTest>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class End { Exit, Fatal, Crash, DisarmedExit };

// A child process that arms the board's line, as the worker does, and ends the given way.
// Returns its wait status.
int endChild(const QString &line, const QByteArray &frame, End end)
{
    const QByteArray path = line.toLocal8Bit();
    const pid_t child = ::fork();
    if (child == 0) {
        lastgasp::install();
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        lastgasp::arm(fd, frame);
        switch (end) {
        case End::Exit:
            std::exit(1);
        case End::Fatal:
            qFatal("fatal error in the port thread");
        case End::Crash:
            ::raise(SIGSEGV);
            break;
        case End::DisarmedExit:
            lastgasp::disarm();
            std::exit(0);
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

} // namespace

class LastGasp : public QObject
{
    Q_OBJECT

private slots:
    void endsWithoutDestructors_data();
    void endsWithoutDestructors();
    void workerArmsWhileATestRuns();
};

void LastGasp::endsWithoutDestructors_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("frameSent");
    QTest::addColumn<int>("signalNumber"); // 0: the child exited
    QTest::newRow("exit") << int(End::Exit) << true << 0;
    QTest::newRow("qFatal") << int(End::Fatal) << true << SIGABRT;
    QTest::newRow("crash") << int(End::Crash) << true << SIGSEGV;
    QTest::newRow("disarmed") << int(End::DisarmedExit) << false << 0;
}

void LastGasp::endsWithoutDestructors()
{
    QFETCH(int, end);
    QFETCH(bool, frameSent);
    QFETCH(int, signalNumber);
    PtyEnd board;
    QVERIFY(board.isValid());
    const QByteArray safe = wire::controlFrame(0, 100);

    const int status = endChild(board.path(), safe, End(end));

    // It still ends the way it would have.
    if (signalNumber) {
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), signalNumber);
    } else {
        QVERIFY(WIFEXITED(status));
    }
    QCOMPARE(board.readFor(300).toHex(), frameSent ? safe.toHex() : QByteArray());
}

void LastGasp::workerArmsWhileATestRuns()
{
    LogCapture log;
    MotorIniFile positionFile;
    auto rig = std::make_unique<FixtureRig>();
    rig->worker.start();
    rig->worker.openCPLDSerial(rig->cpld.path());
    // An open link without a test leaves nothing to make safe.
    QVERIFY(!lastgasp::isArmed());

    rig->worker.onStartTest(1);
    QVERIFY(lastgasp::isArmed());
    rig->cpld.drain();
    lastgasp::send();
    QCOMPARE(rig->cpld.readFor(300).toHex(), wire::controlFrame(0, 100).toHex());
    // Once per arming.
    lastgasp::send();
    QCOMPARE(rig->cpld.readFor(300).toHex(), QByteArray());

    // A new link of the running test is armed again; the worker's end disarms it.
    rig->worker.openCPLDSerial(rig->cpld.path());
    QVERIFY(lastgasp::isArmed());
    rig.reset();
    QVERIFY(!lastgasp::isArmed());
}

QTEST_GUILESS_MAIN(LastGasp)
#include "tst_ends_lastgasp.moc"
