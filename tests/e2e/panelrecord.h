#pragma once

#include <QStringList>
#include <QVector>

// What the panel's debug log tells about a run, read back from its lines.
struct PanelRecord
{
    static PanelRecord fromLog(const QStringList &lines);

    int ticks = 0;             // pre-heat ticks, "a = N"
    int temperatureFrames = 0; // "温度帧:…"
    int crcErrors = 0;
    QVector<int> sensors;       // the sensor temperature of every frame handed over
    QStringList readings;       // every "temps" line without the word
    QVector<double> heaterDuty; // every control step, "duty = X fanDuty = Y"
    QVector<double> fanDuty;
    QVector<int> positions; // every lift position line: on load, after a step, on a refusal
    int ticksAfterFirstControlStep = 0;
    // Readings before regulation's first control step after pre-heat's last line (a tick, a
    // temperature frame): polls begin with the start request, and pre-heat's readings run no
    // law, nor do those of the 200 ms of the switch.
    int preheatReadings = 0;
    // Readings after pre-heat with no control step behind them before the next one, and
    // control steps with no reading in front.
    int uncontrolledReadings = 0;
    int strayControlSteps = 0;

    // The control temperature of each reading: the mean of channels 0 to 5 that have a value.
    QVector<double> controlTemperatures() const;
};
