#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <array>

inline constexpr int recordChannelCount = 24;

// What a reading's control step did: "regulation" as the stage's law has it; "preheat" for a
// reading taken while a new start request's pre-heat runs; "heaters-off" where the panel says
// it held the heaters off; "not-sent" when the step's frame never reached the board.
enum class ReadingPhase { Regulation, Preheat, HeatersOff, NotSent };

// One "temps" line of the panel's log, with the control step that followed it.
struct Reading
{
    // NaN where the log wrote "nan" (the channel had no value).
    std::array<float, recordChannelCount> temps{};
    // Seconds since the test's first timestamped line, on the boot clock where the log has it
    // (else on the wall clock, its jumps left out); NaN when its line has no timestamp.
    double timeS = qQNaN();
    // The wall clock of its line: milliseconds of the local date and time without time zone
    // (Julian day times 86,400,000 plus the time of day); -1 without a timestamp.
    qint64 wallMs = -1;
    // As the log wrote them; empty when this reading ran no control step.
    QString heaterDuty;
    QString fanDuty;
    // The position line that this reading's control step wrote; empty without one.
    QString liftPosition;
    ReadingPhase phase = ReadingPhase::Regulation;
};

// Whether a reading counts as the test's regulation (and not a new pre-heat's).
inline bool inRegulation(const Reading &reading)
{
    return reading.phase != ReadingPhase::Preheat;
}

// A sensor temperature of the pre-heat ("sensor温度:N") at its time_s (NaN without a timestamp).
struct PreheatSample
{
    double atS = qQNaN();
    int sensor = 0;
};

struct PreheatFigures
{
    int ticks = 0;
    int firstSensor = -1; // -1: no sensor temperature in this test
    int lastSensor = -1;
    int crcErrors = 0;
    // From the first tick to the test's last pre-heat line (the temperature frame that ended
    // the phase); NaN without timestamps. A start request during regulation interleaves
    // readings with the ticks, so the first reading would not mark the end.
    double seconds = qQNaN();
    // The time_s of that last pre-heat line; NaN without one or without timestamps.
    double endS = qQNaN();
    qint64 endWallMs = -1; // its wall clock; -1 without
    // Every sensor temperature of the pre-heat, for its curve.
    QVector<PreheatSample> samples;
};

// Where a test stands in its log: its first and last line (1-based) and its bytes, from the
// first byte of its first line to the byte after its last line's end.
struct LogSpan
{
    qint64 firstLine = -1;
    qint64 lastLine = -1;
    qint64 firstByte = -1;
    qint64 endByte = -1;
};

struct LiftFigures
{
    int startPosition = -1; // -1: no position line in this test
    int endPosition = -1;
    int stepsUp = 0;
    int stepsDown = 0;
    int stepsRefused = 0;
    // Of those, the steps refused while the CPLD link was down (the rest: at an end).
    int stepsRefusedLinkDown = 0;
};

// Where a stretch without readings lies: between two readings, from regulation's start to its
// first reading, or from the last reading (or regulation's start) to the test's end.
enum class GapPlace { BetweenReadings, BeforeFirstReading, AfterLastReading };

// A stretch longer than this without a reading is a gap of the record: never time in the band
// nor time in regulation, and a row of its own.
inline constexpr double gapAfterS = 2.0;

// A stretch of more than 2 s of a test's regulation without a reading.
struct ReadingGap
{
    qint64 startWallMs = -1; // the wall clock of the reading before it
    double startS = 0;       // that reading's time_s
    double seconds = 0;
    // The link events in it, in order ("BMC hung up", "BMC opened", …); empty when none.
    QStringList linkEvents;
    GapPlace place = GapPlace::BetweenReadings;
};

struct LinkFigures
{
    int bmcOpened = 0;
    int bmcOpenFailed = 0;
    int cpldOpened = 0;
    int cpldOpenFailed = 0;
    int bmcHangUps = 0;
    int cpldHangUps = 0;
    int positionSaveFailures = 0;
};

// Why the panel held the heaters off: no BMC reading in regulation, no board temperature in the
// pre-heat, or a plausibility check that tripped (off until the next start request).
enum class HeatersOffCause { NoReading, NoBoardTemperature, SafetyTrip };

// A period in which the panel said it held the heaters off.
struct HeatersOffPeriod
{
    qint64 startWallMs = -1; // the wall clock of the line that began it; -1 without one
    double startS = qQNaN(); // its time_s; NaN without a timestamp
    // Until the line that ended it, or the test's last line; NaN without timestamps.
    double seconds = qQNaN();
    bool inPreheat = false;
    // Whether a line of the panel ended it before the test did.
    bool ended = false;
    HeatersOffCause cause = HeatersOffCause::NoReading;
};

// What the panel said happened during a test, in log order.
enum class TestEventKind {
    StartRequest,
    RegulationStart, // the pre-heat's last line: the board reached the stage temperature
    Link,            // a link opened, failed to open, or hung up
    Console,
    Feedback, // heaters off for want of feedback, and feedback back
    SafeStop,
    NotSent,
    SafetyTrip, // a plausibility check held the heaters off until the next start
};

struct TestEvent
{
    TestEventKind kind = TestEventKind::Link;
    qint64 wallMs = -1;   // -1 without a timestamp
    double atS = qQNaN(); // time_s of its line; NaN without a timestamp
    QString text;
};

// The clock the log's wall times were read on, as the panel's "clock zone: …" line gives it.
struct ClockZone
{
    // False for a log without the line: the offset is then this machine's, assumed.
    bool recorded = false;
    int offsetS = 0; // from UTC
    QString name;    // the IANA name ("Asia/Shanghai"), "unknown", or the assumed zone's
};

// The board under test, as the panel's "board FRU: …" line names it.
struct BoardIdentity
{
    bool recorded = false; // a FRU line came before or in the test
    bool none = false;     // the line said the FRU gave nothing: "board FRU: none (why)"
    QString serial;        // "-" where the FRU lacks the field
    QString part;
    QString product;
    QString why; // for none
};

// How a test ended.
enum class TestEnd { NextStartRequest, PanelClosed, LogEnded };

// One test of a log: what the panel wrote from its start (or a new start request) to the
// next test or the end of the log.
struct TestRecord
{
    int number = 1; // 1-based, in log order
    int testsInLog = 1;
    QString logPath;
    // First and last timestamp of this test's lines; invalid when the log has none.
    QDateTime firstTime;
    QDateTime lastTime;
    int stage = 0; // 40 or 70; 0 when neither given nor inferable
    bool stageInferred = false;
    // The control steps fit both stages' laws: the stage is unknown, not guessed.
    bool stageConflict = false;
    // The panel's version from its start-up line; empty for older panels, which write none.
    QString panelVersion;
    // Whether a start request line ("开始测试 …") began the test; older panels write none, and
    // their tests are found from the ticks.
    bool startRequested = false;
    // The time_s of the start request that began the preheat; NaN without one or a timestamp.
    double startRequestS = qQNaN();
    // The wall clock of that request; -1 without.
    qint64 startRequestWallMs = -1;
    // The test's end: the time_s and wall clock of the next start request, of the panel run's
    // last line, or of the log's last line; NaN and -1 without timestamps.
    double endS = qQNaN();
    qint64 endWallMs = -1;
    TestEnd end = TestEnd::LogEnded;
    ClockZone zone;
    BoardIdentity board;
    LogSpan span;
    // Whether the log has the boot clock, from which all durations are then taken.
    bool bootClock = false;
    PreheatFigures preheat;
    QVector<Reading> readings;
    LiftFigures lift;
    LinkFigures links;
    QVector<ReadingGap> gaps;
    // From regulation's start to its first reading, and from its last reading to the test's end,
    // however short (seconds 0: none); the longer than 2 s of them are in gaps too.
    ReadingGap headPause;
    ReadingGap tailPause;
    QVector<HeatersOffPeriod> heatersOff;
    QVector<TestEvent> events;
    int unrecognisedLines = 0;
    // What was unusual, one sentence each: a line cut off at the end, lines not in UTF-8, ...
    QStringList notes;
};
