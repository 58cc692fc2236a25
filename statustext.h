#pragma once

#include "fixturestatus.h"

#include <QString>
#include <QtGlobal>

struct PanelStage;

// When the window saw the test's moments, in milliseconds of its monotonic clock; -1 for one
// that has not come yet.
struct StatusTimes
{
    qint64 startMs = -1;
    qint64 regulationMs = -1;
    qint64 lastReadingMs = -1;
};

// The status line's text at nowMs: before the first start request the links' state; from
// then on the stage, the phase, the times since the start request and since regulation
// began, in regulation the control temperature against the band (controlTemperature NaN:
// none yet), and the age of the last reading.
QString statusText(const FixtureStatus &status, const StatusTimes &times, double controlTemperature,
                   qint64 nowMs);

// Minutes and seconds, "07:05"; the minutes go on past 99.
QString minutesSeconds(qint64 ms);
