// The whole program against the fixture simulator: the real window, worked with the keyboard
// and the mouse, both links on the simulator's ptys, the simulator's thermal plant closing the
// loop. What the panel logged is held against what the simulator counted.

#include "channels.h"
#include "cpldframes.h"
#include "logcapture.h"
#include "logtexts.h"
#include "mainwindow.h"
#include "motorinifile.h"
#include "paneloperator.h"
#include "panelrecord.h"
#include "simulatorprocess.h"
#include "simulatorshell.h"
#include "stages.h"
#include "wirebytes.h"

#include <QFileInfo>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <qcustomplot.h>

namespace {

constexpr int pollPeriodMs = 500;

// Readings of regulation, each with its control step: polls begin with the start request, and
// pre-heat's readings run no law.
bool waitForReadings(const LogCapture &log, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return log.countStartingWith("duty = ") >= count; }, timeoutMs);
}

// A shown window whose operator has connected both links through the port box and started
// the test at the given stage; null if a step did not take.
std::unique_ptr<MainWindow> openPanel(const QString &bmc, const QString &cpld, int stage,
                                      const LogCapture &log)
{
    auto window = std::make_unique<MainWindow>();
    PanelOperator panel(*window);
    if (!panel.openLinks(bmc, cpld, log) || !panel.startTest(stage))
        return nullptr;
    return window;
}

// The simulator hangs both lines up when it ends; once the panel has noticed on both, it has
// handled everything that came before.
bool awaitHangUps(const LogCapture &log)
{
    return QTest::qWaitFor([&] {
        return log.countStartingWith("bmc串口断开") == 1 &&
               log.countStartingWith("cpld串口断开") == 1;
    });
}

// The summary's list of duties when every heater or fan runs at the same one.
struct Spread
{
    double mean = 0;
    double deviation = 0;
    double low = 0;
    double high = 0;
};

Spread spreadOf(const QVector<double> &values)
{
    Spread s;
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / values.size();
    double squares = 0;
    for (double v : values)
        squares += (v - s.mean) * (v - s.mean);
    s.deviation = std::sqrt(squares / values.size());
    s.low = *std::min_element(values.begin(), values.end());
    s.high = *std::max_element(values.begin(), values.end());
    return s;
}

// Figures for the simulator's README, not pass conditions.
void printFigures(const QString &stage, double timeScale, const PanelRecord &record,
                  qint64 firstReadingMs, double meanIntervalMs, double lastPlantSeconds)
{
    const double plantPerReading = pollPeriodMs / 1000.0 * timeScale;
    const int tail = std::max(2, int(lastPlantSeconds / plantPerReading));
    const QVector<double> control = record.controlTemperatures();
    const Spread s = spreadOf(control.mid(std::max(0, int(control.size()) - tail)));
    // The k-th tick comes k seconds after the start.
    qInfo("%s stage at time scale %g: pre-heat ended at tick %d, %.0f s of plant time after "
          "the start, at sensor %d °C; first reading after %.0f s; readings every %.0f ms wall "
          "(%g s plant)",
          qPrintable(stage), timeScale, record.ticks, record.ticks * timeScale,
          record.sensors.last(), firstReadingMs / 1000.0 * timeScale, meanIntervalMs,
          plantPerReading);
    qInfo("%s stage: control temperature (CPU0_CHA..CHF) over the last %.0f s of plant time "
          "(%d readings): mean %.2f °C, standard deviation %.2f, range %.2f to %.2f",
          qPrintable(stage), tail * plantPerReading, tail, s.mean, s.deviation, s.low, s.high);
}

} // namespace

class EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void regulatesAgainstThePlant_data();
    void regulatesAgainstThePlant();
    void regulatesThroughRealShell();
    void losesNothingUnderFaults();
    void readsEveryReplyOfAFaultyConsole_data();
    void readsEveryReplyOfAFaultyConsole();
};

void EndToEnd::initTestCase()
{
    QVERIFY2(QFileInfo(FIXTURESIM_PATH).isExecutable(), FIXTURESIM_PATH);
}

void EndToEnd::regulatesAgainstThePlant_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<double>("timeScale");
    QTest::addColumn<int>("absentChannel");
    QTest::addColumn<int>("readings");

    // From ambient; a channel outside the controlled six has no reading in one of the runs.
    QTest::newRow("40 °C") << rowOfStage(40) << 40 << 20.0 << 23 << 12;
    QTest::newRow("70 °C") << rowOfStage(70) << 70 << 20.0 << -1 << 24;
}

void EndToEnd::regulatesAgainstThePlant()
{
    QFETCH(int, stage);
    QFETCH(int, threshold);
    QFETCH(double, timeScale);
    QFETCH(int, absentChannel);
    QFETCH(int, readings);

    const MotorIniFile positionFile;
    LogCapture log;
    QStringList options{"--time-scale", QString::number(timeScale), "--lift", "0"};
    if (absentChannel >= 0)
        options << "--absent" << QString::number(absentChannel);
    SimulatorProcess sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.log()));
    std::unique_ptr<MainWindow> window = openPanel(sim.bmcLink(), sim.cpldLink(), stage, log);
    QVERIFY2(window, qPrintable(log.lines().join('\n')));
    QElapsedTimer sinceStart;
    sinceStart.start();

    QVERIFY2(waitForReadings(log, 1, 60000), qPrintable(log.lines().join('\n')));
    const qint64 firstReadingMs = sinceStart.elapsed();
    QElapsedTimer regulation;
    regulation.start();
    QVERIFY(waitForReadings(log, readings, readings * 2 * pollPeriodMs + 10000));
    const double meanIntervalMs = regulation.elapsed() / double(readings - 1);

    QVERIFY2(sim.stop(), qPrintable(sim.log()));
    QVERIFY(awaitHangUps(log));
    const PanelRecord record = PanelRecord::fromLog(log.lines());

    // Pre-heat: every tick's request got its temperature frame; the frames stayed below the
    // stage temperature until the last one, which ended the phase.
    QVERIFY(record.ticks >= 1);
    QCOMPARE(sim.count("request-frames-accepted"), record.ticks);
    QCOMPARE(sim.count("temperature-frames-valid"), record.ticks);
    QCOMPARE(record.sensors.size(), record.ticks);
    QVERIFY2(record.sensors.last() >= threshold,
             qPrintable(QString::number(record.sensors.last())));
    for (int i = 0; i + 1 < record.sensors.size(); ++i)
        QVERIFY(record.sensors[i] < threshold);
    QCOMPARE(record.ticksAfterFirstControlStep, 0);

    // Regulation: every answer the console sent became a reading (the simulator drained the
    // links before it hung up), about one per poll period, and every reading a control frame
    // that the board took.
    QCOMPARE(record.readings.size(), int(sim.count("poll-replies-sent")));
    QVERIFY2(meanIntervalMs >= 0.8 * pollPeriodMs && meanIntervalMs <= 2.0 * pollPeriodMs,
             qPrintable(QString::number(meanIntervalMs)));
    QCOMPARE(record.uncontrolledReadings, 0);
    QCOMPARE(record.strayControlSteps, 0);
    QCOMPARE(sim.count("control-frames-accepted"), record.ticks + record.heaterDuty.size());
    QCOMPARE(sim.count("frames-rejected"), 0);
    QCOMPARE(sim.summary("heater-duties"),
             sameDuties(int(record.heaterDuty.last()), panelChannelCount));
    QCOMPARE(sim.summary("fan-duties"), sameDuties(int(record.fanDuty.last()), cpld::fanCount));
    if (stage == rowOfStage(40))
        QVERIFY(std::all_of(record.heaterDuty.begin(), record.heaterDuty.end(),
                            [](double duty) { return duty == 0; }));

    // The readings are the plant's temperatures, give or take the plant's drift since.
    const double lastMean = record.controlTemperatures().last();
    QVERIFY2(std::abs(lastMean - sim.summary("mean-temperature").toDouble()) < 5,
             qPrintable(QString("%1 vs %2").arg(lastMean).arg(sim.summary("mean-temperature"))));

    // The chart has a point per reading on every curve but that of the channel without one.
    QCustomPlot *chart = PanelOperator(*window).chart();
    for (int i = 0; i < panelChannelCount; ++i)
        QTRY_COMPARE(chart->graph(i)->dataCount(), i == absentChannel ? 0 : record.readings.size());

    // Both lifts started at the bottom; the overshoot after the pre-heat sent them up. The
    // lift stayed within its travel, the board never had to refuse a step, and the position
    // file holds where the board's lift is.
    QCOMPARE(record.positions.first(), 0);
    QVERIFY(sim.count("lift-steps-up") > 0);
    QVERIFY(std::all_of(record.positions.begin(), record.positions.end(),
                        [](int p) { return p >= 0 && p <= 9; }));
    QCOMPARE(sim.count("lift-steps-blocked"), 0);
    window.reset();
    QCOMPARE(positionFile.position(), int(sim.count("lift-position")));

    printFigures(QTest::currentDataTag(), timeScale, record, firstReadingMs, meanIntervalMs, 240);
}

void EndToEnd::regulatesThroughRealShell()
{
    const MotorIniFile positionFile;
    LogCapture log;
    SimulatorProcess sim({"--time-scale", "20", "--start", "68", "--lift", "0"});
    QVERIFY2(sim.start(), qPrintable(sim.log()));
    SimulatorShell shell(sim.bmcLink());
    QVERIFY2(shell.start(), qPrintable(shell.failure()));
    std::unique_ptr<MainWindow> window =
        openPanel(shell.linkPath(), sim.cpldLink(), rowOfStage(70), log);
    QVERIFY2(window, qPrintable(log.lines().join('\n')));

    // The shell's greeting and its answer to "stty -echo" wait in the port when regulation
    // starts; they must hold no dump back, so between polls the panel has read every dump
    // that the shell's ipmitool printed.
    const int readings = 6;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     // Regulation's readings; those of pre-heat come before them.
                     const int shown = log.countStartingWith("temps ");
                     return log.countStartingWith("duty = ") >= readings &&
                            shown == shell.printedDumps().size();
                 },
                 30000),
             qPrintable(log.lines().join('\n')));
    // The panel ends first, so the board has taken every frame it sent.
    window.reset();
    QVERIFY2(sim.stop(), qPrintable(sim.log()));
    const PanelRecord record = PanelRecord::fromLog(log.lines());

    // Each reading is the dump that the shell's ipmitool printed, in order; a dump behind the
    // last reading was on its way as the window closed.
    const QStringList dumps = shell.printedDumps();
    QCOMPARE(sim.count("poll-replies-sent"), dumps.size());
    qInfo("%d dumps printed, %d readings", int(dumps.size()), int(record.readings.size()));
    QVERIFY(dumps.size() >= record.readings.size());
    for (int i = 0; i < record.readings.size(); ++i)
        QCOMPARE(record.readings[i], wire::readingTextOfDump(dumps[i]));

    QCOMPARE(record.uncontrolledReadings, 0);
    // One control frame per tick and per step, and the safe frame of the close, which left
    // the board's heaters off and its fans at full speed.
    QCOMPARE(log.count(logtext::safeStop), 1);
    QCOMPARE(log.count("board FRU: serial SIM0000001; part FS-MEM24-01; product FS-MEM24"), 1);
    QCOMPARE(sim.count("control-frames-accepted"), record.ticks + record.heaterDuty.size() + 1);
    QCOMPARE(sim.summary("heater-duties"), sameDuties(0, panelChannelCount));
    QCOMPARE(sim.summary("fan-duties"), sameDuties(100, cpld::fanCount));
    QCOMPARE(positionFile.position(), int(sim.count("lift-position")));
}

void EndToEnd::losesNothingUnderFaults()
{
    const MotorIniFile positionFile;
    LogCapture log;
    SimulatorProcess sim({"--time-scale", "10", "--start", "60", "--seed", "3", "--garbage",
                          "--bad-crc", "0.2", "--split", "--noise", "--late", "100"});
    QVERIFY2(sim.start(), qPrintable(sim.log()));
    std::unique_ptr<MainWindow> window =
        openPanel(sim.bmcLink(), sim.cpldLink(), rowOfStage(70), log);
    QVERIFY2(window, qPrintable(log.lines().join('\n')));

    QVERIFY2(waitForReadings(log, 8, 60000), qPrintable(log.lines().join('\n')));
    // The simulator ends first and waits until the panel has read what it sent.
    QVERIFY2(sim.stop(), qPrintable(sim.log()));
    QVERIFY(awaitHangUps(log));
    const PanelRecord record = PanelRecord::fromLog(log.lines());
    QVERIFY(window->isVisible());

    // The faults were there.
    QVERIFY(sim.count("garbage-bytes-sent") > 0);
    QVERIFY(sim.count("temperature-frames-corrupted") > 0);
    QVERIFY(sim.count("noise-lines-sent") > 0);

    // Every temperature frame was found among the garbage: the valid ones handed over, the
    // corrupted ones refused.
    QCOMPARE(record.sensors.size(), int(sim.count("temperature-frames-valid")));
    QCOMPARE(record.crcErrors, int(sim.count("temperature-frames-corrupted")));
    QCOMPARE(record.temperatureFrames, record.sensors.size() + record.crcErrors);

    // The console showed one prompt at start, one for "stty -echo" and one after the FRU, and
    // every later prompt closed an answer to a poll, which became a reading.
    QCOMPARE(sim.count("stty-lines"), 1);
    QCOMPARE(sim.count("fru-lines"), 1);
    QCOMPARE(log.count("board FRU: serial SIM0000001; part FS-MEM24-01; product FS-MEM24"), 1);
    QCOMPARE(sim.count("empty-lines"), 0);
    QCOMPARE(sim.count("not-found-replies-sent"), 0);
    QCOMPARE(record.readings.size(), int(sim.count("poll-replies-sent")));
    QCOMPARE(record.uncontrolledReadings, 0);
    QCOMPARE(sim.count("control-frames-accepted"), record.ticks + record.heaterDuty.size());
    QCOMPARE(sim.count("frames-rejected"), 0);
}

void EndToEnd::readsEveryReplyOfAFaultyConsole_data()
{
    QTest::addColumn<QStringList>("faults");

    QTest::newRow("escape codes") << QStringList{"--escape-codes"};
    QTest::newRow("echo on") << QStringList{"--echo"};
    QTest::newRow("kernel messages") << QStringList{"--kernel-messages"};
    QTest::newRow("700 ms per command") << QStringList{"--slow", "700"};
    QTest::newRow("all of them") << QStringList{"--escape-codes", "--echo", "--kernel-messages",
                                                "--slow",         "700",    "--board-serial",
                                                "ZX-42"};
}

void EndToEnd::readsEveryReplyOfAFaultyConsole()
{
    QFETCH(QStringList, faults);

    const MotorIniFile positionFile;
    LogCapture log;
    SimulatorProcess sim(QStringList{"--time-scale", "10", "--start", "70"} + faults);
    QVERIFY2(sim.start(), qPrintable(sim.log()));
    std::unique_ptr<MainWindow> window =
        openPanel(sim.bmcLink(), sim.cpldLink(), rowOfStage(70), log);
    QVERIFY2(window, qPrintable(log.lines().join('\n')));

    QVERIFY2(waitForReadings(log, 6, 30000), qPrintable(log.lines().join('\n')));
    QVERIFY2(sim.stop(), qPrintable(sim.log()));
    QVERIFY(awaitHangUps(log));
    const PanelRecord record = PanelRecord::fromLog(log.lines());

    if (faults.contains("--kernel-messages"))
        QCOMPARE(sim.count("kernel-messages-sent"), sim.count("poll-replies-sent"));
    // The board named itself once, from the FRU the console printed.
    const int serialAt = faults.indexOf("--board-serial") + 1;
    const QString serial = serialAt > 0 ? faults[serialAt] : "SIM0000001";
    QCOMPARE(sim.count("fru-lines"), 1);
    QCOMPARE(log.countStartingWith(logtext::boardFru), 1);
    QCOMPARE(log.count("board FRU: serial " + serial + "; part FS-MEM24-01; product FS-MEM24"), 1);
    // Every answer the console sent became a reading, and each reading a control frame.
    QCOMPARE(record.readings.size(), int(sim.count("poll-replies-sent")));
    QCOMPARE(record.uncontrolledReadings, 0);
    QCOMPARE(sim.count("control-frames-accepted"), record.ticks + record.heaterDuty.size());
    // No poll waited for another in the console's input: besides "stty -echo", the FRU's line
    // and the polls answered, at most the one in flight as the simulator stopped answering.
    const qint64 unanswered = sim.count("console-lines-received") - sim.count("stty-lines") -
                              sim.count("fru-lines") - sim.count("poll-replies-sent");
    QVERIFY2(unanswered >= 0 && unanswered <= 1, qPrintable(QString::number(unanswered)));
}

QTEST_MAIN(EndToEnd)
#include "tst_e2e_simulator.moc"
