#pragma once

#include <QVector>
#include <chrono>

// Small statistics over samples, and a monotonic clock in nanoseconds.
namespace Stats {

double median(QVector<double> samples);
// The p-th percentile (0 to 100) by the nearest-rank rule.
double percentile(QVector<double> samples, double p);
double maximum(const QVector<double> &samples);

inline qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Median wall time in seconds of `repeats` runs of f.
template <typename F> double medianSeconds(int repeats, F f)
{
    QVector<double> runs;
    for (int i = 0; i < repeats; ++i) {
        const qint64 start = nowNs();
        f();
        runs << (nowNs() - start) / 1e9;
    }
    return median(runs);
}

} // namespace Stats
