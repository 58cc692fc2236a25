#pragma once

#include "testrecord.h"

#include <cmath>

// The control temperature of a reading as the panel's control step takes it: the mean of
// CPU0_CHA … CPU0_CHF that have a value; NaN when none has (the step was skipped).
inline double controlTemperature(const Reading &reading)
{
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 6; ++i) {
        if (!std::isnan(reading.temps[i])) {
            sum += reading.temps[i];
            ++count;
        }
    }
    return count > 0 ? sum / count : qQNaN();
}
