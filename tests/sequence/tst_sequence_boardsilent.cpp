#include "boardframes.h"
#include "faultlog.h"
#include "fixturerig.h"
#include "fixturetraffic.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Pre-heat while the board reports no temperature: 10 s on, the ticks send heaters off (fans
// 30) and keep their request frame; the next good temperature frame restores full power. The
// cases of the table run side by side, each with a worker and a board far end of its own, so
// that their outages pass in one.
class SequenceBoardSilentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void silentBoardTurnsTheHeatersOff();
};

namespace {

enum class Board { Silent, OpenedLater, BadCrcOnly, StopsAfterThreeFrames };

struct Case
{
    const char *name;
    int stage; // its temperature
    Board board;
};

const Case cases[] = {
    {"silent from the start request", 40, Board::Silent},
    {"link opened 3 s after the start request", 70, Board::OpenedLater},
    {"every frame with a wrong CRC", 40, Board::BadCrcOnly},
    {"three frames, then silence", 70, Board::StopsAfterThreeFrames},
};

constexpr int openDelayMs = 3000;
// Below both stages' switch, so that pre-heat goes on.
constexpr int coolSensor = 30;

struct Run
{
    const Case &c;
    std::unique_ptr<FixtureRig> rig;
    std::unique_ptr<BoardFrames> board;
    std::unique_ptr<FaultLog> faults;
    bool opened = false;
    int answered = 0;
    // Since when the worker has had no good temperature frame, as the test saw it.
    qint64 silentSinceMs = 0;
};

bool isRequest(const QByteArray &frame)
{
    return frame == wire::requestFrame;
}

// The control frames from the first'th frame on.
QVector<QByteArray> controlFrames(const Run &run, int first = 0)
{
    QVector<QByteArray> out;
    for (const auto &frame : run.board->frames().mid(first))
        if (!isRequest(frame.bytes))
            out << frame.bytes;
    return out;
}

// The board's side of one turn of the loop: open the link when due, answer request frames.
void playBoard(Run &run, const QElapsedTimer &clock)
{
    SerialWorker &worker = run.rig->worker;
    if (!run.opened && (run.c.board != Board::OpenedLater || clock.elapsed() >= openDelayMs)) {
        worker.openCPLDSerial(run.rig->cpld.path());
        run.opened = true;
        run.silentSinceMs = clock.elapsed();
    }
    run.board->take();
    int requests = 0;
    for (const auto &frame : run.board->frames())
        requests += isRequest(frame.bytes);
    for (; run.answered < requests; ++run.answered) {
        if (run.c.board == Board::BadCrcOnly) {
            run.rig->cpld.write(FixtureTraffic::temperatureFrame(coolSensor, false));
        } else if (run.c.board == Board::StopsAfterThreeFrames && run.answered < 3) {
            run.rig->cpld.write(wire::temperatureFrame(coolSensor));
            run.silentSinceMs = clock.elapsed();
        }
    }
}

} // namespace

void SequenceBoardSilentTest::initTestCase()
{
    qRegisterMetaType<FixtureFault>();
}

void SequenceBoardSilentTest::silentBoardTurnsTheHeatersOff()
{
    // At position 0 the ticks send no lift frames: each is a request frame and a control frame.
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(0));
    LogCapture log;
    QElapsedTimer clock;
    clock.start();

    std::vector<std::unique_ptr<Run>> runs;
    for (const Case &c : cases) {
        runs.push_back(std::make_unique<Run>(Run{c, std::make_unique<FixtureRig>(), {}, {}}));
        Run &run = *runs.back();
        run.board = std::make_unique<BoardFrames>(run.rig->cpld, clock);
        run.faults = std::make_unique<FaultLog>(
            &run.rig->worker,
            std::initializer_list<FixtureFault::Kind>{FixtureFault::NoBoardTemperature});
        run.rig->worker.start();
        run.rig->worker.onStartTest(rowOfStage(c.stage));
        run.silentSinceMs = clock.elapsed();
    }

    const QByteArray full = wire::controlFrame(100, 30);
    const QByteArray off = wire::controlFrame(0, 30);
    auto heatersOffTicks = [](const Run &run, const QByteArray &off) {
        return controlFrames(run).count(off);
    };
    QElapsedTimer waited;
    waited.start();
    auto allOffTwice = [&] {
        for (const auto &run : runs)
            if (heatersOffTicks(*run, off) < 2)
                return false;
        return true;
    };
    while (!allOffTwice() && waited.elapsed() < 25000) {
        for (const auto &run : runs)
            playBoard(*run, clock);
        QTest::qWait(5);
    }

    for (const auto &run : runs) {
        const char *name = run->c.name;
        auto frames = run->board->frames();
        // Every tick still asks for the temperature, then sends its duties; the last tick's
        // control frame may still be on its way.
        if (frames.size() % 2 == 1 && isRequest(frames.last().bytes))
            frames.removeLast();
        QVERIFY2(frames.size() % 2 == 0, name);
        for (int i = 0; i < frames.size(); i += 2) {
            QCOMPARE(frames[i].bytes.toHex(), wire::requestFrame.toHex());
            QVERIFY2(frames[i + 1].bytes == full || frames[i + 1].bytes == off, name);
        }
        // Full power until 10 s without a good frame, heaters off from then on.
        int firstOff = 1;
        while (firstOff < frames.size() && frames[firstOff].bytes == full)
            firstOff += 2;
        QVERIFY2(firstOff < frames.size(), name);
        const qint64 silentMs = frames[firstOff].ms - run->silentSinceMs;
        QVERIFY2(silentMs >= 9950 && silentMs <= 12000,
                 qPrintable(QString("%1: heaters off after %2 ms").arg(name).arg(silentMs)));
        for (int i = firstOff; i < frames.size(); i += 2)
            QCOMPARE(frames[i].bytes.toHex(), off.toHex());

        // Raised at each tick without heat, with the silence so far (one more for a tick whose
        // frames are still on their way).
        const FaultLog &faults = *run->faults;
        const int offTicks = heatersOffTicks(*run, off);
        QVERIFY2(faults.count() == offTicks || faults.count() == offTicks + 1,
                 qPrintable(QString("%1: %2 raised, %3 ticks without heat")
                                .arg(name)
                                .arg(faults.count())
                                .arg(offTicks)));
        for (int i = 0; i < faults.count(); ++i) {
            QCOMPARE(faults.at(i).kind, FixtureFault::NoBoardTemperature);
            QVERIFY(faults.at(i).raised);
        }
        QVERIFY2(qAbs(faults.at(0).seconds - silentMs / 1000.0) < 1.0, name);
        QVERIFY2(faults.at(1).seconds > faults.at(0).seconds + 0.5, name);
    }
    QCOMPARE(log.count("no board temperature for 10 s: heaters off"), int(std::size(cases)));

    // A good frame: the outage's length in the log, and the next tick at full power again.
    static const QRegularExpression backLine(
        "^board temperature back after (\\d+\\.\\d) s: full power$");
    for (const auto &run : runs) {
        const char *name = run->c.name;
        const int backBefore = log.countStartingWith("board temperature back after ");
        run->rig->cpld.write(wire::temperatureFrame(coolSensor));
        const qint64 writtenMs = clock.elapsed();
        QTRY_COMPARE(log.countStartingWith("board temperature back after "), backBefore + 1);
        const QString back = log.startingWith("board temperature back after ").last();
        const QRegularExpressionMatch match = backLine.match(back);
        QVERIFY2(match.hasMatch(), qPrintable(back));
        const double outage = (writtenMs - run->silentSinceMs) / 1000.0;
        QVERIFY2(
            qAbs(match.captured(1).toDouble() - outage) < 1.0,
            qPrintable(QString("%1: %2, %3 s as the test saw it").arg(name, back).arg(outage)));

        const FixtureFault cleared = run->faults->last();
        QCOMPARE(cleared.kind, FixtureFault::NoBoardTemperature);
        QVERIFY2(!cleared.raised, name);

        // What the ticks before the frame sent is taken first: the port may still hold some of
        // it until its next turn of the event loop.
        QTest::qWait(50);
        run->board->take();
        const int after = run->board->frames().size();
        QTRY_VERIFY_WITH_TIMEOUT((run->board->take(), !controlFrames(*run, after).isEmpty()), 3000);
        QVERIFY2(controlFrames(*run, after).first() == full, name);
    }
    QCOMPARE(log.count("no board temperature for 10 s: heaters off"), int(std::size(cases)));
}

QTEST_GUILESS_MAIN(SequenceBoardSilentTest)
#include "tst_sequence_boardsilent.moc"
