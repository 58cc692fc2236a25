#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <limits>

// The faults the simulator can play, each from a plant time on, so that a run can start
// healthy: channel sensors stuck at a value, a console whose reply freezes, the board's sensor
// stuck or off by an offset, a board deaf to control and lift frames, a heater stuck at a
// duty, a board that sends temperature frames on its own.
struct PlantFaults
{
    static constexpr double never = std::numeric_limits<double>::infinity();

    // A value that holds from a plant time on.
    struct Timed
    {
        double value = 0.0;
        double fromSeconds = 0.0;
    };

    QMap<int, Timed> stuckChannels;    // channel 0-23: reads this °C
    double freezeAtSeconds = never;    // the reply of the first poll from then on repeats
    double freezeAboveCelsius = never; // ... or once the true mean of channels 0-5 passes this
    double sensorStuckFromSeconds = never;
    double sensorStuckCelsius = 0.0;
    double sensorOffsetFromSeconds = never;
    double sensorOffsetCelsius = 0.0;
    double ignoreFramesFromSeconds = never; // control and lift frames have no effect
    QMap<int, Timed> stuckHeaters;          // heater 0-23: runs at this duty whatever comes
    double reportFromSeconds = never;       // temperature frames unasked, every reportEveryMs
    int reportEveryMs = 0;

    // The earliest plant time a fault fixed in time begins; never without one.
    double firstScheduledSeconds() const;
    bool any() const;
};

// The command line's fault options; an empty error when every value is usable.
struct PlantFaultOptions
{
    QStringList stuck;       // "<channels>=<C>[@<s>]", channels "all", "3", "0-5", "0-5,7"
    QStringList heaterStuck; // "<heaters>=<duty>[@<s>]"
    QString freezeAt;        // "<s>"
    QString freezeAbove;     // "<C>"
    QString sensorStuck;     // "<C>[@<s>]"
    QString sensorOffset;    // "<C>[@<s>]"
    QString ignoreFrames;    // "<s>"
    QString reportEvery;     // "<ms>[@<s>]"
};

PlantFaults parsePlantFaults(const PlantFaultOptions &options, QString *error);

// The first plant time at which a fault began; the board and the console note it as they see
// their faults begin (a freeze above a temperature has no time fixed in advance).
class FaultOnset
{
public:
    void note(double plantSeconds)
    {
        if (plantSeconds < m_seconds)
            m_seconds = plantSeconds;
    }
    bool began() const { return m_seconds != PlantFaults::never; }
    double seconds() const { return m_seconds; }

private:
    double m_seconds = PlantFaults::never;
};
