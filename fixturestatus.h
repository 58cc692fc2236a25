#pragma once

#include <QMetaType>
#include <QString>

// What the fixture is doing, as only the worker knows it: sent to the window whenever a part
// of it changes, so that the chart's status line can say it at a glance.
struct FixtureStatus
{
    enum Phase {
        // No start request yet.
        Idle,
        // Full power until the board's sensor passes the stage's threshold.
        Preheat,
        // The BMC is polled and the stage's law drives the heaters.
        Regulation,
    };

    Phase phase = Idle;
    // The row of the stage box of the last start request; -1 before the first.
    int stageRow = -1;
    // Counts the start requests, so that a repeated start restarts the window's clock.
    int starts = 0;
    // The board's last good sensor temperature since the start request; -1 before one came.
    int sensorTemperature = -1;
    // Why the heaters are held off; empty while the phase's law may heat.
    QString heatersOff;
    // The device each link has open; empty while it has none.
    QString bmcDevice;
    QString cpldDevice;
};

Q_DECLARE_METATYPE(FixtureStatus)
