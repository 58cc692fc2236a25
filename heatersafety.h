#pragma once

#include "controltemperature.h"
#include "safetylimits.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cmath>
#include <optional>

// A check that found the feedback implausible: which, on what, and what it saw.
struct SafetyTrip
{
    enum Check {
        OverTemperature,
        BelowMinimum,
        TooFast,
        NoHeatingGain,
        FarUnderTarget,
        PreheatTooLong,
        StuckSensor,
    };
    // What a check watches besides the 24 channels.
    static constexpr int boardSensor = -1;
    static constexpr int controlTemperature = -2;

    Check check = OverTemperature;
    // A channel 0 to 23, boardSensor or controlTemperature; none for PreheatTooLong.
    int source = controlTemperature;
    double value = 0;
    // What it is judged against: the limit, the earlier reading, the stage temperature; for
    // StuckSensor how far the others moved.
    double reference = 0;
    // How long the check watched, for the checks that take time.
    double seconds = 0;
};

// The check's name in the log line: "over-temperature", "implausible reading", ...
QString checkName(SafetyTrip::Check check);
// "CPU0_CHA", "board sensor", "control temperature".
QString sourceName(int source);
// What the check saw, for the log line: "CPU0_CHA 0 °C under the minimum 10 °C".
QString tripSeen(const SafetyTrip &trip);
// What a stuck sensor should have followed: "the others", or for the board's sensor "the
// control temperature".
QString stuckFollowed(const SafetyTrip &trip);
// "safety trip: <check>: <what it saw>: heaters off until the next start".
QString tripLogLine(const SafetyTrip &trip);

// Heater checks in the manner of thermal-runaway protection: maximum and minimum
// temperatures, a channel that changes faster than the plant can, heating hard without the
// temperature rising (a check time, and a hysteresis period once at the stage), a pre-heat
// without end, a sensor that stays put while the ones it should follow move. Feed it what the panel
// sees and sends, each with the time of a monotonic clock in ms; once a check trips it stays
// tripped until the next test starts.
class HeaterSafety
{
public:
    enum class Reply { Fresh, Stale, StaleBegins };

    explicit HeaterSafety(const SafetyLimits &limits = SafetyLimits());

    const SafetyLimits &limits() const { return m_limits; }
    // A start request: a new test at the stage's temperature (NaN for none), in pre-heat. The
    // latch is released.
    void startTest(double stageC, qint64 nowMs);
    void startRegulation(qint64 nowMs);
    // The heater duty the board was just sent; it heats until the next one.
    void heaterDuty(double duty, qint64 nowMs);

    // A BMC reply's 48 bytes: whether it is a reading, or has stayed the same too long.
    Reply reply(const QByteArray &bytes, qint64 nowMs);
    // A reading of the 24 channels (NaN: no value); a trip if this one caused it.
    std::optional<SafetyTrip> reading(const QVector<double> &temps, qint64 nowMs);
    // The board's sensor, from a good temperature frame.
    std::optional<SafetyTrip> boardTemperature(double celsius, qint64 nowMs);
    // The time passes: a pre-heat tick.
    std::optional<SafetyTrip> tick(qint64 nowMs);

    bool tripped() const { return m_trip.has_value(); }
    const std::optional<SafetyTrip> &trip() const { return m_trip; }

private:
    // Heating hard, a temperature must gain gainMinC within gainPeriodMs.
    struct GainWatch
    {
        bool armed = false;
        qint64 sinceMs = 0;
        double reference = 0;
    };
    // A value that has not changed since sinceMs, and what the ones it should follow were then.
    struct StuckWatch
    {
        double value = std::nan("");
        qint64 sinceMs = 0;
        double followed = std::nan("");
    };
    enum class Phase { None, Preheat, Regulation };

    std::optional<SafetyTrip> latch(const SafetyTrip &trip);
    std::optional<SafetyTrip> watchGain(GainWatch &watch, int source, double celsius, qint64 nowMs);
    std::optional<SafetyTrip> watchTarget(double control, qint64 nowMs);
    std::optional<SafetyTrip> watchStuck(StuckWatch &watch, int source, double celsius,
                                         double followed, qint64 nowMs);
    bool heatingHard() const { return m_duty >= m_limits.hardDutyPercent; }

    SafetyLimits m_limits;
    Phase m_phase = Phase::None;
    double m_stageC = std::nan("");
    qint64 m_preheatSinceMs = 0;
    double m_duty = 0;
    double m_lastSensorC = std::nan("");
    // Each control channel's last value and when it came.
    double m_last[controlChannelCount];
    qint64 m_lastMs[controlChannelCount];
    StuckWatch m_stuck[controlChannelCount];
    StuckWatch m_sensorStuck;
    // The control temperature of the last reading that had one.
    double m_lastControlC = std::nan("");
    GainWatch m_controlGain;
    GainWatch m_sensorGain;
    bool m_stageReached = false;
    bool m_farUnder = false;
    qint64 m_farUnderSinceMs = 0;
    QByteArray m_lastReply;
    qint64 m_replySinceMs = 0;
    bool m_stale = false;
    std::optional<SafetyTrip> m_trip;
};
