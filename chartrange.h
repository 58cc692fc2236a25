#pragma once

// The chart's fixed temperature scale. A reading outside it is drawn where the operator cannot
// see it, so the window names it on the banner instead.
inline constexpr double chartLowest = 30.0;
inline constexpr double chartHighest = 100.0;

// A channel without a reading (NaN) is not off the chart: there is nothing to show.
inline bool offChart(double value)
{
    return value < chartLowest || value > chartHighest;
}
