/*
 * Turns the lines of a panel log, fed one at a time and in order, into a list of test records. For
 * each line add() asks m_boundaries whether a run or test starts there, closes the test before if
 * so, and then books the line's figures in m_test, the test in progress. Counters, open periods
 * and times since the test's origin live in members beside m_test until closeTest() turns them
 * into phases, pauses and notes. startTest() resets those members but carries over what outlives a
 * test, such as the lift position, the CPLD link state, the zone and the board. finish() comes
 * once, after the last line; a second call would append the last test again.
 */
#include "recordbuilder.h"

#include "controltemperature.h"
#include "durationtext.h"
#include "liftlimits.h"
#include "logtexts.h"
#include "stageinference.h"
#include "stages.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace {

using Role = TestBoundaries::Role;
using Start = TestBoundaries::Start;

// Cap on the table behind intern(). Reaching it empties the whole table, which costs only repeated
// copies: QString shares its data by reference count, so texts already held by readings stay
// valid.
constexpr int maxSharedTexts = 4096;
// Notes name this many places of a kind, then count the rest.
constexpr int placesNamed = 10;
// A pause between two readings longer than this is a gap of the record.
constexpr qint64 gapAfterMs = qint64(gapAfterS * 1000);
// A start request's first tick comes a tick period after it: the readings before it that ran
// the new stage's law are the new test's.
constexpr qint64 tickPeriodMs = 1000;
// Stands in for tickPeriodMs in firstReadingOfNextTest() where a reading has no time to compare.
constexpr int readingsInATickPeriod = 2;
// The control steps kept for moving a test's start back.
constexpr int recentStepsKept = 8;

// Link events or a loaded position alone do not make a test. This decides whether a record is
// closed as a test of its own or its lines are counted with a neighbour.
bool hasRun(const TestRecord &test)
{
    return test.startRequested || test.preheat.ticks > 0 || !test.readings.isEmpty();
}

QString plural(int n, const char *one, const char *many)
{
    return QString("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// Adds a run that started no test to the test before it. Readings, gaps and lift figures are not
// merged, so the earlier test's regulation stays as it was.
void absorb(TestRecord &into, const TestRecord &run)
{
    LinkFigures &l = into.links;
    const LinkFigures &r = run.links;
    l.bmcOpened += r.bmcOpened;
    l.bmcOpenFailed += r.bmcOpenFailed;
    l.cpldOpened += r.cpldOpened;
    l.cpldOpenFailed += r.cpldOpenFailed;
    l.bmcHangUps += r.bmcHangUps;
    l.cpldHangUps += r.cpldHangUps;
    l.positionSaveFailures += r.positionSaveFailures;
    into.events += run.events;
    into.unrecognisedLines += run.unrecognisedLines;
    into.notes += run.notes;
    if (run.span.lastLine >= 0) {
        into.span.lastLine = run.span.lastLine;
        into.span.endByte = run.span.endByte;
    }
    if (run.lastTime.isValid())
        into.lastTime = run.lastTime;
    if (!into.firstTime.isValid())
        into.firstTime = run.firstTime;
}

// `count` may exceed the list, since notePlace() stops naming places but goes on counting: with 13
// places and 10 named, the text ends in "and 3 more".
QString placesText(const QStringList &first, int count)
{
    QString text = first.join(", ");
    if (count > first.size())
        text += QString(" and %1 more").arg(count - first.size());
    return text;
}

} // namespace

// A givenStage of 0 means that no stage was given; applyStage() then goes by the log.
RecordBuilder::RecordBuilder(const QString &logPath, int givenStage)
    : m_logPath(logPath), m_givenStage(givenStage)
{
    m_test.logPath = logPath;
}

// The order matters: a pending control step is committed first, then the line is timed, then a new
// test is opened if one starts here, and only then is the line itself booked. Booked earlier, the
// line would fall into the test before.
void RecordBuilder::add(const LogLine &line, bool utf8, qint64 lineNumber, qint64 byteStart,
                        qint64 byteEnd)
{
    // Not the panel's, whatever it resembles: the panel writes UTF-8 only.
    const bool damaged = !utf8 || line.kind == PanelLine::Malformed;
    if (utf8 && line.kind != PanelLine::Foreign && line.kind != PanelLine::Malformed)
        ++m_panelLines;

    const TestBoundaries::Decision d = m_boundaries.next(line, damaged);
    // Must come before the start handling: the step belongs to the last reading of the current
    // m_test, which startTest() replaces.
    if (d.pendingStepWithoutDuties) {
        commitControlStep(nullptr);
        // A damaged line there is noted as such; it may have been the duty line.
        m_stepsWithoutDuties += !damaged;
    }
    // A test that runs writes at least a line a second; its first line starts its clock.
    LogClock::Step step;
    const bool paced = d.start == Start::None && hasRun(m_test);
    const qint64 elapsedMs = m_clock.advance(line.stampMs, line.bootMs, paced, &step);
    // m_end is set before the call because closing the old test, deep inside startRun(), reads it
    // in closeTimeline(). It is reset afterwards so that the next test does not inherit this
    // ending. No time is given here, so the old test ends at its last timed line.
    if (d.start == Start::Run) {
        m_end.kind = TestEnd::PanelClosed;
        startRun(d, line);
        m_end = PendingEnd();
    } else if (d.start == Start::Test) {
        // The test before ends where the next one is requested.
        m_end = PendingEnd{elapsedMs, line.stampMs, TestEnd::NextStartRequest};
        // A logged request carries its stage index and may reuse a record that has no ticks or
        // readings yet. Without one, the boundary is found from the lines that follow a request,
        // so readings already booked may have to move to the new test.
        if (d.requestIndex >= 0)
            startRequestedTest(d.requestIndex);
        else if (hasRun(m_test))
            startTestAt(firstReadingOfNextTest());
        m_end = PendingEnd();
    }
    // Read after the start handling, so the line that starts a test is the first of the new test's
    // span.
    if (m_test.span.firstLine < 0)
        m_test.span = LogSpan{lineNumber, lineNumber, byteStart, byteEnd};
    m_test.span.lastLine = lineNumber;
    m_test.span.endByte = byteEnd;

    if (step.wallMs >= 0 && d.start == Start::None)
        noteClockStep(step);
    // Fixes m_originMs on the test's first timed line. It has to precede the subtractions of
    // m_originMs below, which would otherwise use -1 as the origin.
    touch(line, elapsedMs);
    // The request need not be at second 0, as the lines of the panel's start go with its first
    // test: with the origin at 2000 ms and the request at 5000 ms, startRequestS is 3.
    if (d.start == Start::Test && d.requestIndex >= 0 && elapsedMs >= 0) {
        m_test.startRequestS = (elapsedMs - m_originMs) / 1000.0;
        m_test.startRequestWallMs = line.stampMs;
    }

    // A damaged line still extends the span and the test's time, but none of its values are used.
    if (damaged) {
        notePlace(utf8 ? m_malformed : m_notUtf8, line, lineNumber);
        ++m_test.unrecognisedLines;
        return;
    }
    count(line, d.role);
    // On a line that starts a run, startRun() has already taken the position from the decision.
    if (d.role == Role::LoadedPosition && d.start != Start::Run) {
        m_position = line.number;
        m_test.lift.startPosition = m_test.lift.endPosition = line.number;
    }

    // Marks the latest pre-heat line seen so far. The sizes kept here split readings and events
    // into pre-heat and regulation in closePhases(): with 3 readings booked before the last such
    // line, readings 0 to 2 count as pre-heat.
    switch (line.kind) {
    case PanelLine::Tick:
    case PanelLine::TemperatureFrame:
    case PanelLine::CrcError:
    case PanelLine::Sensor:
        m_lastPreheatMs = elapsedMs;
        m_lastPreheatWallMs = line.stampMs;
        m_readingsAtLastPreheat = m_test.readings.size();
        m_eventsAtLastPreheat = m_test.events.size();
        break;
    default:
        break;
    }

    switch (line.kind) {
    case PanelLine::Tick:
        ++m_test.preheat.ticks;
        // A tick without a time leaves this at -1, so the first tick that has one sets it.
        if (m_firstTickMs < 0)
            m_firstTickMs = elapsedMs;
        break;
    case PanelLine::CrcError:
        ++m_test.preheat.crcErrors;
        break;
    case PanelLine::Sensor:
        if (m_test.preheat.firstSensor < 0)
            m_test.preheat.firstSensor = line.number;
        m_test.preheat.lastSensor = line.number;
        // An untimed sample is kept with NaN as its time, so its value is not lost.
        m_test.preheat.samples << PreheatSample{
            elapsedMs >= 0 ? (elapsedMs - m_originMs) / 1000.0 : qQNaN(), line.number};
        break;
    case PanelLine::Reading: {
        Reading reading;
        reading.temps = line.temps;
        reading.wallMs = line.stampMs;
        if (elapsedMs >= 0) {
            reading.timeS = (elapsedMs - m_originMs) / 1000.0;
            // The gap starts at the earlier reading: with the origin at 0 and readings at 30000
            // and 90000 ms it starts at 30 s and lasts 60 s, if that exceeds the limit. It takes
            // along the link events logged between the two.
            if (m_lastReadingMs >= 0 && elapsedMs - m_lastReadingMs > gapAfterMs)
                m_test.gaps << ReadingGap{
                    m_lastReadingWallMs, (m_lastReadingMs - m_originMs) / 1000.0,
                    (elapsedMs - m_lastReadingMs) / 1000.0, m_linkEventsSinceReading};
            m_lastReadingMs = elapsedMs;
            m_lastReadingWallMs = line.stampMs;
        } else {
            ++m_unstampedReadings;
        }
        // Cleared after each reading, gap or not, so that an event is not tied to a later gap it
        // did not fall in.
        m_linkEventsSinceReading.clear();
        // Provisional: endHeatersOff() sets the last reading back to regulation when the outage
        // ends, and closePhases() may overrule it with the pre-heat phase.
        if (std::any_of(std::begin(m_openHeatersOff), std::end(m_openHeatersOff),
                        [](int open) { return open >= 0; }))
            reading.phase = ReadingPhase::HeatersOff;
        m_test.readings.append(reading);
        break;
    }
    case PanelLine::StartRequest:
        // An index outside the stage table yields a null row; the event then names the index
        // itself.
        addEvent(TestEventKind::StartRequest,
                 stageOfRow(line.number)
                     ? QString("start request %1 °C").arg(stageOfRow(line.number)->temperature)
                     : QString("start request, stage index %1").arg(line.number),
                 line, elapsedMs);
        break;
    case PanelLine::BmcOpened:
        ++m_test.links.bmcOpened;
        linkEvent("BMC opened");
        addEvent(TestEventKind::Link, QStringLiteral("BMC opened"), line, elapsedMs);
        break;
    case PanelLine::BmcOpenFailed:
        ++m_test.links.bmcOpenFailed;
        linkEvent("BMC open failed");
        addEvent(TestEventKind::Link, QStringLiteral("BMC open failed"), line, elapsedMs);
        break;
    case PanelLine::CpldOpened:
        ++m_test.links.cpldOpened;
        linkEvent("CPLD opened");
        addEvent(TestEventKind::Link, QStringLiteral("CPLD opened"), line, elapsedMs);
        // Only the CPLD link is tracked as a state, because liftStep() needs it to tell why a lift
        // step was refused.
        m_cpld = LinkState::Up;
        break;
    case PanelLine::CpldOpenFailed:
        ++m_test.links.cpldOpenFailed;
        linkEvent("CPLD open failed");
        addEvent(TestEventKind::Link, QStringLiteral("CPLD open failed"), line, elapsedMs);
        m_cpld = LinkState::Down;
        break;
    case PanelLine::BmcHangUp:
        ++m_test.links.bmcHangUps;
        linkEvent("BMC hung up");
        addEvent(TestEventKind::Link, QStringLiteral("BMC hung up"), line, elapsedMs);
        break;
    case PanelLine::CpldHangUp:
        ++m_test.links.cpldHangUps;
        linkEvent("CPLD hung up");
        addEvent(TestEventKind::Link, QStringLiteral("CPLD hung up"), line, elapsedMs);
        m_cpld = LinkState::Down;
        break;
    case PanelLine::PositionSaveFailed:
        ++m_test.links.positionSaveFailures;
        break;
    case PanelLine::Foreign:
        ++m_test.unrecognisedLines;
        break;
    default:
        stateLine(line, elapsedMs);
        break;
    }
}

// The lines on the panel's feedback, its console and its safe state.
void RecordBuilder::stateLine(const LogLine &line, qint64 elapsedMs)
{
    // A copy, so the events that keep it do not depend on the line's bytes.
    const QString message = QString::fromUtf8(line.message.data, line.message.size);
    switch (line.kind) {
    case PanelLine::NoReading:
    case PanelLine::NoBoardTemperature:
        addEvent(TestEventKind::Feedback, message, line, elapsedMs);
        beginHeatersOff(line.kind == PanelLine::NoBoardTemperature
                            ? HeatersOffCause::NoBoardTemperature
                            : HeatersOffCause::NoReading,
                        line, elapsedMs);
        break;
    case PanelLine::ReadingsBack:
    case PanelLine::BoardTemperatureBack:
        addEvent(TestEventKind::Feedback, message, line, elapsedMs);
        // Each of these two lines ends only its own kind of outage; the other may stay open.
        endHeatersOff(line.kind == PanelLine::BoardTemperatureBack, elapsedMs);
        break;
    case PanelLine::ConsoleSlow:
    case PanelLine::ConsoleLogin:
    case PanelLine::ConsoleInterrupt:
    case PanelLine::NoRootPrompt:
        addEvent(TestEventKind::Console, message, line, elapsedMs);
        break;
    case PanelLine::SafeStop:
        addEvent(TestEventKind::SafeStop, message, line, elapsedMs);
        // Stays set until startTest(), so closeTimeline() reports the panel as closed unless the
        // test ended at the next start request.
        m_closedByPanel = true;
        break;
    case PanelLine::SafetyTrip:
        addEvent(TestEventKind::SafetyTrip, message, line, elapsedMs);
        // No line ends a safety trip's period. It stays open until closePhases() gives it the time
        // up to the test's last line.
        beginHeatersOff(HeatersOffCause::SafetyTrip, line, elapsedMs);
        break;
    case PanelLine::ClockZone:
        // Kept outside the test too, because later tests of the same run get their zone from
        // m_zone in startTest().
        m_zone = ClockZone{true, line.number, QString::fromUtf8(line.first.data, line.first.size)};
        m_test.zone = m_zone;
        break;
    case PanelLine::BoardFru:
        boardLine(line);
        break;
    case PanelLine::NotSent:
        addEvent(TestEventKind::NotSent, message, line, elapsedMs);
        notSent(line);
        break;
    default:
        break;
    }
}

// "serial S; part P; product N", or "none (why)". The board a test began with names it; another
// board met later in the same test is noted.
void RecordBuilder::boardLine(const LogLine &line)
{
    const QString text = QString::fromUtf8(line.first.data, line.first.size);
    BoardIdentity board;
    board.recorded = true;
    if (text.startsWith(QLatin1String(logtext::boardFruNone)) && text.endsWith(')')) {
        board.none = true;
        // sizeof counts the array's terminating zero, hence the minus one to skip just the prefix;
        // chopped(1) then drops the closing parenthesis.
        board.why = text.mid(int(sizeof logtext::boardFruNone) - 1).chopped(1);
    } else {
        for (const QString &field : text.split(QStringLiteral("; "))) {
            // Only the first blank separates name and value, so "product Unit A" gives the value
            // "Unit A". Without a blank, left(-1) returns the whole field as the name and the
            // value is empty. Unknown names are passed over.
            const int blank = field.indexOf(' ');
            const QString name = field.left(blank);
            const QString value = blank < 0 ? QString() : field.mid(blank + 1);
            if (name == QLatin1String("serial"))
                board.serial = value;
            else if (name == QLatin1String("part"))
                board.part = value;
            else if (name == QLatin1String("product"))
                board.product = value;
        }
    }
    const BoardIdentity &current = m_test.board;
    // Only serial and part tell boards apart; a differing product alone raises no note. A "none"
    // after a known board changes nothing in the test, while a known board replaces an earlier
    // "none".
    if (current.recorded && !current.none && !board.none &&
        (current.serial != board.serial || current.part != board.part))
        m_test.notes << QString("Another board answered during the test: serial %1; the test's "
                                "unit is the board it began with, serial %2.")
                            .arg(board.serial, current.serial);
    else if (!current.recorded || current.none)
        m_test.board = board;
    // Holds the latest answer even where the test keeps its first board, so the next test of this
    // run begins with the board that is there now.
    m_board = board;
}

void RecordBuilder::addEvent(TestEventKind kind, const QString &text, const LogLine &line,
                             qint64 elapsedMs)
{
    TestEvent event;
    event.kind = kind;
    event.wallMs = line.stampMs;
    if (elapsedMs >= 0)
        event.atS = (elapsedMs - m_originMs) / 1000.0;
    event.text = text;
    m_test.events << event;
}

// Opens at most one period per cause. Further lines of the same cause while it is open are
// ignored, so the period keeps its first start; periods of different causes may overlap.
void RecordBuilder::beginHeatersOff(HeatersOffCause cause, const LogLine &line, qint64 elapsedMs)
{
    const bool inPreheat = cause == HeatersOffCause::NoBoardTemperature;
    // Holds an index into m_test.heatersOff, with -1 for none. A pointer would not survive the
    // vector's growth.
    int &open = m_openHeatersOff[int(cause)];
    if (open >= 0)
        return;
    open = m_test.heatersOff.size();
    m_test.heatersOff.resize(open + 1);
    HeatersOffPeriod &period = m_test.heatersOff[open];
    period.inPreheat = inPreheat;
    period.cause = cause;
    period.startWallMs = line.stampMs;
    if (elapsedMs >= 0)
        period.startS = (elapsedMs - m_originMs) / 1000.0;
}

void RecordBuilder::endHeatersOff(bool inPreheat, qint64 elapsedMs)
{
    int &open = m_openHeatersOff[int(inPreheat ? HeatersOffCause::NoBoardTemperature
                                               : HeatersOffCause::NoReading)];
    // An end without a beginning in this test, for instance when the outage began in the test
    // before, is dropped.
    if (open < 0)
        return;
    HeatersOffPeriod &period = m_test.heatersOff[open];
    period.ended = true;
    // With the origin at 10000 ms, a start at 40 s and this line at 100000 ms, the period lasts 90
    // - 40 = 50 s. If either end is untimed, the length is left unset.
    if (elapsedMs >= 0 && !std::isnan(period.startS))
        period.seconds = (elapsedMs - m_originMs) / 1000.0 - period.startS;
    if (!inPreheat) {
        const QString label = QString("heaters off %1").arg(durationText(period.seconds));
        // The panel says readings are back right after the reading that ends the outage: that
        // reading runs the stage's step, and the gap it closed is the outage's.
        Reading *last = m_test.readings.isEmpty() ? nullptr : &m_test.readings.last();
        if (last && last->phase == ReadingPhase::HeatersOff) {
            last->phase = ReadingPhase::Regulation;
            const ReadingGap *gap = m_test.gaps.isEmpty() ? nullptr : &m_test.gaps.last();
            // Tells whether the last gap ends at the last reading: a gap from 30 s lasting 60 s
            // matches a reading at 90 s. The tolerance absorbs rounding, as both sides come from
            // separate divisions and sums. Without a match the label waits for the next gap or the
            // pause at the test's end.
            if (gap && std::abs(gap->startS + gap->seconds - last->timeS) < 1e-6)
                m_test.gaps.last().linkEvents << label;
            else
                m_linkEventsSinceReading << label;
        } else {
            m_linkEventsSinceReading << label;
        }
    }
    // `open` refers to the array element, so this frees the slot for a new period of the same
    // cause.
    open = -1;
}

// The frame of the step before never reached the board: a control step keeps its reading and
// loses its duties; its lift step was refused for want of the link.
void RecordBuilder::notSent(const LogLine &line)
{
    // Set for whatever frame was not sent, before the check for a control step, so that later
    // unmoved lift steps are put down to the link.
    m_cpld = LinkState::Down;
    if (QByteArray::fromRawData(line.first.data, line.first.size) != "control step")
        return;
    // With a step still pending, its duties and lift step are not booked yet. The flag lets
    // commitControlStep() do the marking once they are.
    if (m_boundaries.stepPending())
        m_notSentPending = true;
    else if (!m_test.readings.isEmpty())
        markNotSent(m_test.readings.last());
}

// Expects `reading` to be the last of m_test.readings, because the matching lift step is looked up
// by that index.
void RecordBuilder::markNotSent(Reading &reading)
{
    reading.phase = ReadingPhase::NotSent;
    reading.heaterDuty.clear();
    reading.fanDuty.clear();
    // A refused step counted at an end of the travel was refused for want of the link.
    if (!m_recentSteps.isEmpty() && m_recentSteps.last().reading == m_test.readings.size() - 1 &&
        m_recentSteps.last().change == LiftChange::RefusedAtEnd) {
        m_recentSteps.last().change = LiftChange::RefusedLinkDown;
        // stepsRefused already includes this step, so only the link's share grows. Storing the new
        // reason in the step keeps undoLiftChange() exact: it then takes off both counts.
        ++m_test.lift.stepsRefusedLinkDown;
    }
}

// What a lift position or duty line is, by the step it belongs to.
void RecordBuilder::count(const LogLine &line, Role role)
{
    switch (role) {
    // These positions take effect at once. A control step's position waits for its duty line, as
    // both are booked on the same reading.
    case Role::TickLift:
    case Role::DamagedStepLift:
        liftStep(line.number);
        m_damagedStepLines += role == Role::DamagedStepLift;
        break;
    case Role::ControlLift:
        // Held until commitControlStep(), which the duty line calls, or add() or finish() if no
        // duty line comes.
        m_pendingPosition = line.number;
        m_pendingPositionText = intern(line.first);
        break;
    case Role::ControlDuties:
        commitControlStep(&line);
        break;
    case Role::DamagedStepDuties:
        ++m_damagedStepLines;
        break;
    case Role::StrayDuties:
        ++m_strayDuties;
        ++m_test.unrecognisedLines;
        break;
    case Role::StrayPosition:
        ++m_strayPositions;
        ++m_test.unrecognisedLines;
        break;
    default:
        break;
    }
}

void RecordBuilder::linkEvent(const char *event)
{
    m_linkEventsSinceReading << QString::fromLatin1(event);
}

// Untimed lines change nothing here, so the origin and the last time both come from lines the
// clock could place.
void RecordBuilder::touch(const LogLine &line, qint64 elapsedMs)
{
    if (elapsedMs < 0)
        return;
    // Happens once per test; startTestAt() sets the origin itself when it moves readings, and this
    // check then leaves it alone.
    if (m_originMs < 0) {
        m_originMs = elapsedMs;
        m_firstWallMs = line.stampMs;
        m_test.firstTime = stampToDateTime(line.stampMs);
    }
    m_lastWallMs = line.stampMs;
    m_lastLineMs = elapsedMs;
}

void RecordBuilder::notePlace(LinePlaces &places, const LogLine &line, qint64 lineNumber)
{
    // The count goes up even when the place is not named. The tenth place still sees 9 and is
    // named; the eleventh sees 10 and is only counted.
    if (places.count++ >= placesNamed)
        return;
    QString place = QString("line %1").arg(lineNumber);
    if (line.stampMs >= 0)
        place += QString(" (%1)").arg(momentText(line.stampMs));
    places.first << place;
}

// Follows the same limit as notePlace(): countedNotes() reports the steps beyond the first ten as
// a number.
void RecordBuilder::noteClockStep(const LogClock::Step &step)
{
    if (m_clockSteps++ >= placesNamed)
        return;
    const QString how = step.changeMs < 0 ? "back" : "forward";
    const QString by = durationText(std::abs(step.changeMs) / 1000.0);
    const QString at = momentText(step.wallMs);
    if (step.byBootClock)
        m_clockNotes << QString("The wall clock was set %1 by %2 before %3; the times are the "
                                "boot clock's.")
                            .arg(how, by, at);
    else if (step.changeMs < 0)
        m_clockNotes << QString("The wall clock went back by %1 before %2: not counted as time.")
                            .arg(by, at);
    else
        m_clockNotes << QString("The wall clock went forward by %1 before %2 with no line of the "
                                "panel's between (a clock change or a pause: without the boot "
                                "clock the log cannot tell): not counted as time.")
                            .arg(by, at);
}

void RecordBuilder::startRun(const TestBoundaries::Decision &d, const LogLine &line)
{
    // If nothing has run since the last start, the record stays open and its lines go with the
    // next test. The log's first run is not counted as a run without a test, since m_runStarted is
    // still false there.
    if (hasRun(m_test))
        startTest();
    else if (m_runStarted)
        ++m_runsWithoutTest;
    m_runStarted = true;
    // A new run logs its own zone and meets its board anew.
    m_zone = ClockZone();
    m_board = BoardIdentity();
    // Needed on both paths: startTest() has just copied the old run's zone and board into the new
    // record, and without it the record still holds them.
    m_test.zone = m_zone;
    m_test.board = m_board;
    // The panel starts with no link open.
    m_cpld = LinkState::Down;
    // Only a line that announces the run carries the version; otherwise it is empty for the tests
    // of this run.
    m_runVersion = d.announced ? QString::fromLatin1(line.first.data, line.first.size) : QString();
    m_test.panelVersion = m_runVersion;
    m_position = d.loadedPosition;
    m_test.lift.startPosition = d.loadedPosition.value_or(-1);
    m_test.lift.endPosition = m_test.lift.startPosition;
}

void RecordBuilder::startRequestedTest(int requestIndex)
{
    // The lines of the panel's start (links, loaded position) go with its first test.
    if (m_test.preheat.ticks > 0 || !m_test.readings.isEmpty())
        startTest();
    // Comes after startTest(), which zeroes the count and the index. Repeated requests before the
    // first tick share one test, and the last one's index decides the stage.
    ++m_requests;
    m_test.startRequested = true;
    m_requestIndex = requestIndex;
}

// Files the current test and opens an empty one. finishTest() must come first, as it still reads
// the members reset below. A member added for per-test state has to be reset here too, or it leaks
// into the next test.
void RecordBuilder::startTest()
{
    finishTest();
    m_test = TestRecord();
    m_test.logPath = m_logPath;
    m_test.panelVersion = m_runVersion;
    m_test.lift.startPosition = m_position.value_or(-1);
    m_test.lift.endPosition = m_test.lift.startPosition;
    m_test.zone = m_zone;
    m_test.board = m_board;
    m_closedByPanel = false;
    // -1 stands for "not seen yet" in these times, since 0 is a valid one.
    m_originMs = m_firstWallMs = m_lastWallMs = m_firstTickMs = m_lastPreheatMs = -1;
    m_lastReadingMs = m_lastReadingWallMs = m_lastLineMs = m_lastPreheatWallMs = -1;
    m_readingsAtLastPreheat = m_eventsAtLastPreheat = 0;
    std::fill(std::begin(m_openHeatersOff), std::end(m_openHeatersOff), -1);
    m_notSentPending = false;
    m_recentSteps.clear();
    m_linkEventsSinceReading.clear();
    m_notUtf8 = m_malformed = LinePlaces();
    m_unstampedReadings = m_strayDuties = m_strayPositions = m_damagedStepLines = m_jumps = 0;
    m_stepsWithoutDuties = 0;
    m_clockSteps = 0;
    m_clockNotes.clear();
    m_requestIndex = -1;
    m_requests = 0;
    m_runsWithoutTest = 0;
    m_firstJump.clear();
}

// Books a position as a step from the last known one and returns what kind it was, so that it can
// be undone. Inside the travel, 12 to 13 is a step up, 13 to 13 a refused step and 13 to 17 a
// jump.
RecordBuilder::LiftChange RecordBuilder::liftStep(int position)
{
    LiftFigures &lift = m_test.lift;
    LiftChange change = LiftChange::None;
    // Without a known position there is nothing to compare with: the line only sets the base for
    // the next step.
    if (m_position) {
        const int by = position - *m_position;
        if (by == 1) {
            change = LiftChange::Up;
            ++lift.stepsUp;
        } else if (by == -1) {
            change = LiftChange::Down;
            ++lift.stepsDown;
        } else if (by == 0) {
            // Inside the travel only a missing link refuses a step; at an end, the end does,
            // unless the link is known to be down.
            const bool atEnd = position <= lowestPosition || position >= highestPosition;
            change = atEnd && m_cpld != LinkState::Down ? LiftChange::RefusedAtEnd
                                                        : LiftChange::RefusedLinkDown;
            ++lift.stepsRefused;
            lift.stepsRefusedLinkDown += change == LiftChange::RefusedLinkDown;
        } else {
            // A jump counts neither as steps up nor down; the first one's ends are kept for the
            // note.
            change = LiftChange::Jump;
            if (m_jumps++ == 0)
                m_firstJump = QString("%1 to %2").arg(*m_position).arg(position);
        }
    }
    if (lift.startPosition < 0 && !m_position)
        lift.startPosition = position;
    m_position = position;
    lift.endPosition = position;
    return change;
}

// Reverses the counts made by liftStep(), including a reason changed later by markNotSent().
// Positions are not touched; startTestAt() restores them.
void RecordBuilder::undoLiftChange(LiftChange change)
{
    LiftFigures &lift = m_test.lift;
    switch (change) {
    case LiftChange::Up:
        --lift.stepsUp;
        break;
    case LiftChange::Down:
        --lift.stepsDown;
        break;
    case LiftChange::RefusedLinkDown:
        // A refusal for want of the link was counted in both figures, so both go down.
        --lift.stepsRefusedLinkDown;
        --lift.stepsRefused;
        break;
    case LiftChange::RefusedAtEnd:
        --lift.stepsRefused;
        break;
    case LiftChange::Jump:
        --m_jumps;
        break;
    case LiftChange::None:
        break;
    }
}

// An older log shows a start request only by the ticks that resume a tick period after it.
// The readings since the request ran the new stage's law already: the trailing readings of that
// period whose steps fit another stage than the test's are the next test's. The index of the
// first of them; the number of readings when none moves.
int RecordBuilder::firstReadingOfNextTest() const
{
    const QVector<Reading> &readings = m_test.readings;
    int first = readings.size();
    const auto inPeriod = [&](int i) {
        const Reading &r = readings[i];
        // Without times, the last two readings are taken as the period.
        if (std::isnan(r.timeS) || m_lastLineMs < 0)
            return readings.size() - i <= readingsInATickPeriod;
        // m_lastLineMs is still the line before the one being added, as touch() has not run for
        // it. With that line at 50000 ms, a reading at 49200 ms is inside the period, and one at
        // 49000 ms or earlier is not.
        return m_originMs + qRound64(r.timeS * 1000) > m_lastLineMs - tickPeriodMs;
    };
    // The test before keeps a reading at least.
    while (first > 1 && first > m_readingsAtLastPreheat && inPeriod(first - 1))
        --first;
    if (first == readings.size())
        return first;
    // The stage is inferred without the candidate readings, so that those of the next test cannot
    // sway it.
    TestRecord before;
    before.readings = readings.mid(0, first);
    before.preheat = m_test.preheat;
    const int stage = inferStage(before).stage;
    // With the test's own stage unknown there is nothing to differ from, so nothing moves.
    if (stage == 0)
        return readings.size();
    // All readings from the first misfit on move. With 100 readings and candidates 98 and 99,
    // where 98 fits the test's stage and 99 another, the result is 99. Steps that tell no stage
    // (0) do not decide.
    for (int i = first; i < readings.size(); ++i) {
        const int step = stageOfStep(readings[i]);
        if (step != 0 && step != stage)
            return i;
    }
    return readings.size();
}

// Splits the current test at `firstReading`. The old test is first put back to how it stood after
// its last kept reading, then closed, and the moved readings are replayed into the new one. If any
// reading moves, firstReading must be at least 1, which firstReadingOfNextTest() ensures.
void RecordBuilder::startTestAt(int firstReading)
{
    const QVector<Reading> moved = m_test.readings.mid(firstReading);
    if (moved.isEmpty()) {
        startTest();
        return;
    }
    // Undo the moved readings' lift steps, then count them again in the new test.
    QVector<ControlStep> steps;
    // Copied out because startTest() clears m_recentSteps.
    for (const ControlStep &step : m_recentSteps)
        if (step.reading >= firstReading)
            steps << step;
    for (const ControlStep &step : steps)
        undoLiftChange(step.change);
    if (!steps.isEmpty()) {
        // The position before the first moved step is where the old test ends and, as startTest()
        // starts from m_position, where the new one begins.
        m_position = steps.first().before;
        m_test.lift.endPosition = m_position.value_or(-1);
    }
    const qint64 originMs = m_originMs;
    // A copy rather than a reference, since the vector is resized and later replaced while the
    // value is still needed.
    const Reading lastKept = m_test.readings[firstReading - 1];
    m_test.readings.resize(firstReading);
    // A pause before the moved readings lies between the two tests.
    m_test.gaps.erase(
        std::remove_if(m_test.gaps.begin(), m_test.gaps.end(),
                       [&](const ReadingGap &g) { return g.startS >= lastKept.timeS; }),
        m_test.gaps.end());
    m_lastWallMs = lastKept.wallMs;
    // Saved before it is set back for closing the old test; the new test gets it again below.
    const qint64 lastReadingMs = m_lastReadingMs;
    // The test before ends where the moved readings begin, its last reading the last kept.
    const Reading &first = moved.first();
    if (!std::isnan(first.timeS) && !std::isnan(lastKept.timeS) && originMs >= 0) {
        // Replaces the end that add() set at the current line. If either reading is untimed, that
        // end stands.
        m_end = PendingEnd{originMs + qRound64(first.timeS * 1000), first.wallMs,
                           TestEnd::NextStartRequest};
        m_lastReadingMs = originMs + qRound64(lastKept.timeS * 1000);
        m_lastReadingWallMs = lastKept.wallMs;
    }

    startTest();
    // Counts the steps afresh from the restored position. If steps 20 to 21 and 21 to 22 move, the
    // old test loses two steps up and ends at 20, and the new one starts at 20 and gains two.
    for (const ControlStep &step : steps)
        liftStep(step.after);
    if (!std::isnan(first.timeS) && originMs >= 0) {
        // The first moved reading becomes second 0 of the new test. The current line's touch()
        // then finds an origin and keeps it.
        m_originMs = originMs + qRound64(first.timeS * 1000);
        m_firstWallMs = first.wallMs;
        m_test.firstTime = stampToDateTime(first.wallMs);
        m_lastReadingMs = lastReadingMs;
        m_lastReadingWallMs = moved.last().wallMs;
    }
    // Times of 120 and 121 s become 0 and 1 s. `r` is a copy, so first.timeS stays the same for
    // each turn of the loop.
    for (Reading r : moved) {
        if (!std::isnan(r.timeS))
            r.timeS -= first.timeS;
        m_test.readings << r;
    }
}

// Completes the last reading with its lift step and, unless `duties` is null, its heater and fan
// duties. A null means that no duty line came; the lift step still counts.
void RecordBuilder::commitControlStep(const LogLine *duties)
{
    if (m_test.readings.isEmpty())
        return;
    Reading &reading = m_test.readings.last();
    reading.liftPosition = m_pendingPositionText;
    if (duties) {
        reading.heaterDuty = intern(duties->first);
        reading.fanDuty = intern(duties->second);
    }
    ControlStep step;
    step.reading = m_test.readings.size() - 1;
    // Taken before liftStep() moves m_position; startTestAt() needs it to go back.
    step.before = m_position;
    step.after = m_pendingPosition;
    step.change = liftStep(m_pendingPosition);
    if (m_recentSteps.size() == recentStepsKept)
        m_recentSteps.removeFirst();
    m_recentSteps << step;
    // Has to come last: markNotSent() clears the duties set above and looks for this step at the
    // end of m_recentSteps.
    if (m_notSentPending)
        markNotSent(reading);
    m_notSentPending = false;
}

// Gives equal texts one shared QString, which saves memory as positions and duties repeat over
// many readings. The lookup key borrows the line's bytes without copying them.
QString RecordBuilder::intern(const TextSpan &text)
{
    const QByteArray key = QByteArray::fromRawData(text.data, text.size);
    auto it = m_texts.constFind(key);
    if (it != m_texts.constEnd())
        return *it;
    if (m_texts.size() >= maxSharedTexts)
        m_texts.clear();
    const QString value = QString::fromLatin1(text.data, text.size);
    // The stored key is a deep copy, unlike the lookup key, because it outlives the line.
    m_texts.insert(QByteArray(text.data, text.size), value);
    return value;
}

// A given stage wins over a requested one, and a requested one over an inferred one. A
// disagreement between the given stage and the log is noted, not resolved.
void RecordBuilder::applyStage(TestRecord &t) const
{
    const PanelStage *requestedStage = stageOfRow(m_requestIndex);
    const int requested = requestedStage ? requestedStage->temperature : 0;
    if (t.startRequested && requested == 0)
        t.notes << QString("The start request gave stage index %1, for which the panel runs no "
                           "control step.")
                       .arg(m_requestIndex);
    // Inference runs only without a logged request, so a conflict can arise only there.
    const InferredStage inferred = t.startRequested ? InferredStage() : inferStage(t);
    const int fromLog = t.startRequested ? requested : inferred.stage;
    if (m_givenStage != 0) {
        t.stage = m_givenStage;
        if (fromLog != 0 && fromLog != m_givenStage)
            t.notes << QString("The stage was given as %1 °C, but the log %2 the %3 °C stage.")
                           .arg(m_givenStage)
                           .arg(t.startRequested ? "requested" : "looks like")
                           .arg(fromLog);
    } else {
        t.stage = fromLog;
        // Says only that no request was logged; it is true even when the stage stays 0 for
        // unknown.
        t.stageInferred = !t.startRequested;
        t.stageConflict = inferred.conflict;
        if (inferred.conflict)
            t.notes << "The control steps fit both stages' laws (conflicting control steps): "
                       "the stage is unknown; give it with --stage.";
        else if (fromLog == 0 && !t.startRequested)
            t.notes << "The log does not tell the stage; give it with --stage.";
    }
}

// Turns the counters of the current test into notes, so it has to run before startTest() clears
// them.
QStringList RecordBuilder::countedNotes() const
{
    QStringList notes;
    if (m_test.preheat.ticks == 0 && !m_test.readings.isEmpty() && !m_test.startRequested)
        notes << "The log begins inside a test: its pre-heat is not in it.";
    if (m_requests > 1)
        notes << QString("%1 start requests came before the first tick; the stage is the last "
                         "one's.")
                     .arg(m_requests);
    if (m_runsWithoutTest > 0)
        notes << QString("Counted with this test: %1 of the panel that started no test.")
                     .arg(plural(m_runsWithoutTest, "earlier run", "earlier runs"));
    if (m_notUtf8.count > 0)
        notes << QString("%1 not valid UTF-8 (counted as not recognised): %2.")
                     .arg(plural(m_notUtf8.count, "line is", "lines are"),
                          placesText(m_notUtf8.first, m_notUtf8.count));
    if (m_malformed.count > 0)
        notes << QString("%1 like the panel's but cannot be read (counted as not recognised): "
                         "%2.")
                     .arg(plural(m_malformed.count, "line looks", "lines look"),
                          placesText(m_malformed.first, m_malformed.count));
    if (m_damagedStepLines > 0)
        notes << QString("%1 of a step whose first line is damaged (its lift step is counted).")
                     .arg(plural(m_damagedStepLines, "line is part", "lines are part"));
    if (m_strayDuties > 0)
        notes << QString("%1 without a reading and lift step before it (counted as not "
                         "recognised).")
                     .arg(plural(m_strayDuties, "duty line", "duty lines"));
    if (m_strayPositions > 0)
        notes << QString("%1 that no lift step explains (counted as not recognised).")
                     .arg(plural(m_strayPositions, "position line", "position lines"));
    if (m_stepsWithoutDuties > 0)
        notes << QString("%1 its lift step but no duty line.")
                     .arg(plural(m_stepsWithoutDuties, "control step has", "control steps have"));
    if (m_jumps > 0)
        notes << QString("The lift position jumped by more than one step %1 (first from %2).")
                     .arg(plural(m_jumps, "time", "times"), m_firstJump);
    // A test without any timed line gets no such note, as every one of its readings would be in
    // it.
    if (m_firstWallMs >= 0 && m_unstampedReadings > 0)
        notes << QString("%1 no timestamp.")
                     .arg(plural(m_unstampedReadings, "reading has", "readings have"));
    notes += m_clockNotes;
    // With 13 steps and 10 of them noted, this adds "3 more".
    if (m_clockSteps > m_clockNotes.size())
        notes
            << QString("%1 more steps of the wall clock.").arg(m_clockSteps - m_clockNotes.size());
    return notes;
}

// Where the test ends, and the stretches of its regulation without a reading that no pair of
// readings brackets: from regulation's start to the first reading, and from the last reading
// to the end.
void RecordBuilder::closeTimeline()
{
    const bool requested = m_end.kind == TestEnd::NextStartRequest;
    // A next request without a time falls back to the last timed line, like the other endings.
    const qint64 endMs = requested && m_end.elapsedMs >= 0 ? m_end.elapsedMs : m_lastLineMs;
    // A following start request takes precedence over a safe stop earlier in the test.
    m_test.end = requested                                               ? TestEnd::NextStartRequest
                 : m_closedByPanel || m_end.kind == TestEnd::PanelClosed ? TestEnd::PanelClosed
                                                                         : TestEnd::LogEnded;
    // An untimed test gets its kind of end but no end time and no pauses.
    if (endMs < 0 || m_originMs < 0)
        return;
    m_test.endS = (endMs - m_originMs) / 1000.0;
    m_test.endWallMs = requested && m_end.elapsedMs >= 0 ? m_end.wallMs : m_lastWallMs;

    const auto eventsBetween = [&](double from, double to) {
        QStringList texts;
        // An event with NaN as its time fails both comparisons and is left out.
        for (const TestEvent &e : m_test.events)
            if (e.kind == TestEventKind::Link && e.atS >= from && e.atS <= to)
                texts << e.text;
        return texts;
    };
    const bool preheated = m_test.preheat.ticks > 0 && m_lastPreheatMs >= 0;
    const int firstRegulation = preheated ? m_readingsAtLastPreheat : 0;
    const bool anyRegulation = firstRegulation < m_test.readings.size();
    // Applies only if no reading came during the pre-heat. Otherwise a reading before regulation's
    // start and one after it bracket the stretch, and the gap check in add() covers it.
    if (preheated && anyRegulation && firstRegulation == 0) {
        const Reading &first = m_test.readings.first();
        const double from = (m_lastPreheatMs - m_originMs) / 1000.0;
        if (!std::isnan(first.timeS) && first.timeS > from) {
            // A pre-heat ending at 300 s and a first reading at 304.5 s give a pause of 4.5 s. It
            // is kept in any case, but joins the gaps only above the limit, at the front to keep
            // them in order of time.
            m_test.headPause =
                ReadingGap{m_lastPreheatWallMs, from, first.timeS - from,
                           eventsBetween(from, first.timeS), GapPlace::BeforeFirstReading};
            if (m_test.headPause.seconds > gapAfterS)
                m_test.gaps.prepend(m_test.headPause);
        }
    }
    // Without a reading after it, regulation began at the pre-heat's last line: a console that
    // never answered leaves that much unmeasured.
    qint64 lastMs = -1;
    qint64 lastWallMs = -1;
    if (anyRegulation && m_lastReadingMs >= 0) {
        lastMs = m_lastReadingMs;
        lastWallMs = m_lastReadingWallMs;
    } else if (preheated && !anyRegulation) {
        lastMs = m_lastPreheatMs;
        lastWallMs = m_lastPreheatWallMs;
    }
    // With the origin at 0, a last reading at 890000 ms and the end at 900000 ms, the pause starts
    // at 890 s and lasts 10 s. With no reading in regulation, the link events are picked by time
    // instead, since the list kept since the last reading may reach back into the pre-heat.
    if (lastMs >= 0 && endMs > lastMs) {
        const double from = (lastMs - m_originMs) / 1000.0;
        m_test.tailPause =
            ReadingGap{lastWallMs, from, (endMs - lastMs) / 1000.0,
                       anyRegulation ? m_linkEventsSinceReading : eventsBetween(from, m_test.endS),
                       GapPlace::AfterLastReading};
        if (endMs - lastMs > gapAfterMs)
            m_test.gaps << m_test.tailPause;
    }
}

// Derives everything that needs the whole test. finish() also uses it without finishTest(), for a
// trailing run that gets no record of its own.
void RecordBuilder::closeTest()
{
    m_test.lastTime = stampToDateTime(m_lastWallMs);
    m_test.bootClock = m_clock.sawBootClock();
    // The length runs from the first tick, but endS from the test's origin: with the origin at 0,
    // the first tick at 3000 ms and the last pre-heat line at 303000 ms, they are 300 and 303 s.
    if (m_firstTickMs >= 0 && m_lastPreheatMs >= 0)
        m_test.preheat.seconds = (m_lastPreheatMs - m_firstTickMs) / 1000.0;
    if (m_lastPreheatMs >= 0) {
        m_test.preheat.endS = (m_lastPreheatMs - m_originMs) / 1000.0;
        m_test.preheat.endWallMs = m_lastPreheatWallMs;
    }
    closePhases();
    closeTimeline();
    m_test.notes += countedNotes();
}

// Readings before the pre-heat's last line are its own: a start request during regulation
// starts a pre-heat while the readings go on. A heaters-off period whose end never came lasts
// to the test's last line.
void RecordBuilder::closePhases()
{
    // Overrides any phase set earlier, so a reading taken with the heaters off before this point
    // also counts as pre-heat.
    for (int i = 0; i < m_readingsAtLastPreheat && i < m_test.readings.size(); ++i)
        m_test.readings[i].phase = ReadingPhase::Preheat;
    if (m_test.preheat.ticks > 0 && m_test.readings.size() > m_readingsAtLastPreheat) {
        TestEvent start;
        start.kind = TestEventKind::RegulationStart;
        start.wallMs = m_lastPreheatWallMs;
        if (m_lastPreheatMs >= 0)
            start.atS = (m_lastPreheatMs - m_originMs) / 1000.0;
        start.text = QStringLiteral("regulation begins");
        // Inserted where the pre-heat's last line stood among the events: with 5 events before it
        // and 8 in all, it goes to index 5, which keeps the list in log order.
        m_test.events.insert(std::min(m_eventsAtLastPreheat, int(m_test.events.size())), start);
    }
    for (int &open : m_openHeatersOff) {
        if (open < 0)
            continue;
        HeatersOffPeriod &period = m_test.heatersOff[open];
        // `ended` is not set here, which keeps such a period apart from one whose end was logged.
        if (m_lastLineMs >= 0 && !std::isnan(period.startS))
            period.seconds = (m_lastLineMs - m_originMs) / 1000.0 - period.startS;
        open = -1;
    }
}

void RecordBuilder::finishTest()
{
    closeTest();
    // An older log does not say which clock its times are on: this machine's is assumed.
    if (!m_test.zone.recorded && m_test.firstTime.isValid()) {
        // The offset is that of the test's first moment. It goes into this record only; m_zone
        // stays as it was.
        m_test.zone.offsetS = m_test.firstTime.offsetFromUtc();
        m_test.zone.name = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    }
    // Runs after closeTest(), so inferStage() is handed readings with their final phases.
    applyStage(m_test);
    m_tests.append(m_test);
}

QVector<TestRecord> RecordBuilder::finish(bool lastLineCut)
{
    // Done before hasRun() is asked and the test closed, so that the last reading has its lift
    // position and the step is in the figures.
    if (m_boundaries.stepPending()) {
        commitControlStep(nullptr);
        m_test.notes << "The log ends inside a control step: the last reading has its lift "
                        "step but no duties.";
    }
    if (lastLineCut)
        m_test.notes << "The log's last line has no line end: it was cut off while being "
                        "written, and is left out.";

    // If the rest has not run and there is no earlier test either, the result is an empty list.
    if (!hasRun(m_test) && !m_tests.isEmpty()) {
        // A run without a test at the end belongs to the test before it.
        closeTest();
        // The closed record's notes, its counts among them, go over to the last test here; the
        // record itself is not appended.
        absorb(m_tests.last(), m_test);
        m_tests.last().notes << "Counted with this test: a later run of the panel that "
                                "started no test.";
    } else if (hasRun(m_test)) {
        finishTest();
    }
    // Numbered only now, as each test also holds the total.
    for (int i = 0; i < m_tests.size(); ++i) {
        m_tests[i].number = i + 1;
        m_tests[i].testsInLog = m_tests.size();
    }
    return m_tests;
}
