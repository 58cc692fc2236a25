#pragma once

#include <QVector>
#include <cstdint>
#include <random>

// A made-up but plausible run of the 70 °C stage as the BMC would report it: all channels
// warm from about 30 °C towards 70 °C, then regulate there with small swings. Every channel
// has an offset of its own and a little noise; the seed makes every run the same picture.
class SampleReadings
{
public:
    explicit SampleReadings(std::uint32_t seed = 20240611);

    // The channel temperature vector with reading index k: 24 whole degrees.
    QVector<double> next();

private:
    double noise(double amplitude);

    std::mt19937 m_random;
    QVector<double> m_offsets;
    QVector<double> m_lags;
    int m_index = 0;
};
