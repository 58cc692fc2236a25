#pragma once

#include <QString>
#include <QStringList>

// The faults of the feedback the panel heats on, as the fixture simulator plays them: a row
// each for the end-to-end tests and the bench's fault table. Every fault comes on at a plant
// time, so a run begins healthy.
struct FeedbackFault
{
    const char *name;
    // The plant starts at the 70 °C stage's temperature, so that regulation begins at the first
    // tick and the fault comes 60 s of plant time later; otherwise the pre-heat begins cold
    // and the fault comes 20 s of plant time after the start.
    bool regulating;
    // The simulator's fault options, separated by blanks.
    const char *options;
    // Wall seconds from the fault's onset to the frame that tells the heaters off.
    double withinS;
    // The board does what the panel tells it, so the plant stays under the maximum.
    bool boardObeys;
    // Plant seconds per wall second. The panel's own times (the poll period, the stale
    // period, the outage's 10 s) stay on the wall clock, so a check that takes its time lets an
    // accelerated plant heat that many times longer.
    double timeScale = 10;

    QStringList simulatorOptions() const
    {
        QStringList plant{"--time-scale", QString::number(timeScale)};
        if (regulating)
            plant << "--start"
                  << "71";
        return plant + QString::fromLatin1(options).split(' ');
    }
};

inline const FeedbackFault feedbackFaults[] = {
    // Channels that jump to a wrong value: the next reading or two.
    {"control channels stuck at 35", true, "--stuck 0-5=35@60", 2, true},
    {"all channels at 40", true, "--stuck all=40@60", 2, true},
    {"all channels at 0", true, "--stuck all=0@60", 2, true},
    {"one control channel at 0", true, "--stuck 0=0@60", 2, true},
    {"one control channel stuck at 35", true, "--stuck 2=35@60", 2, true},
    // A cache that repeats one reply: replies byte for byte the same for the stale period
    // (30 s) are no readings, and 10 s without one bring the safe state. A reply cached in the
    // pre-heat, where the board's sensor still rightly drives the heat, is stale by the time
    // regulation begins: the safe state comes 10 s into regulation. The panel heats hard on it
    // meanwhile, so that row runs the plant in real time, from a warm start that keeps the
    // pre-heat short.
    {"reply cached in regulation", true, "--freeze-at 60", 42, true},
    {"reply cached from pre-heat on", false, "--start 62 --freeze-above 63", 60, true, 1},
    // A pre-heat on a board sensor that never reaches the stage: the channels, read from the
    // start request on, reach the maximum after some 260 s of plant time at full power.
    {"board sensor stuck at 35", false, "--sensor-stuck 35@20", 30, true},
    {"board ignores the panel, its frame frozen", false, "--ignore-frames 20 --sensor-stuck 35@20",
     30, false},
    // A heater the board leaves at full power: its channel gains 25 °C in some 150 s of plant
    // time, slower as the panel lifts the pads off.
    {"heater of CPU0_CHH stuck at 100", true, "--heater-stuck 7=100@60", 25, false},
};

inline constexpr int feedbackFaultCount = int(sizeof(feedbackFaults) / sizeof(feedbackFaults[0]));
