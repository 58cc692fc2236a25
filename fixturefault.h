#pragma once

#include "heatersafety.h"

#include <QMetaType>
#include <QString>

// A fault of the fixture's links that the operator must see. The worker raises one when it
// begins and clears it when it ends; the window shows a banner on the chart while any is
// raised. Each kind is raised at most once at a time; raising it again updates its figures.
struct FixtureFault
{
    enum Kind {
        // Regulation has had no reading for `seconds`: the heaters are off.
        NoReading,
        // The console takes `seconds` for a reply.
        ConsoleSlow,
        // The console shows a login or password prompt: no poll is typed.
        ConsoleLogin,
        // The console shows no root prompt; `detail` is its last line.
        NoRootPrompt,
        // The link hung up (an unplugged adapter, a closed pty).
        BmcLinkLost,
        CpldLinkLost,
        // Opening failed; `detail` is the device and the reason.
        BmcOpenFailed,
        CpldOpenFailed,
        // Pre-heat has had no good temperature frame for `seconds`: the heaters are off.
        NoBoardTemperature,
        // Raised by the window, not the worker: a reading with a channel off the chart's scale;
        // `detail` names the channels and their values.
        ReadingOffChart,
        // A heater check found the feedback implausible (`trip`): the heaters stay off until
        // the next start.
        SafetyTripped,
    };

    FixtureFault() = default;
    FixtureFault(Kind kind, bool raised, double seconds = 0, const QString &detail = QString())
        : kind(kind), raised(raised), seconds(seconds), detail(detail)
    {}

    Kind kind = NoReading;
    bool raised = false;
    double seconds = 0;
    QString detail;
    // What tripped, for SafetyTripped.
    SafetyTrip trip;
    // For the faults that turn the heaters off: why the frame that does so did not reach the
    // board (the CPLD link is down); empty once it did.
    QString heatersOnWhy;
};

Q_DECLARE_METATYPE(FixtureFault)
