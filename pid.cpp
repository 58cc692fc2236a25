#include "pid.h"

#include "pollperiod.h"

namespace {

// One step a reading, a poll period apart; the real interval is not measured.
constexpr double dt = pollPeriodMs / 1000.0;

double limit(double v, double lo, double hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

} // namespace

double PID::calculate(double target, double current)
{
    const double error = target - current;

    if (current < 65) {
        integral = 0;
        lastError = error;
        return 100;
    }
    if (current < 68) {
        integral = 0;
        lastError = error;
        return limit(80 - ((current - 65) / 3) * 40, 0, 100);
    }

    integral = limit(integral + error * dt, -integralMax, integralMax);
    const double derivative = (error - lastError) / dt;
    lastError = error;
    double output = (kp * error + ki * integral) + kd * derivative;

    if (current >= 70 && output > 25)
        output = 25;
    if (current >= 71 && output > 10)
        output = 10;
    if (current >= 72) {
        output = 0;
        integral = 0;
    }
    return limit(output, 0, 100);
}

double PID::calculateFanDuty(double temp) const
{
    double duty;
    if (temp < 68)
        duty = 10;
    else if (temp <= 72)
        duty = 10 + ((temp - 68) / 4) * 50;
    else if (temp <= 75)
        duty = 60 + ((temp - 72) / 3) * 40;
    else
        duty = 100;
    return limit(duty, 10, 100);
}

double PID::calculateFanDuty1(double temp) const
{
    double duty;
    if (temp <= 30)
        duty = 10;
    else if (temp <= 40)
        duty = ((temp - 30) / 10) * 40;
    else if (temp <= 45)
        duty = 50 + ((temp - 40) / 5) * 50;
    else
        duty = 100;
    return limit(duty, 0, 100);
}
