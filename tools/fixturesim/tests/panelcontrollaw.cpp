/*
 * Turns the average of the first six channels into a heater duty, a fan duty and a sign. In
 * Stage::Seventy heater70() keeps its integral and last error between calls, so readings have to
 * arrive in order, one per kDt; otherwise the heater is off.
 */
#include "panelcontrollaw.h"

#include <QtGlobal>

namespace {

constexpr double kTarget = 70.0;
constexpr double kDt = 0.5;
constexpr double kKp = 4.0;
constexpr double kKi = 0.02;
constexpr double kKd = 2.0;
constexpr double kIntegralMax = 100.0;

} // namespace

PanelControlLaw::Step PanelControlLaw::onReading(const QVector<int> &channels)
{
    double sum = 0.0;
    for (int i = 0; i < 6; ++i)
        sum += channels.at(i);
    const double average = sum / 6.0;

    if (m_stage == Stage::Seventy) {
        const double fan = fan70(average);
        const double heater = heater70(average);
        return {static_cast<int>(heater), static_cast<int>(fan), average > kTarget ? +1 : -1};
    }
    return {0, static_cast<int>(fan40(average)), average >= 40.0 ? +1 : -1};
}

double PanelControlLaw::heater70(double current)
{
    const double error = kTarget - current;
    if (current < 65.0) {
        m_integral = 0.0;
        m_lastError = error;
        return 100.0;
    }
    if (current < 68.0) {
        m_integral = 0.0;
        m_lastError = error;
        // Falls from 80 at 65 degrees towards 40 at 68; 66.5 gives 60. Clearing the integral
        // starts the regulator without old build-up.
        return qBound(0.0, 80.0 - (current - 65.0) / 3.0 * 40.0, 100.0);
    }
    m_integral = qBound(-kIntegralMax, m_integral + error * kDt, kIntegralMax);
    const double derivative = (error - m_lastError) / kDt;
    m_lastError = error;
    // At 69 degrees, with an integral of 0 and a last error of 1.5, this is 4 + 0.01 - 2 = 2.01.
    double output = kKp * error + kKi * m_integral + kKd * derivative;
    if (current >= 70.0 && output > 25.0)
        output = 25.0;
    if (current >= 71.0 && output > 10.0)
        output = 10.0;
    if (current >= 72.0) {
        output = 0.0;
        m_integral = 0.0;
    }
    return qBound(0.0, output, 100.0);
}

// 70 degrees gives 35, 73.5 gives 80, and anything above 75 gives 100.
double PanelControlLaw::fan70(double temp)
{
    double duty = 100.0;
    if (temp < 68.0)
        duty = 10.0;
    else if (temp <= 72.0)
        duty = 10.0 + (temp - 68.0) / 4.0 * 50.0;
    else if (temp <= 75.0)
        duty = 60.0 + (temp - 72.0) / 3.0 * 40.0;
    return qBound(10.0, duty, 100.0);
}

// The ranges are tested from low to high: 42.5 degrees gives 75, and above 45 the initial 100
// stands.
double PanelControlLaw::fan40(double temp)
{
    double duty = 100.0;
    if (temp <= 30.0)
        duty = 10.0;
    else if (temp <= 40.0)
        duty = (temp - 30.0) / 10.0 * 40.0;
    else if (temp <= 45.0)
        duty = 50.0 + (temp - 40.0) / 5.0 * 50.0;
    return qBound(0.0, duty, 100.0);
}
