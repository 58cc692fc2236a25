#pragma once

#include "cpldframeparser.h"
#include "liftpairing.h"
#include "plantfaults.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QVector>

class QTimer;
class ThermalModel;

// The CPLD board: answers request frames with a temperature frame, sets the
// heater and fan duties from control frames and steps the lift on complete
// lift pairs. Bytes come in through receive() and go out through output().
class BoardSide : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        int liftPosition = 0;
        bool garbage = false;    // random bytes in front of every temperature frame
        double badCrcRate = 0.0; // share of temperature frames sent with a wrong CRC
        quint32 seed = 1;
        PlantFaults faults; // the sensor, deaf frames, stuck heaters, unasked reports
        FaultOnset *onset = nullptr;
    };

    struct Counters
    {
        qint64 requestFrames = 0;
        qint64 controlFrames = 0;
        qint64 liftFrames = 0;
        qint64 liftStepsUp = 0;
        qint64 liftStepsDown = 0;
        qint64 liftStepsBlocked = 0;
        qint64 rejectedUnknownCommand = 0;
        qint64 rejectedBadLength = 0;
        qint64 rejectedBadCrc = 0;
        qint64 rejectedBadHead = 0;
        qint64 rejectedBadPayload = 0;
        qint64 rejectedYWithoutX = 0;
        qint64 rejectedXWithoutY = 0;
        qint64 rejectedDirectionMismatch = 0;
        qint64 garbageBytesSkipped = 0;
        qint64 temperatureFramesValid = 0;
        qint64 temperatureFramesCorrupted = 0;
        qint64 garbageBytesSent = 0;
        qint64 controlFramesIgnored = 0;
        qint64 liftFramesIgnored = 0;
        qint64 temperatureFramesUnasked = 0;

        qint64 rejectedTotal() const;
    };

    BoardSide(ThermalModel *model, const Settings &settings, QObject *parent = nullptr);

    void receive(const QByteArray &bytes);

    // From now on request frames are counted but get no temperature frame; control and lift
    // frames still act.
    void stopAnswering();

    const Counters &counters() const { return m_counters; }
    int liftPosition() const { return m_liftPosition; }
    // Switches the faults on whose plant time has come.
    void followPlantTime();

    // Plant seconds from the first fault to the control frame that last told every heater to
    // go off (0 if none was told to run since); -1 while one is told to run, or without a
    // fault. What the frames asked, not what a deaf board or a stuck heater did.
    double heatersOffAfterFault() const;

    // Wall seconds since the board came up at which a control frame last switched every
    // heater off (0 if none ever ran); -1 while a heater runs.
    double heatersOffSince() const;

signals:
    void output(const QByteArray &bytes);

private:
    void handleFrame(const QByteArray &frame);
    void reject(const char *reason, const QByteArray &bytes, qint64 &counter);
    void rejectFault(const ParsedFrame &parsed);
    void applyControl(const QByteArray &frame);
    void handleLift(const QByteArray &frame);
    void stepLift(LiftDirection direction);
    void sendTemperatureFrame();
    double reportedSensor() const;
    bool ignoresFrames() const;
    void applyStuckHeaters();
    void noteCommanded(const QByteArray &frame);

    ThermalModel *m_model;
    Settings m_settings;
    Counters m_counters;
    CpldFrameParser m_parser;
    LiftPairing m_liftPairing;
    int m_liftPosition;
    bool m_answering = true;
    QRandomGenerator m_random;
    QElapsedTimer m_clock;
    qint64 m_heatersOffSinceMs = 0;
    QSet<int> m_stuckHeatersOn;
    bool m_sensorStuck = false;
    bool m_sensorOffset = false;
    bool m_ignoring = false;
    QTimer *m_reportTimer;
    bool m_commandedOn = false;
    double m_commandedOffAtS = 0.0;
};
