#include "boardframes.h"
#include "faultlog.h"
#include "fixturerig.h"
#include "logcapture.h"
#include "motorinifile.h"
#include "stages.h"
#include "wirebytes.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Regulation without readings: 10 s after the last reading the board gets heaters off and
// fans full, again and again while the outage lasts, and the next reading regulates as usual.
// The cases of the table run side by side, each with a worker and far ends of its own, so
// that their outages pass in one.
class ControlSafeStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noReadingTurnsTheHeatersOff();
};

namespace {

// Channels 0 to 5 alternate 73 and 74: the control temperature is 73.5, which gives heaters
// off and fans 80 in the 70 °C stage whatever came before, and a step up in both stages.
QVector<int> warmReading()
{
    QVector<int> degrees(24, 30);
    for (int i = 0; i < 6; ++i)
        degrees[i] = 73 + i % 2;
    return degrees;
}

// A reading whose control channels have no value: nothing to regulate on.
QVector<int> readingWithoutControlChannels()
{
    QVector<int> degrees(24, 30);
    for (int i = 0; i < 6; ++i)
        degrees[i] = 0xFF;
    return degrees;
}

enum class Console { StopsAfterOneReading, NeverAnswers, AnswersWithoutControlChannels };

struct Case
{
    const char *name;
    int stage; // its temperature
    Console console;
    // The reading that ends the outage, and the control frame its step sends after the up pair.
    QVector<int> back;
    int backHeater;
    int backFan;
};

const Case cases[] = {
    {"readings stop, 70 °C", 70, Console::StopsAfterOneReading, warmReading(), 0, 80},
    {"readings never start, 40 °C", 40, Console::NeverAnswers, QVector<int>(24, 40), 0, 40},
    {"replies without the control channels, 70 °C", 70, Console::AnswersWithoutControlChannels,
     warmReading(), 0, 80},
};

struct Run
{
    const Case &c;
    std::unique_ptr<FixtureRig> rig;
    std::unique_ptr<BoardFrames> board;
    std::unique_ptr<FaultLog> faults;
    // When the worker last had something to regulate on, as the test saw it: the last reading
    // written, or the temperature frame that began regulation.
    qint64 lastFeedbackMs = 0;

    QVector<BoardFrames::Frame> afterFeedback() const { return board->since(lastFeedbackMs); }
};

// The start of regulation is the first poll of the console; it follows the temperature frame
// by 700 ms, so the frame's time is taken just before it is written.
bool beginRegulation(Run &run, const QElapsedTimer &clock)
{
    FixtureRig &rig = *run.rig;
    rig.worker.start();
    rig.worker.openCPLDSerial(rig.cpld.path());
    rig.worker.openBMCSerial(rig.bmc.path());
    rig.worker.onStartTest(rowOfStage(run.c.stage));
    run.lastFeedbackMs = clock.elapsed();
    rig.cpld.write(wire::temperatureFrame(run.c.stage));
    if (!awaitPoll(rig.bmc))
        return false;
    rig.cpld.drain();
    return true;
}

int safeFrames(const Run &run)
{
    int n = 0;
    for (const auto &frame : run.afterFeedback())
        n += frame.bytes == wire::controlFrame(0, 100);
    return n;
}

} // namespace

void ControlSafeStateTest::initTestCase()
{
    qRegisterMetaType<FixtureFault>();
    QCOMPARE(wire::crc16("123456789"), uint16_t(0x29B1));
}

void ControlSafeStateTest::noReadingTurnsTheHeatersOff()
{
    MotorIniFile positionFile;
    QVERIFY(positionFile.setPosition(5));
    LogCapture log;
    QElapsedTimer clock;
    clock.start();

    std::vector<std::unique_ptr<Run>> runs;
    for (const Case &c : cases) {
        runs.push_back(std::make_unique<Run>(Run{c, std::make_unique<FixtureRig>(), {}, {}, 0}));
        Run &run = *runs.back();
        run.board = std::make_unique<BoardFrames>(run.rig->cpld, clock);
        run.faults = std::make_unique<FaultLog>(
            &run.rig->worker, std::initializer_list<FixtureFault::Kind>{FixtureFault::NoReading});
        QVERIFY2(beginRegulation(run, clock), c.name);
        if (c.console == Console::StopsAfterOneReading) {
            QVERIFY(run.rig->answer(warmReading()));
            run.lastFeedbackMs = clock.elapsed();
            QCOMPARE(
                run.rig->cpld.readExactly(wire::liftPairLength + wire::controlFrameLength).toHex(),
                (wire::liftUpPair + wire::controlFrame(0, 80)).toHex());
        }
    }

    // Every worker's board gets two safe frames; the replies without control channels keep
    // coming meanwhile.
    QElapsedTimer waited;
    waited.start();
    auto allHaveTwo = [&] {
        for (const auto &run : runs)
            if (safeFrames(*run) < 2)
                return false;
        return true;
    };
    while (!allHaveTwo() && waited.elapsed() < 25000) {
        for (const auto &run : runs) {
            run->board->take();
            if (run->c.console == Console::AnswersWithoutControlChannels &&
                run->rig->bmc.readNow().contains(wire::pollLine))
                QVERIFY(run->rig->answer(readingWithoutControlChannels()));
        }
        QTest::qWait(5);
    }

    for (const auto &run : runs) {
        const char *name = run->c.name;
        // Nothing but the safe frame, byte for byte: no lift frame, no other duties.
        const auto frames = run->afterFeedback();
        QVERIFY2(frames.size() >= 2, name);
        for (const auto &frame : frames)
            QCOMPARE(frame.bytes.toHex(), wire::controlFrame(0, 100).toHex());
        const qint64 first = frames[0].ms - run->lastFeedbackMs;
        const qint64 repeat = frames[1].ms - frames[0].ms;
        QVERIFY2(first >= 9950 && first <= 13000,
                 qPrintable(QString("%1: first after %2 ms").arg(name).arg(first)));
        QVERIFY2(repeat >= 1000 && repeat <= 5000,
                 qPrintable(QString("%1: repeated after %2 ms").arg(name).arg(repeat)));

        // Raised with the outage so far, and raised again with a longer one at each repeat (one
        // more for a safe frame still on its way).
        const FaultLog &faults = *run->faults;
        QVERIFY2(faults.count() == frames.size() || faults.count() == frames.size() + 1, name);
        for (int i = 0; i < faults.count(); ++i) {
            QCOMPARE(faults.at(i).kind, FixtureFault::NoReading);
            QVERIFY(faults.at(i).raised);
        }
        QVERIFY2(qAbs(faults.at(0).seconds - first / 1000.0) < 1.0, name);
        QVERIFY2(qAbs(faults.at(1).seconds - faults.at(0).seconds - repeat / 1000.0) < 0.5, name);
    }
    QCOMPARE(log.count("no BMC reading for 10 s: heaters off"), int(std::size(cases)));

    // A reading again: the stage's step, as on any reading, and the outage's length.
    static const QRegularExpression backLine("^BMC readings back after (\\d+\\.\\d) s$");
    for (const auto &run : runs) {
        const char *name = run->c.name;
        FixtureRig &rig = *run->rig;
        QVERIFY2(awaitPoll(rig.bmc), name);
        run->board->take();
        const qint64 answeredMs = clock.elapsed();
        QVERIFY(rig.answer(run->c.back));
        const qint64 outageMs = clock.elapsed() - run->lastFeedbackMs;
        // A repeat of the safe frame may just have gone out before the reading came.
        auto stepFrames = [&] {
            run->board->take();
            auto frames = run->board->since(answeredMs);
            while (!frames.isEmpty() && frames.first().bytes == wire::controlFrame(0, 100))
                frames.removeFirst();
            return frames;
        };
        QTRY_COMPARE_WITH_TIMEOUT(stepFrames().size(), 3, 3000);
        QCOMPARE(
            BoardFrames::bytesOf(stepFrames()).toHex(),
            (wire::liftUpPair + wire::controlFrame(run->c.backHeater, run->c.backFan)).toHex());

        const QStringList back = log.startingWith("BMC readings back after ");
        QVERIFY2(!back.isEmpty(), name);
        const QRegularExpressionMatch match = backLine.match(back.last());
        QVERIFY2(match.hasMatch(), qPrintable(back.last()));
        QVERIFY2(qAbs(match.captured(1).toDouble() - outageMs / 1000.0) < 1.0,
                 qPrintable(QString("%1: %2 after %3 ms").arg(name, back.last()).arg(outageMs)));

        const FixtureFault cleared = run->faults->last();
        QCOMPARE(cleared.kind, FixtureFault::NoReading);
        QVERIFY2(!cleared.raised, name);
        QVERIFY2(qAbs(cleared.seconds - match.captured(1).toDouble()) <= 0.05, name);
    }
    QCOMPARE(log.countStartingWith("BMC readings back after "), int(std::size(cases)));
    QCOMPARE(log.count("no BMC reading for 10 s: heaters off"), int(std::size(cases)));
}

QTEST_GUILESS_MAIN(ControlSafeStateTest)
#include "tst_control_safestate.moc"
