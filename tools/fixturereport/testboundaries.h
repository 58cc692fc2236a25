#pragma once

#include "logline.h"

#include <optional>

// Where the tests of a log begin, and which step each lift position and duty line belongs to.
// The panel writes a pre-heat tick's lines, and a control step's, together from one thread;
// only foreign lines (Qt's own warnings), a hang-up or a failed position save come between
// them, or a line damaged on its way into the log.
//
// A panel that names itself at start-up ("fixturepanel <version>") also writes every start
// request ("开始测试 …"): its tests begin at the requests. An older panel writes neither, and
// its runs and tests are inferred: a run begins at a loaded lift position (a bare number that
// no step explains) or a tick counter that starts again, a test at ticks that resume after
// they had stopped (a start request during regulation). A damaged line never begins anything.
class TestBoundaries
{
public:
    enum class Start { None, Run, Test };
    enum class Role {
        Plain, // counted by its kind alone
        Damaged,
        LoadedPosition,
        TickLift,
        ControlLift, // the lift step of a control step; its duty line follows
        ControlDuties,
        // The lift step and duties of a step whose first line was damaged.
        DamagedStepLift,
        DamagedStepDuties,
        StrayDuties,
        StrayPosition,
    };
    struct Decision
    {
        // Whether the control step waiting for its duty line ends without one, before this
        // line. (With an older panel its position is then a new start's loaded position.)
        bool pendingStepWithoutDuties = false;
        Start start = Start::None;
        // A run: announced by the panel's start-up line, or begun at a loaded position.
        bool announced = false;
        std::optional<int> loadedPosition;
        // A test from a start request: its stage index (0: 40 °C, 1: 70 °C); -1 inferred.
        int requestIndex = -1;
        Role role = Role::Plain;
    };

    // Each line in log order. damaged: not UTF-8, or one of the panel's that does not parse.
    Decision next(const LogLine &line, bool damaged);
    // Whether a control step still waits for its duty line.
    bool stepPending() const { return m_expect == Expect::ControlDuties; }

private:
    enum class Expect {
        Nothing,
        LoadedPosition,
        TickPosition,
        ControlPosition,
        ControlDuties,
        AfterDamage,
        AfterDamagedLift
    };

    bool ticksHadStopped(qint64 clockMs) const;

    Expect m_expect = Expect::Nothing;
    int m_pendingPosition = 0;
    // The run names itself and its start requests; nothing needs inferring.
    bool m_announced = false;
    int m_lastTick = 0;
    qint64 m_lastTickMs = -1;
    int m_readingsSinceTick = 0;
};
