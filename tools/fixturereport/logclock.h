#pragma once

#include <QtGlobal>

// The time that passes between the lines of a log. Lines with the boot clock (%{time boot})
// are timed by it alone: it never jumps. Without it the wall clock has to do, and a step of it
// that cannot be time is left out: one back, or one forward by more than 2 s while the panel
// writes a line at least every second (a test runs).
class LogClock
{
public:
    // A step of the wall clock that is not time: left out without the boot clock; with it, the
    // wall clock was set while the boot clock ran on.
    struct Step
    {
        qint64 wallMs = -1;  // the wall clock of the line after the step
        qint64 changeMs = 0; // how far the wall clock moved beyond the time that passed
        bool byBootClock = false;
    };

    // Milliseconds since the log's first timestamped line; -1 for a line without a timestamp.
    // paced: the panel writes at least a line a second here. step: set when the line comes
    // after a step of the wall clock of more than 2 s, else left alone.
    qint64 advance(qint64 wallMs, qint64 bootMs, bool paced, Step *step);
    bool sawBootClock() const { return m_sawBoot; }

private:
    qint64 m_elapsed = -1;
    qint64 m_lastWall = -1;
    qint64 m_lastBoot = -1;
    bool m_sawBoot = false;
};
