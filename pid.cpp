/*
 * Computes heater and fan duty from a target and a measured temperature by picking the band the
 * temperature falls in. Only the heater law keeps state, the integral and the last error, which
 * carry over from one reading to the next. The duty range restates that law's bands without
 * touching the state, so a change to a band or cap has to be made in both. The fan curves depend
 * on their arguments alone.
 */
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

// The banded PID law's edges, in °C from the target.
constexpr double fullPowerBelow = -5;
constexpr double pidFrom = -2;
constexpr double firstCapFrom = 0;
constexpr double secondCapFrom = 1;
constexpr double offFrom = 2;
constexpr double firstCap = 25;
constexpr double secondCap = 10;

// The fan curves' edges, in °C from the target.
constexpr double bandedFanRiseFrom = -2;
constexpr double bandedFanSteeperFrom = 2;
constexpr double bandedFanFullFrom = 5;
constexpr double fansOnlyRiseFrom = -10;
constexpr double fansOnlyStepAt = 0;
constexpr double fansOnlyFullFrom = 5;

} // namespace

// Meant to be called once a reading: within the PID band each call adds one dt step to the
// integral, so an extra call would count the same error twice.
double PID::calculate(double target, double current)
{
    const double error = target - current;
    const double rampFrom = target + fullPowerBelow;
    const double rampTo = target + pidFrom;

    if (current < rampFrom) {
        // With the integral cleared and the error recorded, the PID band starts without an old sum
        // and takes its first derivative from the reading just before.
        integral = 0;
        lastError = error;
        return 100;
    }
    if (current < rampTo) {
        integral = 0;
        lastError = error;
        // Falls from 80 to 40 percent across the ramp: for a target of 70, 65 gives 80 and 66.5
        // gives 60.
        return limit(80 - ((current - rampFrom) / (rampTo - rampFrom)) * 40, 0, 100);
    }

    // The clamp stops windup; with the default gains the integral term stays within 2 percent
    // either way (0.02 * 100).
    integral = limit(integral + error * dt, -integralMax, integralMax);
    const double derivative = (error - lastError) / dt;
    lastError = error;
    double output = (kp * error + ki * integral) + kd * derivative;

    // The caps run from loose to tight: at 71.5 for a target of 70 both apply and 10 is left.
    if (current >= target + firstCapFrom && output > firstCap)
        output = firstCap;
    if (current >= target + secondCapFrom && output > secondCap)
        output = secondCap;
    if (current >= target + offFrom) {
        output = 0;
        integral = 0;
    }
    // Above the target the sum can be negative, which becomes 0 here.
    return limit(output, 0, 100);
}

DutyRange PID::heaterDutyRange(double target, double current) const
{
    // Below the PID band the duty does not depend on the record's state.
    if (current < target + pidFrom) {
        // A fresh record gives the same duty as this one and leaves this one's integral and last
        // error alone.
        PID fresh;
        const double duty = fresh.calculate(target, current);
        return {duty, duty};
    }
    // Tested from the hottest band down, so the first match is the tightest cap.
    if (current >= target + offFrom)
        return {0, 0};
    if (current >= target + secondCapFrom)
        return {0, secondCap};
    if (current >= target + firstCapFrom)
        return {0, firstCap};
    return {0, 100};
}

// The pieces meet at their edges: for a target of 70, 68 gives 10, 70 gives 35, 72 gives 60 and 75
// gives 100. A NaN temperature fails every comparison and gives 100.
double PID::calculateFanDuty(double target, double temp) const
{
    const double riseFrom = target + bandedFanRiseFrom;
    const double steeperFrom = target + bandedFanSteeperFrom;
    const double fullFrom = target + bandedFanFullFrom;
    double duty;
    if (temp < riseFrom)
        duty = 10;
    else if (temp <= steeperFrom)
        duty = 10 + ((temp - riseFrom) / (steeperFrom - riseFrom)) * 50;
    else if (temp <= fullFrom)
        duty = 60 + ((temp - steeperFrom) / (fullFrom - steeperFrom)) * 40;
    else
        duty = 100;
    return limit(duty, 10, 100);
}

// Steps at the target, which belongs to the lower piece: for 70, 65 gives 20, 70 gives 40, and
// just above it the duty starts from 50, reaching 75 at 72.5.
double PID::calculateFanDuty1(double target, double temp) const
{
    const double riseFrom = target + fansOnlyRiseFrom;
    const double stepAt = target + fansOnlyStepAt;
    const double fullFrom = target + fansOnlyFullFrom;
    double duty;
    if (temp <= riseFrom)
        duty = 10;
    else if (temp <= stepAt)
        duty = ((temp - riseFrom) / (stepAt - riseFrom)) * 40;
    else if (temp <= fullFrom)
        duty = 50 + ((temp - stepAt) / (fullFrom - stepAt)) * 50;
    else
        duty = 100;
    return limit(duty, 0, 100);
}
