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

    void count(const LogLine &line, TestBoundaries::Role role);
    void startRun(const TestBoundaries::Decision &d, const LogLine &line);
    void startRequestedTest(int requestIndex);
    void startTest();
    void finishTest();
    void closeTest();
    void applyStage(TestRecord &test) const;
    QStringList countedNotes() const;
    void noteClockStep(const LogClock::Step &step);
    void notePlace(LinePlaces &places, const LogLine &line, qint64 lineNumber);
    void liftStep(int position);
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
