#include "recordbuilder.h"

#include "controltemperature.h"
#include "durationtext.h"
#include "stageinference.h"

#include <cmath>

namespace {

using Role = TestBoundaries::Role;
using Start = TestBoundaries::Start;

constexpr int maxSharedTexts = 4096;
// Notes name this many places of a kind, then count the rest.
constexpr int placesNamed = 10;
// A pause between two readings longer than this is a gap of the record.
constexpr qint64 gapAfterMs = 2000;

bool hasRun(const TestRecord &test)
{
    return test.startRequested || test.preheat.ticks > 0 || !test.readings.isEmpty();
}

QString plural(int n, const char *one, const char *many)
{
    return QString("%1 %2").arg(n).arg(n == 1 ? one : many);
}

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

QString placesText(const QStringList &first, int count)
{
    QString text = first.join(", ");
    if (count > first.size())
        text += QString(" and %1 more").arg(count - first.size());
    return text;
}

} // namespace

RecordBuilder::RecordBuilder(const QString &logPath, int givenStage)
    : m_logPath(logPath), m_givenStage(givenStage)
{
    m_test.logPath = logPath;
}

void RecordBuilder::add(const LogLine &line, bool utf8, qint64 lineNumber, qint64 byteStart,
                        qint64 byteEnd)
{
    // Not the panel's, whatever it resembles: the panel writes UTF-8 only.
    const bool damaged = !utf8 || line.kind == PanelLine::Malformed;
    if (utf8 && line.kind != PanelLine::Foreign && line.kind != PanelLine::Malformed)
        ++m_panelLines;

    const TestBoundaries::Decision d = m_boundaries.next(line, damaged);
    if (d.pendingStepWithoutDuties) {
        commitControlStep(nullptr);
        // A damaged line there is noted as such; it may have been the duty line.
        m_stepsWithoutDuties += !damaged;
    }
    if (d.start == Start::Run)
        startRun(d, line);
    else if (d.start == Start::Test && d.requestIndex >= 0)
        startRequestedTest(d.requestIndex);
    else if (d.start == Start::Test && hasRun(m_test))
        startTest();
    if (m_test.span.firstLine < 0)
        m_test.span = LogSpan{lineNumber, lineNumber, byteStart, byteEnd};
    m_test.span.lastLine = lineNumber;
    m_test.span.endByte = byteEnd;

    // A test that runs writes at least a line a second; its first line starts its clock.
    LogClock::Step step;
    const bool paced = d.start == Start::None && hasRun(m_test);
    const qint64 elapsedMs = m_clock.advance(line.stampMs, line.bootMs, paced, &step);
    if (step.wallMs >= 0 && d.start == Start::None)
        noteClockStep(step);
    touch(line, elapsedMs);
    if (d.start == Start::Test && d.requestIndex >= 0 && elapsedMs >= 0)
        m_test.startRequestS = (elapsedMs - m_originMs) / 1000.0;

    if (damaged) {
        notePlace(utf8 ? m_malformed : m_notUtf8, line, lineNumber);
        ++m_test.unrecognisedLines;
        return;
    }
    count(line, d.role);
    if (d.role == Role::LoadedPosition && d.start != Start::Run) {
        m_position = line.number;
        m_test.lift.startPosition = m_test.lift.endPosition = line.number;
    }

    switch (line.kind) {
    case PanelLine::Tick:
        ++m_test.preheat.ticks;
        if (m_firstTickMs < 0)
            m_firstTickMs = elapsedMs;
        m_lastPreheatMs = elapsedMs;
        break;
    case PanelLine::TemperatureFrame:
        m_lastPreheatMs = elapsedMs;
        break;
    case PanelLine::CrcError:
        ++m_test.preheat.crcErrors;
        m_lastPreheatMs = elapsedMs;
        break;
    case PanelLine::Sensor:
        if (m_test.preheat.firstSensor < 0)
            m_test.preheat.firstSensor = line.number;
        m_test.preheat.lastSensor = line.number;
        m_lastPreheatMs = elapsedMs;
        break;
    case PanelLine::Reading: {
        Reading reading;
        reading.temps = line.temps;
        reading.wallMs = line.stampMs;
        if (elapsedMs >= 0) {
            reading.timeS = (elapsedMs - m_originMs) / 1000.0;
            if (m_lastReadingMs >= 0 && elapsedMs - m_lastReadingMs > gapAfterMs)
                m_test.gaps << ReadingGap{
                    m_lastReadingWallMs, (m_lastReadingMs - m_originMs) / 1000.0,
                    (elapsedMs - m_lastReadingMs) / 1000.0, m_linkEventsSinceReading};
            m_lastReadingMs = elapsedMs;
            m_lastReadingWallMs = line.stampMs;
        } else {
            ++m_unstampedReadings;
        }
        m_linkEventsSinceReading.clear();
        m_test.readings.append(reading);
        break;
    }
    case PanelLine::BmcOpened:
        ++m_test.links.bmcOpened;
        linkEvent("BMC opened");
        break;
    case PanelLine::BmcOpenFailed:
        ++m_test.links.bmcOpenFailed;
        linkEvent("BMC open failed");
        break;
    case PanelLine::CpldOpened:
        ++m_test.links.cpldOpened;
        linkEvent("CPLD opened");
        break;
    case PanelLine::CpldOpenFailed:
        ++m_test.links.cpldOpenFailed;
        linkEvent("CPLD open failed");
        break;
    case PanelLine::BmcHangUp:
        ++m_test.links.bmcHangUps;
        linkEvent("BMC hung up");
        break;
    case PanelLine::CpldHangUp:
        ++m_test.links.cpldHangUps;
        linkEvent("CPLD hung up");
        break;
    case PanelLine::PositionSaveFailed:
        ++m_test.links.positionSaveFailures;
        break;
    case PanelLine::Foreign:
        ++m_test.unrecognisedLines;
        break;
    default:
        break;
    }
}

// What a lift position or duty line is, by the step it belongs to.
void RecordBuilder::count(const LogLine &line, Role role)
{
    switch (role) {
    case Role::TickLift:
    case Role::DamagedStepLift:
        liftStep(line.number);
        m_damagedStepLines += role == Role::DamagedStepLift;
        break;
    case Role::ControlLift:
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

void RecordBuilder::touch(const LogLine &line, qint64 elapsedMs)
{
    if (elapsedMs < 0)
        return;
    if (m_originMs < 0) {
        m_originMs = elapsedMs;
        m_firstWallMs = line.stampMs;
        m_test.firstTime = stampToDateTime(line.stampMs);
    }
    m_lastWallMs = line.stampMs;
}

void RecordBuilder::notePlace(LinePlaces &places, const LogLine &line, qint64 lineNumber)
{
    if (places.count++ >= placesNamed)
        return;
    QString place = QString("line %1").arg(lineNumber);
    if (line.stampMs >= 0)
        place += QString(" (%1)").arg(momentText(line.stampMs));
    places.first << place;
}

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
    if (hasRun(m_test))
        startTest();
    else if (m_runStarted)
        ++m_runsWithoutTest;
    m_runStarted = true;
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
    ++m_requests;
    m_test.startRequested = true;
    m_requestIndex = requestIndex;
}

void RecordBuilder::startTest()
{
    finishTest();
    m_test = TestRecord();
    m_test.logPath = m_logPath;
    m_test.panelVersion = m_runVersion;
    m_test.lift.startPosition = m_position.value_or(-1);
    m_test.lift.endPosition = m_test.lift.startPosition;
    m_originMs = m_firstWallMs = m_lastWallMs = m_firstTickMs = m_lastPreheatMs = -1;
    m_lastReadingMs = m_lastReadingWallMs = -1;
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

void RecordBuilder::liftStep(int position)
{
    LiftFigures &lift = m_test.lift;
    if (m_position) {
        const int change = position - *m_position;
        if (change == 1)
            ++lift.stepsUp;
        else if (change == -1)
            ++lift.stepsDown;
        else if (change == 0)
            ++lift.stepsRefused;
        else if (m_jumps++ == 0)
            m_firstJump = QString("%1 to %2").arg(*m_position).arg(position);
    }
    if (lift.startPosition < 0 && !m_position)
        lift.startPosition = position;
    m_position = position;
    lift.endPosition = position;
}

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
    liftStep(m_pendingPosition);
}

QString RecordBuilder::intern(const TextSpan &text)
{
    const QByteArray key = QByteArray::fromRawData(text.data, text.size);
    auto it = m_texts.constFind(key);
    if (it != m_texts.constEnd())
        return *it;
    if (m_texts.size() >= maxSharedTexts)
        m_texts.clear();
    const QString value = QString::fromLatin1(text.data, text.size);
    m_texts.insert(QByteArray(text.data, text.size), value);
    return value;
}

void RecordBuilder::applyStage(TestRecord &t) const
{
    const int requested = m_requestIndex == 0 ? 40 : m_requestIndex == 1 ? 70 : 0;
    if (t.startRequested && requested == 0)
        t.notes << QString("The start request gave stage index %1, for which the panel runs no "
                           "control step.")
                       .arg(m_requestIndex);
    const int fromLog = t.startRequested ? requested : inferStage(t);
    if (m_givenStage != 0) {
        t.stage = m_givenStage;
        if (fromLog != 0 && fromLog != m_givenStage)
            t.notes << QString("The stage was given as %1 °C, but the log %2 the %3 °C stage.")
                           .arg(m_givenStage)
                           .arg(t.startRequested ? "requested" : "looks like")
                           .arg(fromLog);
    } else {
        t.stage = fromLog;
        t.stageInferred = !t.startRequested;
        if (fromLog == 0 && !t.startRequested)
            t.notes << "The log does not tell the stage; give it with --stage.";
    }
}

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
    if (m_firstWallMs >= 0 && m_unstampedReadings > 0)
        notes << QString("%1 no timestamp.")
                     .arg(plural(m_unstampedReadings, "reading has", "readings have"));
    notes += m_clockNotes;
    if (m_clockSteps > m_clockNotes.size())
        notes
            << QString("%1 more steps of the wall clock.").arg(m_clockSteps - m_clockNotes.size());
    return notes;
}

void RecordBuilder::closeTest()
{
    m_test.lastTime = stampToDateTime(m_lastWallMs);
    m_test.bootClock = m_clock.sawBootClock();
    if (m_firstTickMs >= 0 && m_lastPreheatMs >= 0)
        m_test.preheat.seconds = (m_lastPreheatMs - m_firstTickMs) / 1000.0;
    if (m_lastPreheatMs >= 0)
        m_test.preheat.endS = (m_lastPreheatMs - m_originMs) / 1000.0;
    m_test.notes += countedNotes();
}

void RecordBuilder::finishTest()
{
    closeTest();
    applyStage(m_test);
    m_tests.append(m_test);
}

QVector<TestRecord> RecordBuilder::finish(bool lastLineCut)
{
    if (m_boundaries.stepPending()) {
        commitControlStep(nullptr);
        m_test.notes << "The log ends inside a control step: the last reading has its lift "
                        "step but no duties.";
    }
    if (lastLineCut)
        m_test.notes << "The log's last line has no line end: it was cut off while being "
                        "written, and is left out.";

    if (!hasRun(m_test) && !m_tests.isEmpty()) {
        // A run without a test at the end belongs to the test before it.
        closeTest();
        absorb(m_tests.last(), m_test);
        m_tests.last().notes << "Counted with this test: a later run of the panel that "
                                "started no test.";
    } else if (hasRun(m_test)) {
        finishTest();
    }
    for (int i = 0; i < m_tests.size(); ++i) {
        m_tests[i].number = i + 1;
        m_tests[i].testsInLog = m_tests.size();
    }
    return m_tests;
}
