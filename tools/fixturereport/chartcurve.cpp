#include "chartcurve.h"

#include <algorithm>
#include <cmath>

ChartKeys chartKeys(const TestRecord &test)
{
    ChartKeys result;
    const auto &readings = test.readings;
    result.minutes =
        !readings.isEmpty() && std::all_of(readings.cbegin(), readings.cend(),
                                           [](const Reading &r) { return std::isfinite(r.timeS); });
    result.keys.reserve(readings.size());
    for (int i = 0; i < readings.size(); ++i)
        result.keys << (result.minutes ? readings[i].timeS / 60.0 : double(i + 1));
    return result;
}

namespace {

struct Bin
{
    int lowest = -1;
    int highest = -1;
};

} // namespace

QVector<QCPGraphData> chartCurve(const TestRecord &test, const ChartKeys &keys, int channel,
                                 int bins)
{
    const auto &readings = test.readings;
    QVector<QCPGraphData> points;
    auto valueOf = [&](int i) {
        return double(readings[i].temps[channel]);
    };

    if (bins < 1 || readings.size() <= 2 * bins) {
        for (int i = 0; i < readings.size(); ++i)
            if (!std::isnan(valueOf(i)))
                points << QCPGraphData(keys.keys[i], valueOf(i));
        return points;
    }

    const auto [first, last] = std::minmax_element(keys.keys.cbegin(), keys.keys.cend());
    const double start = *first;
    const double width = std::max(*last - start, 1e-9);
    QVector<Bin> table(bins);
    for (int i = 0; i < readings.size(); ++i) {
        if (std::isnan(valueOf(i)))
            continue;
        const int b = std::min(bins - 1, int((keys.keys[i] - start) / width * bins));
        Bin &bin = table[b];
        if (bin.lowest < 0 || valueOf(i) < valueOf(bin.lowest))
            bin.lowest = i;
        if (bin.highest < 0 || valueOf(i) > valueOf(bin.highest))
            bin.highest = i;
    }

    points.reserve(2 * bins);
    for (const Bin &bin : table) {
        if (bin.lowest < 0)
            continue;
        const int earlier = std::min(bin.lowest, bin.highest);
        const int later = std::max(bin.lowest, bin.highest);
        points << QCPGraphData(keys.keys[earlier], valueOf(earlier));
        if (later != earlier)
            points << QCPGraphData(keys.keys[later], valueOf(later));
    }
    return points;
}
