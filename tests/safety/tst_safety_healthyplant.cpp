#include "heatersafety.h"
#include "liftlimits.h"
#include "pid.h"
#include "stagelaw.h"
#include "stages.h"
#include "thermalmodel.h"

#include <QTest>
#include <cmath>

// Whole tests of the simulator's plant driven by the panel's own laws, with the panel's
// timing in fake milliseconds: pre-heat ticks every second, a reading every poll, the plant
// running `scale` times faster than the panel's clock. None of them may trip a check.
class HealthyPlantTest : public QObject
{
    Q_OBJECT

private slots:
    void healthyRunsDoNotTrip_data();
    void healthyRunsDoNotTrip();
    void aFrozenSensorOnThePlantTrips_data();
    void aFrozenSensorOnThePlantTrips();
};

namespace {

constexpr qint64 tickMs = 1000;
constexpr qint64 switchDelayMs = 200;

struct Plant
{
    ThermalModel model;
    double scale;
    qint64 now = 0;

    void runTo(qint64 ms)
    {
        model.advance((ms - now) / 1000.0 * scale);
        now = ms;
    }
    void send(double heater, double fan)
    {
        for (int i = 0; i < ThermalModel::kChannels; ++i)
            model.setHeaterDuty(i, int(heater));
        for (int f = 0; f < ThermalModel::kFans; ++f)
            model.setFanDuty(f, int(fan));
    }
    // What the BMC reports: whole degrees.
    QVector<double> reading()
    {
        QVector<double> temps;
        for (int i = 0; i < ThermalModel::kChannels; ++i)
            temps << std::floor(model.readChannel(i));
        return temps;
    }
    int sensor() const { return int(std::floor(model.sensorTemperature())); }
    void stepLift(bool up)
    {
        model.setLiftPosition(
            qBound(lowestPosition, model.liftPosition() + (up ? 1 : -1), highestPosition));
    }
};

} // namespace

void HealthyPlantTest::healthyRunsDoNotTrip_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("startC");
    QTest::addColumn<int>("lift");
    QTest::addColumn<qint64>("replyMs");
    // A regulation outage: no readings from outageAtMs on for outageMs, the heaters off.
    QTest::addColumn<qint64>("outageAtMs");
    QTest::addColumn<qint64>("outageMs");
    QTest::addColumn<qint64>("regulationMs");

    const qint64 none = -1;
    for (const quint32 seed : {1u, 7u}) {
        for (const int row : {0, 1}) {
            for (const double scale : {1.0, 10.0}) {
                const qint64 regulation = scale == 1 ? 1200000 : 240000;
                QTest::addRow("%s °C, x%g, cold start, seed %u", panelStages[row].name, scale, seed)
                    << row << scale << 25.0 << 0 << qint64(500) << none << qint64(0) << regulation;
                QTest::addRow("%s °C, x%g, lift at the top, 3 s console, seed %u",
                              panelStages[row].name, scale, seed)
                    << row << scale << 25.0 << 9 << qint64(3000) << none << qint64(0) << regulation;
                QTest::addRow("%s °C, x%g, readings back after 60 s, seed %u",
                              panelStages[row].name, scale, seed)
                    << row << scale << 25.0 << 0 << qint64(500) << regulation / 4 << qint64(60000)
                    << regulation;
            }
        }
        QTest::addRow("70 °C, x1, warm start at 60 °C, seed %u", seed)
            << 1 << 1.0 << 60.0 << 0 << qint64(500) << none << qint64(0) << qint64(600000);
        QTest::addRow("70 °C, x10, readings back after 5 min, seed %u", seed)
            << 1 << 10.0 << 25.0 << 0 << qint64(500) << qint64(100000) << qint64(300000)
            << qint64(600000);
    }
}

void HealthyPlantTest::healthyRunsDoNotTrip()
{
    QFETCH(int, row);
    QFETCH(double, scale);
    QFETCH(double, startC);
    QFETCH(int, lift);
    QFETCH(qint64, replyMs);
    QFETCH(qint64, outageAtMs);
    QFETCH(qint64, outageMs);
    QFETCH(qint64, regulationMs);

    const PanelStage &stage = panelStages[row];
    const quint32 seed = QByteArray(QTest::currentDataTag()).endsWith("seed 7") ? 7 : 1;
    Plant plant{ThermalModel(25, startC, seed), scale};
    plant.model.setLiftPosition(lift);
    HeaterSafety safety;
    PID pid;
    std::optional<SafetyTrip> trip;
    auto note = [&trip](const std::optional<SafetyTrip> &t) {
        if (t && !trip)
            trip = t;
    };

    // Pre-heat: a tick every second and a reading every reply time, until the board's sensor
    // passes the stage.
    safety.startTest(stage.temperature, 0);
    qint64 nextTick = tickMs;
    qint64 nextReading = replyMs;
    qint64 switchAt = -1;
    while (switchAt < 0 && plant.now < 3600000) {
        const qint64 next = std::min(nextTick, nextReading);
        plant.runTo(next);
        if (next == nextTick) {
            plant.stepLift(false);
            plant.send(100, 30);
            safety.heaterDuty(100, next);
            note(safety.tick(next));
            const int sensor = plant.sensor();
            note(safety.boardTemperature(sensor, next));
            if (sensor > stage.switchAbove)
                switchAt = next + switchDelayMs;
            nextTick += tickMs;
        } else {
            note(safety.reading(plant.reading(), next));
            nextReading += replyMs;
        }
    }
    QVERIFY2(switchAt > 0, "the pre-heat ends");

    // Regulation: every reading runs the stage's law; an outage turns the heaters off.
    plant.runTo(switchAt);
    safety.startRegulation(switchAt);
    const qint64 end = switchAt + regulationMs;
    double highest = 0;
    for (qint64 ms = switchAt + replyMs; ms < end && !trip; ms += replyMs) {
        plant.runTo(ms);
        const qint64 sinceStart = ms - switchAt;
        if (outageAtMs >= 0 && sinceStart >= outageAtMs && sinceStart < outageAtMs + outageMs) {
            plant.send(0, 100);
            safety.heaterDuty(0, ms);
            continue;
        }
        const QVector<double> temps = plant.reading();
        note(safety.reading(temps, ms));
        const StageStep step = stageStep(
            stage, pid, (temps[0] + temps[1] + temps[2] + temps[3] + temps[4] + temps[5]) / 6);
        plant.stepLift(step.liftUp);
        plant.send(step.heaterDuty, step.fanDuty);
        safety.heaterDuty(step.heaterDuty, ms);
        highest = std::max(highest, plant.model.highestTemperature());
    }
    QVERIFY2(!trip, trip ? qPrintable(tripLogLine(*trip)) : "");
    // The run regulated: it ended near the stage, and the plant never came near the maximum.
    QVERIFY2(highest < safety.limits().maxTemperatureC - 5, qPrintable(QString::number(highest)));
    const double mean = plant.model.meanTemperature();
    QVERIFY2(std::abs(mean - stage.temperature) < 10, qPrintable(QString::number(mean)));
}

// The same plant in a cold pre-heat, one sensor frozen at what it read 20 s in: the stuck check
// trips on it 60 s later, and only then.
void HealthyPlantTest::aFrozenSensorOnThePlantTrips_data()
{
    QTest::addColumn<int>("source");
    QTest::newRow("CPU0_CHC") << 2;
    QTest::newRow("board sensor") << SafetyTrip::boardSensor;
}

void HealthyPlantTest::aFrozenSensorOnThePlantTrips()
{
    QFETCH(int, source);
    constexpr qint64 frozenAtMs = 20000;
    Plant plant{ThermalModel(25, 25, 1), 1};
    HeaterSafety safety;
    safety.startTest(panelStages[1].temperature, 0);
    safety.heaterDuty(100, 0);
    plant.send(100, 30);
    double frozen = std::nan("");
    std::optional<SafetyTrip> trip;
    qint64 tripMs = -1;
    for (qint64 ms = 500; ms <= 120000 && !trip; ms += 500) {
        plant.runTo(ms);
        QVector<double> temps = plant.reading();
        if (ms >= frozenAtMs && std::isnan(frozen))
            frozen = source >= 0 ? temps[source] : plant.sensor();
        if (source >= 0 && ms >= frozenAtMs)
            temps[source] = frozen;
        trip = safety.reading(temps, ms);
        if (!trip && ms % tickMs == 0)
            trip = safety.boardTemperature(source < 0 && ms >= frozenAtMs ? frozen : plant.sensor(),
                                           ms);
        tripMs = ms;
    }
    QVERIFY(trip);
    QCOMPARE(int(trip->check), int(SafetyTrip::StuckSensor));
    QCOMPARE(trip->source, source);
    QCOMPARE(trip->value, frozen);
    // It froze on a value it may have had a little before: at most 60 s after the freeze.
    QVERIFY2(tripMs <= frozenAtMs + 60000 && tripMs >= frozenAtMs + 50000,
             qPrintable(QString::number(tripMs)));
}

QTEST_APPLESS_MAIN(HealthyPlantTest)
#include "tst_safety_healthyplant.moc"
