/*
 * Turns a test record into the points that the charts draw, all on one time axis. chartKeys runs
 * first: it settles the unit, divides the times by it, and its result goes to the other functions
 * together with the same record. A curve is built as one value for each reading, with NaN for a
 * missing one, then thinned, then broken at the gaps. That order matters, because thinning drops
 * NaN values and would drop the breaks with them.
 */
#include "chartcurve.h"

#include <algorithm>
#include <cmath>

namespace {

// Longer tests are drawn in hours: 1440 minutes on an axis cannot be read.
constexpr double longestTestInMinutesS = 2 * 3600;

// Holds indices of readings rather than values, so that key and value can both be looked up later;
// -1 means that the bin has no value yet.
struct Bin
{
    int lowest = -1;
    int highest = -1;
};

// The bin of every reading: equal key widths from the first key to the last.
class Binning
{
public:
    // The keys are kept by reference and must outlive this object. They must not be empty, which
    // thinned() ensures for both users: it is true only from three readings up.
    Binning(const QVector<double> &keys, int bins) : m_keys(keys), m_bins(bins)
    {
        const auto [first, last] = std::minmax_element(keys.cbegin(), keys.cend());
        m_start = *first;
        // If all keys are equal the width would be 0, and of() would divide by it.
        m_width = std::max(*last - m_start, 1e-9);
    }
    int of(int reading) const
    {
        // The last key works out as m_bins, one past the end, and is pulled back into the last
        // bin. With keys from 0 to 10 and 5 bins, 3.9 falls into bin 1, and 10 gives 5, cut to 4.
        return std::min(m_bins - 1, int((m_keys[reading] - m_start) / m_width * m_bins));
    }

private:
    const QVector<double> &m_keys;
    int m_bins;
    double m_start = 0;
    double m_width = 1;
};

bool thinned(int readings, int bins)
{
    // A bin keeps up to two points, so thinning gains nothing until there are more readings than
    // that: with 400 bins, 800 readings stay whole and 801 are thinned. A bin count below 1 turns
    // thinning off.
    return bins >= 1 && readings > 2 * bins;
}

} // namespace

namespace {

// Every moment of the test the chart spans, in seconds; empty when a reading has no timestamp,
// as the chart then counts readings.
QVector<double> timedMoments(const TestRecord &test)
{
    QVector<double> moments;
    for (const Reading &reading : test.readings) {
        if (!std::isfinite(reading.timeS))
            return {};
        moments << reading.timeS;
    }
    // Unlike a reading, a sample or a limit of the test without a time is just left out and does
    // not cost the chart its time axis.
    for (const PreheatSample &sample : test.preheat.samples)
        if (std::isfinite(sample.atS))
            moments << sample.atS;
    for (const double s : {test.startRequestS, test.endS})
        if (std::isfinite(s))
            moments << s;
    return moments;
}

QString endText(TestEnd end)
{
    // With no default case, a compiler that checks switches can point out a new TestEnd value;
    // until it is handled it gets the last text.
    switch (end) {
    case TestEnd::NextStartRequest:
        return QStringLiteral("the test ends: the next start request");
    case TestEnd::PanelClosed:
        return QStringLiteral("the test ends: the panel closed");
    case TestEnd::LogEnded:
        break;
    }
    return QStringLiteral("the test ends: the log's last line");
}

} // namespace

ChartKeys chartKeys(const TestRecord &test)
{
    ChartKeys result;
    const auto &readings = test.readings;
    const QVector<double> moments = timedMoments(test);
    const bool timed = !moments.isEmpty();
    double divisor = 1;
    if (timed) {
        const auto [first, last] = std::minmax_element(moments.cbegin(), moments.cend());
        // The span decides, not the clock: times from 36000 s to 43200 s are exactly two hours and
        // stay in minutes, with keys from 600 to 720.
        const bool hours = *last - *first > longestTestInMinutesS;
        result.unit = hours ? ChartTime::Hours : ChartTime::Minutes;
        divisor = hours ? 3600 : 60;
    }
    result.keys.reserve(readings.size());
    // One key for each reading, in the same order: the curves below use one index for keys and
    // values.
    for (int i = 0; i < readings.size(); ++i)
        result.keys << (timed ? readings[i].timeS / divisor : double(i + 1));
    // Without times nothing else can be placed: gaps, periods, marks and samples stay empty, start
    // and end stay NaN.
    if (!timed)
        return result;
    // An unknown time is NaN and stays NaN when divided, so users of start and end have to test
    // for it.
    result.start = test.startRequestS / divisor;
    result.end = test.endS / divisor;
    for (const ReadingGap &gap : test.gaps)
        result.gaps << QCPRange(gap.startS / divisor, (gap.startS + gap.seconds) / divisor);
    for (const HeatersOffPeriod &period : test.heatersOff) {
        if (!std::isfinite(period.startS))
            continue;
        // A period still open at the test's end lasts to it.
        const double until =
            std::isfinite(period.seconds) ? period.startS + period.seconds : test.endS;
        // A period that starts at 300 s and has no length, in a test that ends at 900 s, is drawn
        // from 5 to 15 minutes. If the test's end is unknown too, it is left out.
        if (std::isfinite(until))
            result.heatersOff << QCPRange(period.startS / divisor, until / divisor);
    }
    for (const TestEvent &event : test.events) {
        // Feedback lines begin and end the heaters-off periods, which are drawn as such.
        if (event.kind != TestEventKind::Feedback && std::isfinite(event.atS))
            result.marks << ChartMark{event.atS / divisor, event.kind, event.text};
    }
    // The last value sets the end flag, which tells this mark from a SafeStop event of the log.
    if (std::isfinite(test.endS))
        result.marks << ChartMark{result.end, TestEventKind::SafeStop, endText(test.end), true};
    for (const PreheatSample &sample : test.preheat.samples)
        if (std::isfinite(sample.atS))
            result.preheat << QCPGraphData(sample.atS / divisor, sample.sensor);
    return result;
}

QCPRange chartKeyRange(const ChartKeys &keys)
{
    QVector<double> all = keys.keys;
    for (const ChartMark &mark : keys.marks)
        all << mark.key;
    for (const QCPGraphData &sample : keys.preheat)
        all << sample.key;
    for (const double key : {keys.start, keys.end})
        if (std::isfinite(key))
            all << key;
    if (all.isEmpty())
        return QCPRange(0, 1);
    const auto [first, last] = std::minmax_element(all.cbegin(), all.cend());
    // A single moment would give a range without width, so it gets half a unit on either side:
    // reading 1 alone spans 0.5 to 1.5.
    return *last > *first ? QCPRange(*first, *last) : QCPRange(*first - 0.5, *first + 0.5);
}

QVector<QCPGraphData> brokenAtGaps(const QVector<QCPGraphData> &points, const ChartKeys &keys)
{
    if (keys.gaps.isEmpty())
        return points;
    QVector<double> breaks;
    for (const QCPRange &gap : keys.gaps)
        breaks << gap.center();
    // The merge below walks breaks and points side by side, so both must ascend.
    std::sort(breaks.begin(), breaks.end());
    QVector<QCPGraphData> broken;
    broken.reserve(points.size() + breaks.size());
    int next = 0;
    for (const QCPGraphData &point : points) {
        // A gap from 4 to 6 has its break at 5, so points at 3, 4 and 6 become 3, 4, 5 without
        // value, and 6. A break after the last point is not added, as there is no line left to
        // break.
        for (; next < breaks.size() && breaks[next] < point.key; ++next)
            broken << QCPGraphData(breaks[next], qQNaN());
        broken << point;
    }
    return broken;
}

// The edges of each gap become points, because a break between the two ends alone would leave
// single points and no line. A range from 0 to 20 with a gap from 8 to 12 gives 0, 8, the break at
// 10, 12 and 20.
QVector<QCPGraphData> levelLine(const QCPRange &range, double value, const ChartKeys &keys)
{
    QVector<QCPGraphData> points{QCPGraphData(range.lower, value)};
    QVector<QCPRange> gaps = keys.gaps;
    std::sort(gaps.begin(), gaps.end(),
              [](const QCPRange &a, const QCPRange &b) { return a.lower < b.lower; });
    for (const QCPRange &gap : gaps)
        points << QCPGraphData(gap.lower, value) << QCPGraphData(gap.upper, value);
    points << QCPGraphData(range.upper, value);
    return brokenAtGaps(points, keys);
}

// Keys and values must be equally long, as entry i of both belongs to reading i.
QVector<QCPGraphData> thinnedCurve(const QVector<double> &keys, const QVector<double> &values,
                                   int bins)
{
    QVector<QCPGraphData> points;
    if (!thinned(values.size(), bins)) {
        for (int i = 0; i < values.size(); ++i)
            if (!std::isnan(values[i]))
                points << QCPGraphData(keys[i], values[i]);
        return points;
    }

    const Binning binning(keys, bins);
    QVector<Bin> table(bins);
    for (int i = 0; i < values.size(); ++i) {
        if (std::isnan(values[i]))
            continue;
        Bin &bin = table[binning.of(i)];
        // Only a strictly lower or higher value replaces the one held, so of equal values the
        // first stays, and a flat bin has the same reading for both.
        if (bin.lowest < 0 || values[i] < values[bin.lowest])
            bin.lowest = i;
        if (bin.highest < 0 || values[i] > values[bin.highest])
            bin.highest = i;
    }

    points.reserve(2 * bins);
    for (const Bin &bin : table) {
        // An empty bin adds no point, so the curve runs straight over it unless a gap breaks it.
        if (bin.lowest < 0)
            continue;
        // Index order keeps the keys ascending. A bin with 60, 75, 58 and 70 gives 75 and then 58.
        const int earlier = std::min(bin.lowest, bin.highest);
        const int later = std::max(bin.lowest, bin.highest);
        points << QCPGraphData(keys[earlier], values[earlier]);
        // A bin with one value, or a flat one, would otherwise give the same point twice.
        if (later != earlier)
            points << QCPGraphData(keys[later], values[later]);
    }
    return points;
}

QVector<QCPGraphData> chartCurve(const TestRecord &test, const ChartKeys &keys, int channel,
                                 int bins)
{
    QVector<double> values;
    values.reserve(test.readings.size());
    // The channel is used as an index unchecked and must lie within the temperatures of a reading.
    for (const Reading &reading : test.readings)
        values << double(reading.temps[channel]);
    return brokenAtGaps(thinnedCurve(keys.keys, values, bins), keys);
}

QVector<QCPGraphData> dutyCurve(const TestRecord &test, const ChartKeys &keys, Duty duty, int bins)
{
    QVector<double> values;
    values.reserve(test.readings.size());
    for (const Reading &reading : test.readings) {
        bool ok = false;
        const double value =
            (duty == Duty::Heater ? reading.heaterDuty : reading.fanDuty).toDouble(&ok);
        values << (ok ? value : qQNaN());
    }
    return brokenAtGaps(thinnedCurve(keys.keys, values, bins), keys);
}

namespace {

// Lower and upper get their points in pairs at the same keys, so entry i of one belongs to entry i
// of the other.
ChartBand unbrokenRange(const TestRecord &test, const ChartKeys &keys, int bins)
{
    const auto &readings = test.readings;
    QVector<double> lowest(readings.size(), qQNaN());
    QVector<double> highest(readings.size(), qQNaN());
    for (int i = 0; i < readings.size(); ++i) {
        for (const float t : readings[i].temps) {
            if (std::isnan(t))
                continue;
            lowest[i] = std::isnan(lowest[i]) ? t : std::min(lowest[i], double(t));
            highest[i] = std::isnan(highest[i]) ? t : std::max(highest[i], double(t));
        }
    }

    ChartBand band;
    if (!thinned(readings.size(), bins)) {
        for (int i = 0; i < readings.size(); ++i) {
            // Lowest and highest are set together above, so testing one for NaN covers both.
            if (std::isnan(lowest[i]))
                continue;
            band.lower << QCPGraphData(keys.keys[i], lowest[i]);
            band.upper << QCPGraphData(keys.keys[i], highest[i]);
        }
        return band;
    }

    // Unlike Bin, this keeps the values apart from the readings, because the extremes are drawn at
    // the bin's first and last reading, wherever they occurred.
    struct Extent
    {
        int first = -1;
        int last = -1;
        double lowest = 0;
        double highest = 0;
    };
    const Binning binning(keys.keys, bins);
    QVector<Extent> table(bins);
    for (int i = 0; i < readings.size(); ++i) {
        if (std::isnan(lowest[i]))
            continue;
        Extent &bin = table[binning.of(i)];
        if (bin.first < 0) {
            bin.first = i;
            bin.lowest = lowest[i];
            bin.highest = highest[i];
        }
        bin.last = i;
        bin.lowest = std::min(bin.lowest, lowest[i]);
        bin.highest = std::max(bin.highest, highest[i]);
    }
    for (const Extent &bin : table) {
        if (bin.first < 0)
            continue;
        // Readings at keys 10, 11 and 12 with lows 61, 60, 62 and highs 70, 74, 71 give a lower
        // edge of 60 and an upper edge of 74, both at 10 and at 12.
        for (const int i : {bin.first, bin.last}) {
            band.lower << QCPGraphData(keys.keys[i], bin.lowest);
            band.upper << QCPGraphData(keys.keys[i], bin.highest);
            // With one reading in the bin, the second round would repeat its point.
            if (bin.last == bin.first)
                break;
        }
    }
    return band;
}

} // namespace

ChartBand channelRange(const TestRecord &test, const ChartKeys &keys, int bins)
{
    const ChartBand band = unbrokenRange(test, keys, bins);
    return {brokenAtGaps(band.lower, keys), brokenAtGaps(band.upper, keys)};
}
