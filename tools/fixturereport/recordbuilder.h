#pragma once

#include "logline.h"
#include "testrecord.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Turns the lines of a log, in order, into its tests. The panel writes one pre-heat tick's or
// one control step's lines together, from one thread; only foreign lines (Qt's own warnings,
// a hang-up) can come between them.
class RecordBuilder
{
public:
    // givenStage: 40 or 70, or 0 to infer it per test.
    RecordBuilder(const QString &logPath, int givenStage);

    void add(const LogLine &line, bool utf8);
    // lastLineCut: the log's last line had no line end and was left out.
    QVector<TestRecord> finish(bool lastLineCut);
    // Lines of the panel's seen so far, malformed ones not included.
    int panelLines() const { return m_panelLines; }

private:
    enum class Expect { Nothing, TickPosition, ControlPosition, ControlDuties };

    void handle(const LogLine &line);
    void startRun(std::optional<int> loadedPosition);
    void startTest();
    void finishTest();
    void closeTest();
    void applyStage(TestRecord &test) const;
    QStringList countedNotes() const;
    void liftStep(int position);
    void commitControlStep(const LogLine *duties);
    void touch(qint64 stampMs);
    QString intern(const TextSpan &text);

    QString m_logPath;
    int m_givenStage;
    QVector<TestRecord> m_tests;
    TestRecord m_test;
    int m_panelLines = 0;

    // The run of the panel: its tick counter and the lift position it holds.
    int m_lastTick = 0;
    std::optional<int> m_position;

    Expect m_expect = Expect::Nothing;
    int m_pendingPosition = 0;
    QString m_pendingPositionText;

    // Reading times count from the log's first timestamp.
    qint64 m_logOriginMs = -1;
    // This test's clock and the notes gathered for it.
    qint64 m_firstMs = -1;
    qint64 m_lastMs = -1;
    qint64 m_firstTickMs = -1;
    qint64 m_lastPreheatMs = -1;
    int m_notUtf8 = 0;
    int m_malformed = 0;
    int m_unstampedReadings = 0;
    int m_strayDuties = 0;
    int m_jumps = 0;
    QString m_firstJump;
    int m_runsWithoutTest = 0;
    bool m_runStarted = false;

    // Duties and positions repeat; one shared copy each keeps a day of readings small.
    QHash<QByteArray, QString> m_texts;
};
