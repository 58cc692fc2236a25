/*
 * Simulates the fixture's temperatures by stepping simple heat balances forward in time. The
 * setters store clamped duties and the lift position; advance() cuts the requested time into short
 * slices and step() applies the stored values to each. One seeded generator supplies first the
 * channel spread and later the reading noise, so the order of draws decides what a seed produces.
 */
#include "thermalmodel.h"

#include <numeric>
#include <random>

namespace {

constexpr double kHeaterPowerW = 15.0;
constexpr double kCapacityJPerK = 60.0;
constexpr double kStillAirLossWPerK = 0.010;
constexpr double kFanLossWPerK = 0.060;
constexpr double kContactLossPerStep = 0.5;
constexpr double kSensorLagS = 15.0;
constexpr double kReadingNoiseC = 0.2;
// Far below the shortest time constant (the sensor's 15 s), so explicit Euler
// stays accurate at any time scale.
constexpr double kMaxStepS = 0.25;

double spread(QRandomGenerator &random, double fraction)
{
    return 1.0 + fraction * (2.0 * random.generateDouble() - 1.0);
}

} // namespace

ThermalModel::ThermalModel(double ambientCelsius, double startCelsius, quint32 seed)
    : m_ambient(ambientCelsius), m_sensor(startCelsius), m_highest(startCelsius),
      m_heaterDuty(kChannels, 0), m_fanDuty(kFans, 0), m_temperature(kChannels, startCelsius),
      m_random(seed)
{
    for (int i = 0; i < kChannels; ++i) {
        // Three draws per channel in this order; reordering them would change the results of every
        // seed.
        m_heaterPower.append(kHeaterPowerW * spread(m_random, 0.05));
        m_capacity.append(kCapacityJPerK * spread(m_random, 0.05));
        m_lossScale.append(spread(m_random, 0.10));
    }
}

void ThermalModel::setHeaterDuty(int heater, int percent)
{
    // Only the percentage is clamped; the index must be 0 to 23.
    m_heaterDuty[heater] = qBound(0, percent, 100);
}

void ThermalModel::setFanDuty(int fan, int percent)
{
    m_fanDuty[fan] = qBound(0, percent, 100);
}

void ThermalModel::setLiftPosition(int position)
{
    m_liftPosition = qBound(0, position, kLiftTop);
}

void ThermalModel::advance(double seconds)
{
    while (seconds > 0.0) {
        // 0.6 s becomes slices of 0.25, 0.25 and 0.1. Zero or negative time changes nothing.
        const double slice = qMin(seconds, kMaxStepS);
        step(slice);
        seconds -= slice;
    }
}

void ThermalModel::step(double seconds)
{
    const double contact = 1.0 / (1.0 + kContactLossPerStep * m_liftPosition);
    for (int i = 0; i < kChannels; ++i) {
        const double fan = m_fanDuty.at(i / kChannelsPerFan) / 100.0;
        // Below ambient this turns negative and warms the channel.
        const double loss = (kStillAirLossWPerK + kFanLossWPerK * fan) * m_lossScale.at(i) *
                            (m_temperature.at(i) - m_ambient);
        const double heat = m_heaterPower.at(i) * (m_heaterDuty.at(i) / 100.0) * contact;
        m_temperature[i] += (heat - loss) / m_capacity.at(i) * seconds;
        // Updated in every slice, so a peak in the middle of a long advance() is kept.
        m_highest = qMax(m_highest, m_temperature.at(i));
    }
    // Runs after the loop, so the sensor follows the new mean; a full slice closes 0.25 / 15, or
    // 1/60, of the gap.
    m_sensor += (meanTemperature() - m_sensor) * seconds / kSensorLagS;
    m_plantSeconds += seconds;
}

double ThermalModel::meanTemperature() const
{
    return std::accumulate(m_temperature.cbegin(), m_temperature.cend(), 0.0) / kChannels;
}

// Not const, since each call moves the generator on; the temperature itself stays unchanged.
double ThermalModel::readChannel(int channel)
{
    std::normal_distribution<double> noise(0.0, kReadingNoiseC);
    return m_temperature.at(channel) + noise(m_random);
}
