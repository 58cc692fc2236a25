/*
 * Runs the thermal model in plant time, with no real waiting, and checks its heating and cooling
 * as well as the panel's stage laws against it. runPanel() closes the loop: it reads the channels,
 * reduces them to one control temperature, asks stageStep() for the next move and sets lift,
 * heaters and fans, which act from the next advance on. Every model gets a fixed seed, so a run
 * can be repeated.
 */
#include "controltemperature.h"
#include "stagelaw.h"
#include "thermalmodel.h"

#include <QtTest>

#include <cmath>

namespace {

void setAll(ThermalModel &model, int heater, int fan)
{
    for (int i = 0; i < ThermalModel::kChannels; ++i)
        model.setHeaterDuty(i, heater);
    for (int i = 0; i < ThermalModel::kFans; ++i)
        model.setFanDuty(i, fan);
}

// Steps the plant by 0.5 s at a time, so the result is that coarse. It returns the model's total
// plant time, not the time since the call. If the limit comes first, the time returned is simply
// at or past the limit, which the caller has to rule out.
double secondsToReach(ThermalModel &model, double celsius, double limit)
{
    while (model.meanTemperature() < celsius && model.plantSeconds() < limit)
        model.advance(0.5);
    return model.plantSeconds();
}

// Entry i of averages and entry i of readingSeconds belong to the same reading. If pre-heat never
// ends, switchSeconds stays at -1 and both lists stay empty.
struct PanelRun
{
    double switchSeconds = -1.0; // plant time at which pre-heat ended
    QVector<double> averages;    // control temperature of every reading
    QVector<double> readingSeconds;
};

// Plays the panel against the plant, with the panel's own stage table and law: pre-heat ticks
// once a second (lift one step down, heaters 100 %, fans 30 %) until the sensor frame reports
// more than the stage's switch threshold, then a reading every 500 ms from 700 ms later on.
PanelRun runPanel(ThermalModel &model, const PanelStage &stage, int lift, double seconds)
{
    PID pid;
    PanelRun run;
    model.setLiftPosition(lift);
    qint64 nextTickMs = 1000;
    // A negative value means pre-heat is still on. It is set once, at the switch, and only grows
    // after that, so the run never returns to pre-heat.
    qint64 nextPollMs = -1;
    // Time is counted in whole milliseconds so that the ticks and readings, all at multiples of
    // 100 ms, are met exactly. Adding up 0.1 s as a double would drift.
    for (qint64 nowMs = 0; nowMs < seconds * 1000; nowMs += 100) {
        model.advance(0.1);
        if (nextPollMs < 0 && nowMs >= nextTickMs) {
            nextTickMs += 1000;
            lift = qMax(0, lift - 1);
            model.setLiftPosition(lift);
            setAll(model, 100, 30);
            // The comparison is in whole degrees: with a threshold of 70, a sensor at 70.9 counts
            // as 70 and pre-heat goes on until 71. The heaters keep 100 % until the first reading,
            // so a switch at 60000 ms gives readings at 60700, 61200 and so on.
            if (static_cast<int>(std::floor(model.sensorTemperature())) > stage.switchAbove) {
                run.switchSeconds = model.plantSeconds();
                nextPollMs = nowMs + 700;
            }
        }
        if (nextPollMs >= 0 && nowMs >= nextPollMs) {
            nextPollMs += 500;
            QVector<double> readings;
            for (int i = 0; i < ThermalModel::kChannels; ++i)
                readings.append(std::floor(model.readChannel(i)));
            const double average = controlTemperature(readings);
            const StageStep step = stageStep(stage, pid, average);
            // The lift moves one step at every reading, up or down, and rests only when it is
            // pushed against an end: up from 9 stays 9.
            lift = qBound(0, lift + (step.liftUp ? 1 : -1), ThermalModel::kLiftTop);
            model.setLiftPosition(lift);
            // The conversion cuts the fraction off, so a duty of 7.9 is set as 7 %.
            setAll(model, int(step.heaterDuty), int(step.fanDuty));
            run.averages.append(average);
            run.readingSeconds.append(model.plantSeconds());
        }
    }
    return run;
}

} // namespace

class TestThermalModel : public QObject
{
    Q_OBJECT

private slots:
    void fullPowerHeatUpTakesMinutes();
    void higherLiftPassesLessHeat();
    void fansCoolFaster();
    void stageRegulates_data();
    void stageRegulates();
    void seedFixesTheChannelSpread();
    void highestTemperatureKeepsThePeak();
};

void TestThermalModel::fullPowerHeatUpTakesMinutes()
{
    ThermalModel model(25.0, 25.0, 1);
    setAll(model, 100, 30);
    const double seconds = secondsToReach(model, 70.0, 3600.0);
    // A plant that never gets to 70 C returns about 3600 s and fails the upper bound.
    QVERIFY2(seconds >= 180.0 && seconds <= 360.0, qPrintable(QString::number(seconds)));
    // The sensor trails the DIMMs while they heat up.
    QVERIFY(model.sensorTemperature() < model.meanTemperature());
}

void TestThermalModel::higherLiftPassesLessHeat()
{
    // Larger than any rise, so that position 0 passes the first comparison.
    double previousRise = 1e9;
    for (int position = 0; position <= ThermalModel::kLiftTop; ++position) {
        // A new model with the same seed for each position: the channel spread is the same, and
        // only the lift can change the rise.
        ThermalModel model(25.0, 25.0, 1);
        setAll(model, 100, 30);
        model.setLiftPosition(position);
        model.advance(120.0);
        const double rise = model.meanTemperature() - 25.0;
        QVERIFY2(rise > 0.0 && rise < previousRise, qPrintable(QString::number(position)));
        previousRise = rise;
    }
}

void TestThermalModel::fansCoolFaster()
{
    ThermalModel slow(25.0, 60.0, 1);
    ThermalModel fast(25.0, 60.0, 1);
    setAll(slow, 0, 10);
    setAll(fast, 0, 100);
    slow.advance(600.0);
    fast.advance(600.0);
    QVERIFY(fast.meanTemperature() < slow.meanTemperature());
    QVERIFY(slow.meanTemperature() < 60.0);
    // With the heaters off, the loss to ambient fades as a channel nears 25 C, so even full fans
    // must not cool below it.
    QVERIFY(fast.meanTemperature() > 25.0);
}

void TestThermalModel::stageRegulates_data()
{
    // The row number stands for the stage, since a column's type has to be known to Qt's meta-type
    // system and int already is.
    QTest::addColumn<int>("row");
    for (int row = 0; row < panelStageCount; ++row)
        QTest::newRow(panelStages[row].name) << row;
}

// Every stage of the table against the plant from a cold start, as its law would have it: a
// banded PID stage heats up from the top of the lift and settles near its temperature; a
// fans-only stage starts at the bottom and cools from the end of the pre-heat on.
void TestThermalModel::stageRegulates()
{
    QFETCH(int, row);
    const PanelStage &stage = panelStages[row];
    const double target = stage.temperature;
    ThermalModel model(25.0, 25.0, 1);
    switch (stage.law) {
    case StageLaw::BandedPid: {
        const PanelRun run = runPanel(model, stage, 9, 2400.0);
        QVERIFY2(run.switchSeconds > 0.0 && run.switchSeconds < 420.0,
                 qPrintable(QString::number(run.switchSeconds)));
        double sum = 0.0;
        int count = 0;
        double low = 1e9;
        double high = -1e9;
        for (int i = 0; i < run.averages.size(); ++i) {
            // The first 1200 s hold the heat-up and the settling, and are left out of the mean and
            // the extremes.
            if (run.readingSeconds.at(i) < 1200.0)
                continue;
            sum += run.averages.at(i);
            low = qMin(low, run.averages.at(i));
            high = qMax(high, run.averages.at(i));
            ++count;
        }
        // 1200 s at two readings a second give about 2400. The check keeps the mean from resting
        // on a few readings, or on none.
        QVERIFY(count > 2000);
        const double mean = sum / count;
        QVERIFY2(mean >= target - 2.0 && mean <= target + 1.0, qPrintable(QString::number(mean)));
        QVERIFY2(low >= target - 4.0 && high <= target + 3.0,
                 qPrintable(QStringLiteral("%1..%2").arg(low).arg(high)));
        break;
    }
    case StageLaw::FansOnly: {
        const PanelRun run = runPanel(model, stage, 0, 1800.0);
        QVERIFY(run.switchSeconds > 0.0);
        QVERIFY(!run.averages.isEmpty());
        // The first reading after pre-heat must not be below the target, so the fall checked next
        // starts from there.
        QVERIFY(run.averages.first() >= target);
        QVERIFY(run.averages.last() < run.averages.first());
        QVERIFY(model.meanTemperature() > 25.0);
        break;
    }
    }
}

void TestThermalModel::seedFixesTheChannelSpread()
{
    ThermalModel first(25.0, 25.0, 5);
    ThermalModel again(25.0, 25.0, 5);
    ThermalModel other(25.0, 25.0, 6);
    // Pointers, because a list of the models themselves would hold copies and leave the three
    // originals cold.
    for (ThermalModel *model : {&first, &again, &other}) {
        setAll(*model, 100, 30);
        model->advance(200.0);
    }
    QCOMPARE(again.channelTemperature(3), first.channelTemperature(3));
    // The noise comes from the seed as well, so the readings agree only while both models have had
    // the same calls in the same order.
    QCOMPARE(again.readChannel(3), first.readChannel(3));
    QVERIFY(other.channelTemperature(3) != first.channelTemperature(3));
    QVERIFY(first.channelTemperature(3) != first.channelTemperature(4));
}

void TestThermalModel::highestTemperatureKeepsThePeak()
{
    ThermalModel model(25.0, 25.0, 1);
    QCOMPARE(model.highestTemperature(), 25.0);
    setAll(model, 100, 30);
    model.advance(200.0);
    // The channels only warm up during this phase, so their temperatures at its end are also their
    // highest so far.
    double peak = model.channelTemperature(0);
    for (int i = 1; i < ThermalModel::kChannels; ++i)
        peak = qMax(peak, model.channelTemperature(i));
    QCOMPARE(model.highestTemperature(), peak);

    setAll(model, 0, 100);
    model.advance(600.0);
    QCOMPARE(model.highestTemperature(), peak);
    // A fall of more than 10 degrees in every channel shows that the peak was kept through real
    // cooling.
    for (int i = 0; i < ThermalModel::kChannels; ++i)
        QVERIFY(model.channelTemperature(i) < peak - 10.0);
}

// Runs without an application object, as nothing here uses an event loop.
QTEST_APPLESS_MAIN(TestThermalModel)
#include "tst_thermalmodel.moc"
