#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <array>

inline constexpr int recordChannelCount = 24;

// One "temps" line of the panel's log, with the control step that followed it.
struct Reading
{
    // NaN where the log wrote "nan" (the channel had no value).
    std::array<float, recordChannelCount> temps{};
    // Seconds since the log's first timestamped line; NaN when its line has no timestamp.
    double timeS = qQNaN();
    // As the log wrote them; empty when this reading ran no control step.
    QString heaterDuty;
    QString fanDuty;
    // The position line that this reading's control step wrote; empty without one.
    QString liftPosition;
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
};

struct LiftFigures
{
    int startPosition = -1; // -1: no position line in this test
    int endPosition = -1;
    int stepsUp = 0;
    int stepsDown = 0;
    int stepsRefused = 0;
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
    PreheatFigures preheat;
    QVector<Reading> readings;
    LiftFigures lift;
    LinkFigures links;
    int unrecognisedLines = 0;
    // What was unusual, one sentence each: a line cut off at the end, lines not in UTF-8, ...
    QStringList notes;
};
