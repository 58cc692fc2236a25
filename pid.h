#pragma once

// The heater duties a law can give at one temperature, whatever state its record is in.
struct DutyRange
{
    double low;
    double high;
};

// Heater law of the banded PID stages and the fan curves of both kinds of stage: temperature
// in °C in, duty in percent out. Every band edge is written relative to the stage's target,
// so a stage at another temperature runs the same law shifted.
struct PID
{
    double kp = 4.0;
    double ki = 0.02;
    double kd = 2.0;
    double integral = 0.0;
    double lastError = 0.0;
    double integralMax = 100.0;

    PID() = default;

    // Banded PID: full power up to 5 °C below the target, a ramp from there, PID from 2 °C
    // below it on, capped at the target and 1 and 2 °C above it (68 to 72 °C for 70 °C).
    double calculate(double target, double current);
    // What calculate can return at current from any state: one duty outside the PID band, up
    // to a cap within it.
    DutyRange heaterDutyRange(double target, double current) const;
    // Banded PID stages: 10 % up to 2 °C below the target, rising to 100 % at 5 °C above it.
    double calculateFanDuty(double target, double temp) const;
    // Fans-only stages: 10 % up to 10 °C below the target, 0 to 40 % up to the target, 50 to
    // 100 % up to 5 °C above it.
    double calculateFanDuty1(double target, double temp) const;
};
