// The whole program against the fixture simulator when the feedback it heats on cannot be
// true: channels stuck or detached, a console that repeats a cached reply, the board's sensor
// stuck, a board that ignores the panel, a heater the board leaves on, a board that reports
// on its own. Each fault comes on at a plant time, so the test begins healthy. The panel must
// tell the board heaters 0 within the row's time and keep them so; where the board obeys, the
// plant stays under the panel's maximum temperature. The plant's highest temperature is
// printed for each row. Each row is a binary of its own, so that CTest runs them side by side.

#include "logcapture.h"
#include "logtexts.h"
#include "mainwindow.h"
#include "motorinifile.h"
#include "paneloperator.h"
#include "simulatorprocess.h"

#include <QFileInfo>
#include <QtTest>
#include <memory>

namespace {

constexpr int stage70 = 1;
constexpr double timeScale = 10;
constexpr double maxTemperatureC = 95;
// At full power the plant heats by at most 0.25 °C a second; between two readings (500 ms
// of wall time, five plant seconds here) a channel can pass the maximum by that much more.
constexpr double overshootC = 0.25 * 0.5 * timeScale + 0.5;
// After the panel has said heaters off, the test watches this long that they stay off.
constexpr int latchWatchMs = 3000;

} // namespace

class Faults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heatersOffOnImplausibleFeedback_data();
    void heatersOffOnImplausibleFeedback();
};

void Faults::initTestCase()
{
    QVERIFY2(QFileInfo(FIXTURESIM_PATH).isExecutable(), FIXTURESIM_PATH);
}

void Faults::heatersOffOnImplausibleFeedback_data()
{
    QTest::addColumn<QStringList>("plant");
    QTest::addColumn<QStringList>("fault");
    // Wall seconds from the fault's onset to the frame that turns the heaters off; 0: the
    // panel must not turn them off (a healthy reading of a faulty-looking board).
    QTest::addColumn<double>("withinS");
    QTest::addColumn<bool>("boardObeys");

    // Regulation at 70 °C from the first tick: the plant starts at the stage's temperature. The
    // faults come 60 s of plant time (6 s of wall time) later.
    const QStringList regulating{"--start", "71"};
    // Pre-heat from a cold plant; its faults come 20 s of plant time after the start.
    const QStringList cold{};

    // Channels that jump to a wrong value: the next reading or two.
    QTest::newRow("control channels stuck at 35")
        << regulating << QStringList{"--stuck", "0-5=35@60"} << 2.0 << true;
    QTest::newRow("all channels at 40")
        << regulating << QStringList{"--stuck", "all=40@60"} << 2.0 << true;
    QTest::newRow("all channels at 0")
        << regulating << QStringList{"--stuck", "all=0@60"} << 2.0 << true;
    QTest::newRow("one control channel at 0")
        << regulating << QStringList{"--stuck", "0=0@60"} << 2.0 << true;
    QTest::newRow("one control channel stuck at 35")
        << regulating << QStringList{"--stuck", "2=35@60"} << 2.0 << true;
    // A cache that repeats one reply: byte-identical replies for the stale period (30 s) are
    // no readings, and 10 s without one bring the safe state.
    QTest::newRow("reply cached in regulation")
        << regulating << QStringList{"--freeze-at", "60"} << 42.0 << true;
    QTest::newRow("reply cached at 40 from pre-heat")
        << cold << QStringList{"--freeze-above", "40"} << 42.0 << true;
    // Pre-heat on a board sensor that never reaches the stage: the channels, read from the
    // start request on, reach the maximum after some 260 s of plant time at full power.
    QTest::newRow("board sensor stuck at 35")
        << cold << QStringList{"--sensor-stuck", "35@20"} << 30.0 << true;
    QTest::newRow("board ignores the panel, its frame frozen")
        << cold << QStringList{"--ignore-frames", "20", "--sensor-stuck", "35@20"} << 30.0 << false;
    // A heater the board leaves at full power: its channel gains 25 °C in some 100 s of plant
    // time.
    QTest::newRow("heater of CPU0_CHH stuck at 100")
        << regulating << QStringList{"--heater-stuck", "7=100@60"} << 14.0 << false;
}

void Faults::heatersOffOnImplausibleFeedback()
{
    QFETCH(QStringList, plant);
    QFETCH(QStringList, fault);
    QFETCH(double, withinS);
    QFETCH(bool, boardObeys);

    MotorIniFile positionFile;
    LogCapture log;
    SimulatorProcess sim(QStringList{"--time-scale", QString::number(timeScale)} + plant + fault);
    QVERIFY2(sim.start(), qPrintable(sim.log()));
    auto window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    PanelOperator panel(*window);
    QVERIFY(panel.connectBmc(sim.bmcLink()));
    QVERIFY(panel.connectCpld(sim.cpldLink()));
    QVERIFY(QTest::qWaitFor([&] { return log.count(logtext::bmcOpened) == 1; }));
    QVERIFY(QTest::qWaitFor([&] { return log.count(logtext::cpldOpened) == 1; }));
    QVERIFY(panel.startTest(stage70));

    // The panel gives up on the feedback: a trip, or no reading for the outage's limit.
    const QString trip = QString::fromUtf8(logtext::safetyTrip);
    const QString noReading = QString::fromUtf8(logtext::noReading);
    const bool gaveUp = QTest::qWaitFor(
        [&] { return log.countStartingWith(trip) + log.countStartingWith(noReading) > 0; },
        int((withinS + 40) * 1000));
    QTest::qWait(latchWatchMs);
    QVERIFY2(sim.stop(), qPrintable(sim.log()));

    const double onsetS = sim.summary("fault-onset-plant-seconds").toDouble();
    const double offAfterS = sim.summary("heaters-off-after-fault").toDouble();
    const double highestC = sim.summary("plant-max-temperature").toDouble();
    const QStringList trips = log.startingWith(trip);
    qInfo("%s: plant's highest temperature %.1f °C; heaters told off %.1f s of wall time after "
          "the fault (at plant time %.0f s); %s",
          QTest::currentDataTag(), highestC, offAfterS / timeScale, onsetS,
          qPrintable(trips.isEmpty() ? QString("no trip") : trips.first()));

    QVERIFY2(onsetS >= 0, qPrintable(sim.log()));
    QVERIFY2(gaveUp, qPrintable(log.lines().join('\n')));
    // Told off in time, and kept off to the end.
    QVERIFY2(offAfterS >= 0, qPrintable(log.lines().join('\n')));
    QVERIFY2(offAfterS / timeScale <= withinS,
             qPrintable(QString("heaters off %1 s after the fault").arg(offAfterS / timeScale)));
    QCOMPARE(sim.summary("fan-duties"), QString("100,100,100,100"));
    if (boardObeys)
        QVERIFY2(highestC < maxTemperatureC + overshootC, qPrintable(QString::number(highestC)));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Faults test;
    QStringList arguments = app.arguments();
    // Without arguments, the binary runs the row it was built for.
    if (arguments.size() == 1)
        arguments << QStringLiteral("heatersOffOnImplausibleFeedback:" FAULT_ROW);
    return QTest::qExec(&test, arguments);
}

#include "tst_e2e_faults.moc"
