/*
 * Picks order statistics from samples; an empty set gives NaN, which fails every < or <= test.
 */
#include "stats.h"

#include <algorithm>
#include <cmath>

namespace Stats {

double median(QVector<double> samples)
{
    return percentile(std::move(samples), 50);
}

double percentile(QVector<double> samples, double p)
{
    if (samples.isEmpty())
        return qQNaN();
    std::sort(samples.begin(), samples.end());
    // Ranks count from 1: p = 50 of 4 samples gives rank 2, the lower middle one. The clamp lets p
    // = 0 take the smallest.
    const int rank = qBound(1, int(std::ceil(p / 100.0 * samples.size())), samples.size());
    return samples[rank - 1];
}

double maximum(const QVector<double> &samples)
{
    return samples.isEmpty() ? qQNaN() : *std::max_element(samples.begin(), samples.end());
}

} // namespace Stats
