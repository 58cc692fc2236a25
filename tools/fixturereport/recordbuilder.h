#pragma once

#include "logclock.h"
#include "logline.h"
#include "testboundaries.h"
#include "testrecord.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Adds up the figures of each test from the lines of a log, in order; where a test begins and
// which step a line belongs to, TestBoundaries tells.
class RecordBuilder
{
public:
    // givenStage: 40 or 70, or 0 to take it from the start request or infer it per test.
    RecordBuilder(const QString &logPath, int givenStage);

    // lineNumber: 1-based, for the notes on damaged lines; byteStart and byteEnd: where the
    // line stands in the log, for the test's span.
    void add(const LogLine &line, bool utf8, qint64 lineNumber, qint64 byteStart = -1,
             qint64 byteEnd = -1);
    // lastLineCut: the log's last line had no line end and was left out.
    QVector<TestRecord> finish(bool lastLineCut);
    // Lines of the panel's seen so far, malformed ones not included.
    int panelLines() const { return m_panelLines; }

private:
    // Where damaged lines of one kind stand, for the note.
    struct LinePlaces
    {
        int count = 0;
        QStringList first;
    };

    // What a lift step did, so that it can be undone when an older log's start moves back.
    enum class LiftChange { None, Up, Down, RefusedAtEnd, RefusedLinkDown, Jump };
    struct ControlStep
    {
        int reading = 0;
        std::optional<int> before;
        int after = 0;
        LiftChange change = LiftChange::None;
    };
    enum class LinkState { Unknown, Up, Down };

    void count(const LogLine &line, TestBoundaries::Role role);
    int firstReadingOfNextTest() const;
    void startTestAt(int firstReading);
    void stateLine(const LogLine &line, qint64 elapsedMs);
    void boardLine(const LogLine &line);
    void closeTimeline();
    void addEvent(TestEventKind kind, const QString &text, const LogLine &line, qint64 elapsedMs);
    void beginHeatersOff(HeatersOffCause cause, const LogLine &line, qint64 elapsedMs);
    void endHeatersOff(bool inPreheat, qint64 elapsedMs);
    void notSent(const LogLine &line);
    void markNotSent(Reading &reading);
    void closePhases();
    void startRun(const TestBoundaries::Decision &d, const LogLine &line);
    void startRequestedTest(int requestIndex);
    void startTest();
    void finishTest();
    void closeTest();
    void applyStage(TestRecord &test) const;
    QStringList countedNotes() const;
    void noteClockStep(const LogClock::Step &step);
    void notePlace(LinePlaces &places, const LogLine &line, qint64 lineNumber);
    LiftChange liftStep(int position);
    void undoLiftChange(LiftChange change);
    void commitControlStep(const LogLine *duties);
    void linkEvent(const char *event);
    void touch(const LogLine &line, qint64 elapsedMs);
    QString intern(const TextSpan &text);

    QString m_logPath;
    int m_givenStage;
    TestBoundaries m_boundaries;
    LogClock m_clock;
    QVector<TestRecord> m_tests;
    TestRecord m_test;
    int m_panelLines = 0;

    // The run of the panel: its version and the lift position it holds.
    QString m_runVersion;
    std::optional<int> m_position;
    int m_pendingPosition = 0;
    QString m_pendingPositionText;

    // This test's clock and the notes gathered for it.
    int m_requestIndex = -1;
    int m_requests = 0;
    qint64 m_originMs = -1;
    qint64 m_firstWallMs = -1;
    qint64 m_lastWallMs = -1;
    qint64 m_firstTickMs = -1;
    qint64 m_lastPreheatMs = -1;
    qint64 m_lastReadingMs = -1;
    qint64 m_lastReadingWallMs = -1;
    QStringList m_linkEventsSinceReading;
    qint64 m_lastLineMs = -1;
    qint64 m_lastPreheatWallMs = -1;
    // Readings and events before the test's last pre-heat line: readings of its pre-heat.
    int m_readingsAtLastPreheat = 0;
    int m_eventsAtLastPreheat = 0;
    // The heaters-off period not yet ended, by its cause (HeatersOffCause); -1: none.
    int m_openHeatersOff[3] = {-1, -1, -1};
    LinkState m_cpld = LinkState::Unknown;
    // Where the test being closed ends when the next one's request closes it.
    struct PendingEnd
    {
        qint64 elapsedMs = -1;
        qint64 wallMs = -1;
        TestEnd kind = TestEnd::LogEnded;
    };
    PendingEnd m_end;
    // The window closed during the test ("closing during a test: …").
    bool m_closedByPanel = false;
    // The run's clock zone and board, as its lines last gave them.
    ClockZone m_zone;
    BoardIdentity m_board;
    bool m_notSentPending = false;
    QVector<ControlStep> m_recentSteps;
    LinePlaces m_notUtf8;
    LinePlaces m_malformed;
    int m_unstampedReadings = 0;
    int m_strayDuties = 0;
    int m_strayPositions = 0;
    int m_damagedStepLines = 0;
    int m_stepsWithoutDuties = 0;
    int m_jumps = 0;
    QString m_firstJump;
    int m_clockSteps = 0;
    QStringList m_clockNotes;
    int m_runsWithoutTest = 0;
    bool m_runStarted = false;

    // Duties and positions repeat; one shared copy each keeps a day of readings small.
    QHash<QByteArray, QString> m_texts;
};
