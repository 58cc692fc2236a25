/*
 * Finds where a panel run or a test starts in a log, and which step each position and duty line
 * belongs to. next() takes the lines one at a time in log order and answers with a Decision.
 * Between calls it remembers which line should come next, the last tick, the readings since then
 * and whether the panel announced its start, so skipping or reordering lines changes the later
 * answers.
 */
#include "testboundaries.h"

#include "controltemperature.h"

#include <cmath>

namespace {

// Pre-heat ticks come every 1000 ms, and during regulation two readings fall between them.
constexpr qint64 tickResumedAfterMs = 1500;
// One more than the usual two, so a single extra reading does not count as a stop; the fourth
// does.
constexpr int readingsBetweenTicks = 3;

// Lines that a pre-heat tick or a control step never has between its own lines.
bool endsAStep(PanelLine kind)
{
    switch (kind) {
    case PanelLine::Foreign:
    case PanelLine::Malformed:
    case PanelLine::BmcHangUp:
    case PanelLine::CpldHangUp:
    case PanelLine::PositionSaveFailed:
    case PanelLine::PositionFileNote:
    case PanelLine::NoReading:
    case PanelLine::ReadingsBack:
    case PanelLine::NoBoardTemperature:
    case PanelLine::BoardTemperatureBack:
    case PanelLine::ConsoleSlow:
    case PanelLine::ConsoleLogin:
    case PanelLine::ConsoleInterrupt:
    case PanelLine::NoRootPrompt:
    case PanelLine::SafeStop:
    case PanelLine::NotSent:
    case PanelLine::ClockZone:
    case PanelLine::BoardFru:
    case PanelLine::SafetyTrip:
        return false;
    default:
        return true;
    }
}

// Prefers the boot clock to the line's stamp. The result is negative when the line has neither.
qint64 clockOf(const LogLine &line)
{
    return line.bootMs >= 0 ? line.bootMs : line.stampMs;
}

} // namespace

// With both clocks known, time decides: a tick at 10000 ms and a line at 11600 ms are 1600 ms
// apart, so the ticks had stopped. Otherwise the readings since the last tick are counted.
bool TestBoundaries::ticksHadStopped(qint64 clockMs) const
{
    if (clockMs >= 0 && m_lastTickMs >= 0)
        return clockMs - m_lastTickMs > tickResumedAfterMs;
    return m_readingsSinceTick > readingsBetweenTicks;
}

TestBoundaries::Decision TestBoundaries::next(const LogLine &line, bool damaged)
{
    Decision d;
    if (damaged) {
        d.role = Role::Damaged;
        // It may have been the duty line itself, or any step's first line: the lines after it
        // are taken as its step's, never as a start.
        if (m_expect == Expect::ControlDuties)
            d.pendingStepWithoutDuties = true;
        // The next step-ending line is judged by this, so a position or duty line there gets a
        // damaged step's role.
        m_expect = Expect::AfterDamage;
        return d;
    }
    // Lines that may fall inside a step return before m_expect is touched, so a hang-up between a
    // position and its duty line does not part them.
    const PanelLine kind = line.kind;
    if (!endsAStep(kind))
        return d;

    if (m_expect == Expect::ControlDuties && kind != PanelLine::Duties) {
        // A position after a reading that no duty line followed: an older panel that started
        // again loaded it.
        if (m_announced || kind == PanelLine::PanelStart) {
            // A panel that announced its start had its position loaded then, so this one belongs
            // to a step that lost its duty line.
            d.pendingStepWithoutDuties = true;
        } else {
            d.start = Start::Run;
            d.loadedPosition = m_pendingPosition;
            // Back to 0, so that the new run's tick 1 is not taken for another restart.
            m_lastTick = 0;
        }
        m_expect = Expect::Nothing;
    }

    // An expectation lasts for one step-ending line: it is taken out here, and only the cases
    // below set a new one.
    const Expect expected = m_expect;
    m_expect = Expect::Nothing;
    switch (kind) {
    case PanelLine::PanelStart:
        d.start = Start::Run;
        d.announced = true;
        m_announced = true;
        m_lastTick = 0;
        // Forgets the old run's clock; until the next tick, ticksHadStopped() goes by the reading
        // count.
        m_lastTickMs = -1;
        m_readingsSinceTick = 0;
        m_expect = Expect::LoadedPosition;
        break;
    case PanelLine::StartRequest:
        d.start = Start::Test;
        d.requestIndex = line.number;
        // With no readings counted, the first tick after the request does not open a second test.
        m_readingsSinceTick = 0;
        break;
    case PanelLine::Position:
        switch (expected) {
        case Expect::TickPosition:
            d.role = Role::TickLift;
            break;
        case Expect::ControlPosition:
            d.role = Role::ControlLift;
            m_pendingPosition = line.number;
            m_expect = Expect::ControlDuties;
            break;
        case Expect::AfterDamage:
            d.role = Role::DamagedStepLift;
            m_expect = Expect::AfterDamagedLift;
            break;
        case Expect::LoadedPosition:
            d.role = Role::LoadedPosition;
            break;
        default:
            if (m_announced) {
                d.role = Role::StrayPosition;
            } else {
                d.role = Role::LoadedPosition;
                d.start = Start::Run;
                d.loadedPosition = line.number;
                m_lastTick = 0;
                m_readingsSinceTick = 0;
            }
        }
        break;
    case PanelLine::Tick:
        // The counter starts again with the program: a panel that did not name itself.
        if (line.number <= m_lastTick) {
            // After tick 340, a tick 1 means the count began again.
            d.start = Start::Run;
            m_announced = false;
        } else if (!m_announced && m_readingsSinceTick > 0 && ticksHadStopped(clockOf(line))) {
            // The count goes on, but readings came and the ticks paused: pre-heat has begun again
            // within the same run.
            d.start = Start::Test;
        }
        m_lastTick = line.number;
        m_lastTickMs = clockOf(line);
        m_readingsSinceTick = 0;
        m_expect = Expect::TickPosition;
        break;
    case PanelLine::Reading:
        ++m_readingsSinceTick;
        // Without a control temperature no control step follows, so no position is expected.
        if (!std::isnan(controlTemperature(line.temps)))
            m_expect = Expect::ControlPosition;
        break;
    case PanelLine::Duties:
        if (expected == Expect::ControlDuties)
            d.role = Role::ControlDuties;
        else if (expected == Expect::AfterDamage || expected == Expect::AfterDamagedLift)
            d.role = Role::DamagedStepDuties;
        else
            d.role = Role::StrayDuties;
        break;
    default:
        break;
    }
    return d;
}
