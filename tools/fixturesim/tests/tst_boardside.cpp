/*
 * Feeds the simulated board raw frames and checks what it sends back, what it does to the plant
 * and what it counts. Helpers build the requests, lift pairs and control frames, which go in
 * through receive(); a QSignalSpy on the output signal catches the replies, while duties and lift
 * position are read back from the ThermalModel. Fault tests move the plant's clock with advance()
 * and then call followPlantTime(), so that the board acts on the new time. Reports sent unasked
 * also need real time and a running event loop.
 */
#include "boardside.h"
#include "cpldframe.h"
#include "thermalmodel.h"

#include <QtTest>

namespace {

const QByteArray kRequest = QByteArray::fromHex("A55A020405000000000000000004280000009E0C");

QByteArray namedFrame(const QString &name)
{
    static const QHash<QString, QByteArray> frames{
        {"REQ", kRequest},
        {"DX", QByteArray::fromHex("A55A02041100000000000000000835000103C20100001C32")},
        {"DY", QByteArray::fromHex("A55A02041100000000000000000835010003C2010000DDCF")},
        {"UX", QByteArray::fromHex("A55A02041100000000000000000835000003C2010000BC77")},
        {"UY", QByteArray::fromHex("A55A02041100000000000000000835010103C20100007D8A")},
    };
    // A name missing from the table gives an empty array, so a misspelt name in a test row feeds
    // the board nothing and shows up only as a wrong count or position.
    return frames.value(name);
}

// Gives the same duty to all heaters and the same to all fans. No range check is made here, so
// that a test can build a frame with 101 in it.
QByteArray controlFrame(int heater, int fan)
{
    QByteArray frame =
        QByteArray::fromHex("A55A0204070000000000000000222A00") + QByteArray(34, '\0');
    // The replacement is as long as the stretch it replaces, so the frame keeps its 50 bytes (16
    // of header, 34 of zeros) and later offsets stay right.
    frame.replace(cpld::kHeaterOffset, cpld::kHeaterCount,
                  QByteArray(cpld::kHeaterCount, char(heater)));
    frame.replace(cpld::kFanOffset, cpld::kFanCount, QByteArray(cpld::kFanCount, char(fan)));
    // Sealing has to follow both replacements, or the checksum would not match the duties just
    // written.
    cpld::seal(frame);
    return frame;
}

QByteArray allOutput(const QSignalSpy &spy)
{
    QByteArray bytes;
    for (const QList<QVariant> &arguments : spy)
        bytes += arguments.first().toByteArray();
    return bytes;
}

} // namespace

// Each test builds its own plant and board, so no duty, lift position or counter carries over from
// one test or data row to the next.
class TestBoardSide : public QObject
{
    Q_OBJECT

private slots:
    void requestIsAnsweredWithSensorTemperature();
    void liftSequences_data();
    void liftSequences();
    void controlFrameSetsDuties();
    void controlFrameAboveFullDutyIsRefused();
    void corruptedTemperatureFrames();
    void garbageInFrontOfTemperatureFrames();
    void heatersOffSinceTheLastSwitchOff();
    void sensorFaultsFromTheirPlantTime_data();
    void sensorFaultsFromTheirPlantTime();
    void deafBoardKeepsItsDuties();
    void stuckHeaterRunsWhateverComes();
    void unaskedTemperatureFrames();
};

void TestBoardSide::requestIsAnsweredWithSensorTemperature()
{
    // The plant starts at 42.6 and is not advanced, so the reply must carry 42: the fraction is
    // cut off, not rounded to 43.
    ThermalModel model(25.0, 42.6, 1);
    BoardSide board(&model, {});
    QSignalSpy spy(&board, &BoardSide::output);

    board.receive(kRequest);

    QCOMPARE(spy.count(), 1);
    const QByteArray frame = allOutput(spy);
    QCOMPARE(frame.size(), 35);
    QVERIFY(cpld::hasValidCrc(frame));
    // Through quint8 because char may be signed, which would turn a byte of 128 or more into a
    // negative number.
    QCOMPARE(int(quint8(frame.at(25))), 42);
    QCOMPARE(board.counters().requestFrames, qint64(1));
    QCOMPARE(board.counters().temperatureFramesValid, qint64(1));
}

void TestBoardSide::liftSequences_data()
{
    // A step takes an X frame and then a Y frame of the same direction. Blocked counts good pairs
    // that would leave the range 0 to 9; rejected counts frames or pairs that make no step at all,
    // so the two never overlap in these rows.
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("frames");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("blocked");
    QTest::addColumn<int>("rejected");

    QTest::newRow("down pair") << 5 << "DX DY" << 4 << 0 << 0;
    QTest::newRow("up pair") << 5 << "UX UY" << 6 << 0 << 0;
    QTest::newRow("down at the bottom") << 0 << "DX DY" << 0 << 1 << 0;
    QTest::newRow("up at the top") << 9 << "UX UY" << 9 << 1 << 0;
    QTest::newRow("three steps to the bottom, one more blocked")
        << 3 << "DX DY DX DY DX DY DX DY" << 0 << 1 << 0;
    QTest::newRow("Y alone") << 5 << "DY" << 5 << 0 << 1;
    QTest::newRow("directions disagree") << 5 << "DX UY" << 5 << 0 << 1;
    // Two rejections: the request discards the waiting DX, and DY then arrives with no partner.
    QTest::newRow("pair broken by a request") << 5 << "DX REQ DY" << 5 << 0 << 2;
    // DX takes the place of the waiting UX, which is the one rejection; DX and DY then form a good
    // pair and the lift goes from 5 to 4.
    QTest::newRow("stale X replaced") << 5 << "UX DX DY" << 4 << 0 << 1;
    QTest::newRow("pairs in any order of direction") << 5 << "UX UY DX DY DX DY" << 4 << 0 << 0;
}

void TestBoardSide::liftSequences()
{
    QFETCH(int, start);
    QFETCH(QString, frames);
    QFETCH(int, position);
    QFETCH(int, blocked);
    QFETCH(int, rejected);

    ThermalModel model(25.0, 25.0, 1);
    // Settings are filled by position: start of the lift, garbage switch, share of corrupted
    // frames, and so on. A member added in the middle would shift the values here and in the tests
    // below.
    BoardSide board(&model, {start, false, 0.0, 1, {}, nullptr});
    for (const QString &name : frames.split(' '))
        board.receive(namedFrame(name));

    // Board and plant each report a lift position, and the two must agree after blocked and
    // rejected steps too.
    QCOMPARE(board.liftPosition(), position);
    QCOMPARE(model.liftPosition(), position);
    QCOMPARE(board.counters().liftStepsBlocked, qint64(blocked));
    QCOMPARE(board.counters().rejectedTotal(), qint64(rejected));
}

void TestBoardSide::controlFrameSetsDuties()
{
    ThermalModel model(25.0, 25.0, 1);
    BoardSide board(&model, {});

    board.receive(controlFrame(100, 30));

    QCOMPARE(board.counters().controlFrames, qint64(1));
    for (int i = 0; i < ThermalModel::kChannels; ++i)
        QCOMPARE(model.heaterDuty(i), 100);
    for (int i = 0; i < ThermalModel::kFans; ++i)
        QCOMPARE(model.fanDuty(i), 30);
}

void TestBoardSide::controlFrameAboveFullDutyIsRefused()
{
    ThermalModel model(25.0, 25.0, 1);
    BoardSide board(&model, {});
    // A good frame first, so that a refused one can be told from duties that were never set.
    board.receive(controlFrame(40, 20));

    board.receive(controlFrame(101, 20));

    QCOMPARE(board.counters().rejectedBadPayload, qint64(1));
    // Still 40, neither 101 nor a value clamped to 100: a refused frame leaves the earlier duty
    // standing.
    QCOMPARE(model.heaterDuty(0), 40);
}

void TestBoardSide::corruptedTemperatureFrames()
{
    ThermalModel model(25.0, 25.0, 1);
    BoardSide board(&model, {0, false, 1.0, 1, {}, nullptr});
    QSignalSpy spy(&board, &BoardSide::output);

    // Both requests come in a single read, so the board has to split them and answer each with its
    // own output.
    board.receive(kRequest + kRequest);

    QCOMPARE(spy.count(), 2);
    for (const QList<QVariant> &arguments : spy)
        QVERIFY(!cpld::hasValidCrc(arguments.first().toByteArray()));
    QCOMPARE(board.counters().temperatureFramesCorrupted, qint64(2));
    QCOMPARE(board.counters().temperatureFramesValid, qint64(0));
}

void TestBoardSide::garbageInFrontOfTemperatureFrames()
{
    ThermalModel model(25.0, 25.0, 1);
    BoardSide board(&model, {0, true, 0.0, 7, {}, nullptr});
    QSignalSpy spy(&board, &BoardSide::output);

    for (int i = 0; i < 20; ++i)
        board.receive(kRequest);

    QCOMPARE(spy.count(), 20);
    qint64 garbage = 0;
    for (const QList<QVariant> &arguments : spy) {
        const QByteArray bytes = arguments.first().toByteArray();
        // At least one byte of garbage is expected in front of each 35-byte frame, and the frame
        // itself must be whole at the end. An output of 38 bytes, for instance, adds 3 to the sum
        // compared with the counter.
        QVERIFY(bytes.size() > 35);
        QVERIFY(cpld::hasValidCrc(bytes.right(35)));
        garbage += bytes.size() - 35;
    }
    QCOMPARE(board.counters().garbageBytesSent, garbage);
}

void TestBoardSide::heatersOffSinceTheLastSwitchOff()
{
    ThermalModel model(25.0, 25.0, 1);
    BoardSide board(&model, {});
    // Started after the board's own clock, so it never runs ahead of it.
    QElapsedTimer clock;
    clock.start();
    // Zero for heaters that were never on, -1 while they are on, otherwise the second on the
    // board's clock at which they went off.
    QCOMPARE(board.heatersOffSince(), 0.0);

    board.receive(controlFrame(100, 30));
    QCOMPARE(board.heatersOffSince(), -1.0);
    board.receive(controlFrame(0, 30));
    const double firstOff = board.heatersOffSince();
    QVERIFY(firstOff >= 0.0);

    // Keeps the two switch-offs apart; the check below asks for 25 ms of the 30, leaving room for
    // timer inaccuracy.
    QTest::qWait(30);
    board.receive(controlFrame(7, 30));
    QCOMPARE(board.heatersOffSince(), -1.0);
    const qint64 beforeOff = clock.elapsed();
    board.receive(controlFrame(0, 100));
    const double lastOff = board.heatersOffSince();
    QVERIFY2(lastOff >= beforeOff / 1000.0 && lastOff >= firstOff + 0.025,
             qPrintable(QString("%1 after %2").arg(lastOff).arg(firstOff)));
    // Heaters left off: a further frame with them off does not move the moment.
    board.receive(controlFrame(0, 100));
    QCOMPARE(board.heatersOffSince(), lastOff);
}

void TestBoardSide::sensorFaultsFromTheirPlantTime_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // The plant starts at 42.6 °C and barely moves in 10 s without heat.
    QTest::newRow("stuck") << "stuck" << 42 << 35;
    // An offset of -12 turns about 42.6 into about 30.6, which is sent as 30.
    QTest::newRow("offset") << "offset" << 42 << 30;
}

void TestBoardSide::sensorFaultsFromTheirPlantTime()
{
    QFETCH(QString, fault);
    QFETCH(int, before);
    QFETCH(int, after);
    ThermalModel model(42.6, 42.6, 1);
    FaultOnset onset;
    BoardSide::Settings settings;
    // The board gets a pointer to the onset, which is declared before the board and so is
    // destroyed after it.
    settings.onset = &onset;
    if (fault == "stuck") {
        settings.faults.sensorStuckCelsius = 35;
        settings.faults.sensorStuckFromSeconds = 10;
    } else {
        settings.faults.sensorOffsetCelsius = -12;
        settings.faults.sensorOffsetFromSeconds = 10;
    }
    BoardSide board(&model, settings);
    QSignalSpy spy(&board, &BoardSide::output);

    model.advance(9.5);
    board.followPlantTime();
    board.receive(kRequest);
    QVERIFY(!onset.began());
    // 9.5 + 0.5 lands exactly on 10 s, so the fault must begin at its time and not just after it.
    model.advance(0.5);
    board.followPlantTime();
    board.receive(kRequest);

    QCOMPARE(spy.count(), 2);
    QCOMPARE(int(quint8(spy.at(0).first().toByteArray().at(25))), before);
    QCOMPARE(int(quint8(spy.at(1).first().toByteArray().at(25))), after);
    QCOMPARE(onset.seconds(), 10.0);
}

void TestBoardSide::deafBoardKeepsItsDuties()
{
    ThermalModel model(25.0, 25.0, 1);
    FaultOnset onset;
    BoardSide::Settings settings;
    settings.onset = &onset;
    settings.faults.ignoreFramesFromSeconds = 5;
    BoardSide board(&model, settings);
    board.receive(controlFrame(100, 30));
    QCOMPARE(model.heaterDuty(0), 100);

    model.advance(5);
    board.followPlantTime();
    board.receive(controlFrame(0, 100));
    board.receive(namedFrame("UX") + namedFrame("UY"));

    // The board went on heating; the panel did tell it to stop, at the fault's onset.
    QCOMPARE(model.heaterDuty(0), 100);
    QCOMPARE(model.fanDuty(0), 30);
    // The lift starts at 0, where an up pair would have taken it to 1.
    QCOMPARE(board.liftPosition(), 0);
    QCOMPARE(board.counters().controlFramesIgnored, qint64(1));
    QCOMPARE(board.counters().liftFramesIgnored, qint64(2));
    // The order to stop is timed, not its effect: it came at 5 s, the second the fault began,
    // hence 0.0 although the heaters still run.
    QCOMPARE(board.heatersOffAfterFault(), 0.0);
    // Requests are still answered.
    QSignalSpy spy(&board, &BoardSide::output);
    board.receive(kRequest);
    QCOMPARE(spy.count(), 1);
}

void TestBoardSide::stuckHeaterRunsWhateverComes()
{
    ThermalModel model(25.0, 25.0, 1);
    FaultOnset onset;
    BoardSide::Settings settings;
    settings.onset = &onset;
    // Heater 7 sticks at duty 100 from plant second 20.
    settings.faults.stuckHeaters.insert(7, {100, 20});
    BoardSide board(&model, settings);
    board.receive(controlFrame(40, 30));
    QCOMPARE(board.heatersOffAfterFault(), -1.0); // no fault yet

    model.advance(20);
    board.followPlantTime();
    QCOMPARE(model.heaterDuty(7), 100);
    QCOMPARE(model.heaterDuty(6), 40);
    QCOMPARE(board.heatersOffAfterFault(), -1.0); // told to heat

    model.advance(12.5);
    board.receive(controlFrame(0, 100));
    QCOMPARE(model.heaterDuty(7), 100);
    QCOMPARE(model.heaterDuty(6), 0);
    // The order comes at 20 + 12.5 = 32.5 s, so 12.5 s after the onset; the stuck heater does not
    // hold the value back.
    QCOMPARE(board.heatersOffAfterFault(), 12.5);
    // A later order to heat undoes it.
    board.receive(controlFrame(10, 100));
    QCOMPARE(board.heatersOffAfterFault(), -1.0);
}

void TestBoardSide::unaskedTemperatureFrames()
{
    ThermalModel model(25.0, 50.0, 1);
    BoardSide::Settings settings;
    settings.faults.reportEveryMs = 50;
    settings.faults.reportFromSeconds = 1;
    BoardSide board(&model, settings);
    QSignalSpy spy(&board, &BoardSide::output);
    board.followPlantTime();
    QTest::qWait(200);
    // At one report per 50 ms, 200 ms would have room for several, so silence shows that the
    // plant's clock, still at 0, holds them back.
    QCOMPARE(spy.count(), 0);

    model.advance(1);
    board.followPlantTime();
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 4, 2000);
    for (const QList<QVariant> &frame : spy)
        QVERIFY(cpld::hasValidCrc(frame.first().toByteArray()));
    // No event loop runs between the wait above and this line, so no further report can slip in
    // between the two counts.
    QCOMPARE(board.counters().temperatureFramesUnasked, qint64(spy.count()));

    // A board winding down for the end falls quiet.
    board.stopAnswering();
    spy.clear();
    QTest::qWait(200);
    QCOMPARE(spy.count(), 0);
}

// Timers and the waits above need an event loop, which a plain core application provides without a
// display.
QTEST_GUILESS_MAIN(TestBoardSide)
#include "tst_boardside.moc"
