#include "samplereadings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int channelCount = 24;
constexpr double startTemperature = 30.0;
constexpr double stageTemperature = 70.0;
// Readings it takes the fixture to cover about two thirds of the way up.
constexpr double warmUpReadings = 50.0;

} // namespace

SampleReadings::SampleReadings(std::uint32_t seed) : m_random(seed)
{
    for (int i = 0; i < channelCount; ++i) {
        m_offsets << noise(3.5);
        // The CPU1 channels follow a little later, as channels further from the heaters would.
        m_lags << (i < 12 ? 0.0 : 6.0) + std::abs(noise(4.0));
    }
}

double SampleReadings::noise(double amplitude)
{
    // Straight from the engine's output, which the standard fixes, so every platform agrees.
    const double unit = double(m_random()) / double(std::mt19937::max());
    return (2.0 * unit - 1.0) * amplitude;
}

QVector<double> SampleReadings::next()
{
    QVector<double> values(channelCount);
    for (int i = 0; i < channelCount; ++i) {
        const double t = std::max(0.0, m_index - m_lags[i]);
        const double rise = 1.0 - std::exp(-t / warmUpReadings);
        // Regulation keeps a slow, fading swing around the stage temperature.
        const double swing = 2.5 * std::sin(t / 11.0) * std::exp(-t / 140.0) * rise * rise;
        const double target = stageTemperature + m_offsets[i];
        const double value = startTemperature + (target - startTemperature) * rise + swing;
        values[i] = std::round(value + noise(0.45));
    }
    ++m_index;
    return values;
}
