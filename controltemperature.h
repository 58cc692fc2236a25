#pragma once

#include <cmath>
#include <limits>

// CPU0_CHA … CPU0_CHF, the first channels of a reading, set the heat.
inline constexpr int controlChannelCount = 6;

// The control temperature of a reading, as the control step takes it and the report works it
// out again: the mean of CPU0_CHA … CPU0_CHF that have a value; NaN when none has (the step is
// then skipped). Temps: any indexable list of the 24 channels, NaN for a channel without value.
template <typename Temps> double controlTemperature(const Temps &temps)
{
    double sum = 0;
    int count = 0;
    for (int i = 0; i < controlChannelCount; ++i) {
        if (!std::isnan(temps[i])) {
            sum += temps[i];
            ++count;
        }
    }
    return count > 0 ? sum / count : std::numeric_limits<double>::quiet_NaN();
}
