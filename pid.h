#pragma once

// Heater law of the 70 °C stage and the fan curves of both stages: temperature in °C in,
// duty in percent out.
struct PID
{
    double kp = 4.0;
    double ki = 0.02;
    double kd = 2.0;
    double integral = 0.0;
    double lastError = 0.0;
    double integralMax = 100.0;

    PID() = default;

    // Banded PID: full power far below the target, a ramp close below it, PID from 68 °C on,
    // capped at 70, 71 and 72 °C. The band edges are absolute temperatures.
    double calculate(double target, double current);
    // 70 °C stage: 10 % up to 68 °C, rising to 100 % at 75 °C.
    double calculateFanDuty(double temp) const;
    // 40 °C stage: 10 % up to 30 °C, 0 to 40 % up to 40 °C, 50 to 100 % up to 45 °C.
    double calculateFanDuty1(double temp) const;
};
