/*
 * Turns a test's readings, gaps and tallies into the figures of its report, and those figures into
 * titled tables of text. summariseRegulation sets the bands in one RegulationFigures and hands it
 * to a chain of helpers, which go over the readings again and fill in their own part of it.
 * summaryTables then lays the result out as rows of strings and adds the test's own counts, notes
 * and gaps. NaN or a negative number stands for a figure that is not known, and the tables show it
 * as a dash. The figures hold an index into the test's gaps, so both steps need the same,
 * unchanged TestRecord.
 */
#include "summary.h"

#include "channels.h"
#include "controltemperature.h"
#include "durationtext.h"
#include "eventtables.h"
#include "verdict.h"

#include <cmath>

namespace {

// Goes over the readings twice: once for the count, extremes and sum, and again for the spread,
// which needs the finished mean. NaN values count as missing and enter nothing else. Values of 60,
// 62, NaN and 64 give a mean of 62, one missing and a standard deviation of √(8/3), about 1.63.
ChannelFigures channelFigures(const QVector<Reading> &readings, int channel)
{
    ChannelFigures f;
    double sum = 0;
    for (const Reading &r : readings) {
        const double v = r.temps[channel];
        if (std::isnan(v)) {
            ++f.missing;
            continue;
        }
        // The first value sets both extremes, whatever they held before, so a later value is
        // compared with measured ones only.
        if (f.values == 0 || v < f.min)
            f.min = v;
        if (f.values == 0 || v > f.max)
            f.max = v;
        sum += v;
        ++f.values;
    }
    // Without a single value there is nothing to divide by; the mean and the deviation keep their
    // initial state and only the missing count is filled.
    if (f.values == 0)
        return f;
    f.mean = sum / f.values;
    double squares = 0;
    for (const Reading &r : readings)
        if (!std::isnan(r.temps[channel]))
            squares += (r.temps[channel] - f.mean) * (r.temps[channel] - f.mean);
    // Divides by the number of values, not by one less, so a channel with a single value has a
    // deviation of 0 instead of a division by zero.
    f.stddev = std::sqrt(squares / f.values);
    return f;
}

// The share within the band and the longest run outside it, from the first regulation reading
// and from the first one in the band. A run outside lasts from its first reading outside to the
// first reading back inside (or to its last reading when the test ends outside); readings
// without a control temperature neither start nor end one.
void bandFigures(const TestRecord &test, RegulationFigures &f)
{
    // Without a stage there is no band to hold the readings against; the share keeps its initial
    // value, which the tables test for NaN.
    if (test.stage == 0)
        return;
    // One reading without a time, even one outside regulation, makes the whole test count its runs
    // in readings. Seconds and counts thus never mix in one maximum.
    bool inSeconds = !test.readings.isEmpty();
    for (const Reading &r : test.readings)
        inSeconds = inSeconds && !std::isnan(r.timeS);
    f.longestOutsideInReadings = !inSeconds;

    int controlled = 0;
    int within = 0;
    bool outside = false;
    bool reached = false;
    bool runAfterReaching = false;
    double runStart = 0;
    int runReadings = 0;
    double lastOutside = 0;
    // Closes the open run at "end", which matters only when lengths are in seconds. Each run goes
    // into the overall maximum, but into the once-in one only if it began after the band had been
    // reached, so the first approach to the stage does not count there.
    const auto endRun = [&](double end) {
        const double length = inSeconds ? end - runStart : runReadings;
        f.longestOutside = std::max(f.longestOutside, length);
        if (runAfterReaching)
            f.durations.longestOutsideOnceIn = std::max(std::isnan(f.durations.longestOutsideOnceIn)
                                                            ? 0.0
                                                            : f.durations.longestOutsideOnceIn,
                                                        length);
        outside = false;
    };
    // With stage 70 and a band of 2, control temperatures of 65, 69, 73, 74 and 71 at 0 to 4 s
    // make two runs outside: 0 to 1 s and 2 to 4 s. The longest is 2 s, the longest once in the
    // band is also 2 s, and the share is 2 of 5, or 0.4.
    for (const Reading &r : test.readings) {
        const double t = controlTemperature(r.temps);
        // Readings outside regulation are passed over as well and leave an open run open, so in
        // seconds such a run also covers the time they took.
        if (!inRegulation(r) || std::isnan(t))
            continue;
        ++controlled;
        if (std::abs(t - test.stage) <= f.band) {
            ++within;
            if (outside)
                endRun(r.timeS);
            // From here on 0 means that the band was reached and not left again, as opposed to
            // never reached. It is set on the first reading inside only; later runs raise it
            // through endRun.
            if (!reached)
                f.durations.longestOutsideOnceIn = 0;
            reached = true;
            continue;
        }
        if (!outside) {
            outside = true;
            // Kept from the run's start, because "reached" may already have changed by the time
            // the run is closed.
            runAfterReaching = reached;
            runStart = r.timeS;
            runReadings = 0;
        }
        ++runReadings;
        lastOutside = r.timeS;
    }
    // A run still open ends at its last reading outside, so a single such reading at the end of
    // the test is 0 s long, or 1 when counting in readings.
    if (outside)
        endRun(lastOutside);
    if (controlled > 0)
        f.shareWithinBand = double(within) / controlled;
}

// Each channel against the band over the regulation readings, and the worst of them.
void channelBandFigures(const TestRecord &test, RegulationFigures &f)
{
    // Points into test.readings, which stays unchanged meanwhile. Gathering the regulation
    // readings first makes entry i + 1 the next regulation reading in the loop below.
    QVector<const Reading *> regulation;
    for (const Reading &r : test.readings)
        if (inRegulation(r))
            regulation << &r;
    // Looks at the regulation readings only: one without a time leaves every channel's seconds
    // unset, while the shares are still worked out.
    bool timed = !regulation.isEmpty();
    for (const Reading *r : regulation)
        timed = timed && !std::isnan(r->timeS);
    for (int c = 0; c < recordChannelCount; ++c) {
        ChannelBandFigures &band = f.channelBand[c];
        int values = 0;
        int within = 0;
        double sum = 0;
        double seconds = 0;
        for (int i = 0; i < regulation.size(); ++i) {
            const double v = regulation[i]->temps[c];
            if (std::isnan(v))
                continue;
            ++values;
            sum += v;
            band.max = values == 1 ? v : std::max(band.max, v);
            // Mean and maximum are gathered before this test, so a channel has them even when the
            // stage is unknown.
            if (test.stage == 0 || std::abs(v - test.stage) > f.channelHalfBand)
                continue;
            ++within;
            // Up to the next reading, unless nothing was measured between: a gap is not time
            // in the band.
            if (timed && i + 1 < regulation.size()) {
                // The interval is credited to the reading that opens it, whatever the next one
                // shows, and the last reading adds none. With gapAfterS at 2, readings inside the
                // band at 0, 1, 2 and 10 s give 2 s: the 8 s pause is left out.
                const double until = regulation[i + 1]->timeS - regulation[i]->timeS;
                if (until <= gapAfterS)
                    seconds += until;
            }
        }
        if (values > 0)
            band.mean = sum / values;
        if (test.stage == 0 || regulation.isEmpty())
            continue;
        // Divides by all regulation readings, not by those with a value, so a missing value lowers
        // the share. With 8 of 10 inside, one outside and one missing, it is 0.8, not 8 of 9.
        band.share = double(within) / regulation.size();
        if (timed)
            band.seconds = seconds;
        // Strictly lower, so of equal channels the first one stays the worst. The index stays
        // negative when the stage is unknown or there is no regulation reading, and the table's
        // note then names no channel.
        if (f.worstChannel < 0 || band.share < f.channelBand[f.worstChannel].share)
            f.worstChannel = c;
    }
}

// Takes in every reading, pre-heat ones too, unlike the regulation figures. A negative channel
// means that no value was found yet; on a tie the earliest reading and its first channel stay.
void highestValue(const TestRecord &test, RegulationFigures &f)
{
    for (const Reading &r : test.readings)
        for (int c = 0; c < recordChannelCount; ++c)
            if (!std::isnan(r.temps[c]) && (f.highestChannel < 0 || r.temps[c] > f.highestValue)) {
                f.highestValue = r.temps[c];
                f.highestChannel = c;
            }
}

// Lets NaN run through the arithmetic: a duration with an unknown end comes out as NaN and needs
// no test of its own. It relies on f.band being set, and leaves alone the once-in maximum that
// bandFigures put into the same durations.
void durationFigures(const TestRecord &test, RegulationFigures &f)
{
    TestDurations &d = f.durations;
    d.fromStartRequest = !std::isnan(test.startRequestS);
    // Without a start request the pre-heat's own length is taken back from its end. An end at 60 s
    // after 58 s of pre-heat puts the start at 2 s.
    const double start =
        d.fromStartRequest ? test.startRequestS : test.preheat.endS - test.preheat.seconds;
    d.preheat = test.preheat.endS - start;
    double first = qQNaN();
    double last = qQNaN();
    double highest = qQNaN();
    for (const Reading &r : test.readings) {
        if (!inRegulation(r))
            continue;
        if (std::isnan(first))
            first = r.timeS;
        last = r.timeS;
        const double t = controlTemperature(r.temps);
        if (std::isnan(t))
            continue;
        highest = std::isnan(highest) ? t : std::max(highest, t);
        // The NaN test keeps the first time in the band; later readings inside do not move it. It
        // counts from the test's start, pre-heat included, not from the first regulation reading.
        if (test.stage != 0 && std::isnan(d.toBand) && std::abs(t - test.stage) <= f.band)
            d.toBand = r.timeS - start;
    }
    // Time nobody measured is no dwell.
    double unmeasured = 0;
    // A gap counts when it starts at or after the first regulation reading and before the last.
    // With readings from 60 to 360 s and one gap of 20 s between them, regulation is 280 s and 20
    // s are unmeasured. Pauses before the first or after the last reading lie outside that span.
    // Unknown times compare false and add nothing.
    for (const ReadingGap &gap : test.gaps)
        if (gap.place == GapPlace::BetweenReadings && gap.startS >= first && gap.startS < last)
            unmeasured += gap.seconds;
    d.regulation = last - first - unmeasured;
    d.regulationUnmeasured = unmeasured;
    // Runs on to the test's end with the gaps left in, so it can be longer than the regulation
    // time above.
    if (!std::isnan(first) && !std::isnan(test.endS))
        d.regulationToEnd = test.endS - first;
    // Negative when the control temperature stayed below the stage; the table shows 0 or less as
    // "none".
    if (test.stage != 0)
        d.overshoot = highest - test.stage;
}

QString number(double v, int decimals)
{
    return std::isnan(v) ? QStringLiteral("–") : QString::number(v, 'f', decimals);
}

QString count(int n)
{
    return QString::number(n);
}

QString temperature(double v)
{
    return std::isnan(v) ? QStringLiteral("–") : QString::number(v, 'f', 1) + " °C";
}

// A negative sensor value means that none was read; 0 is a temperature like any other.
QString sensorTemperature(int v)
{
    return v < 0 ? QStringLiteral("–") : QString::number(v) + " °C";
}

// For durations whose NaN can only be laid to absent timestamps. Figures that may be unknown for
// another reason, such as a band never reached, write their own dash instead.
QString duration(double seconds)
{
    return std::isnan(seconds) ? QStringLiteral("– (no timestamps)") : durationText(seconds);
}

QString position(int p)
{
    return p < 0 ? QStringLiteral("–") : QString::number(p);
}

// Names only the pauses at either end of regulation; one between two readings is the usual case
// and gets no addition.
QString gapPlaceText(const ReadingGap &gap)
{
    switch (gap.place) {
    case GapPlace::BeforeFirstReading:
        return QStringLiteral(" (from regulation's start)");
    case GapPlace::AfterLastReading:
        return QStringLiteral(" (to the test's end)");
    case GapPlace::BetweenReadings:
        break;
    }
    return QString();
}

SummaryTable figureTable(const QString &title)
{
    SummaryTable t;
    t.title = title;
    t.header = QStringList{"Figure", "Value"};
    return t;
}

} // namespace

// The longest stretch without a reading: between two readings, from regulation's start to its
// first reading, or from its last to the test's end.
void longestPause(const TestRecord &test, RegulationFigures &f)
{
    // A pause that is not there fails the test for more than 0, NaN included. Candidates come in
    // order of time and only a longer one replaces the one held, so of equal pauses the earliest
    // stays.
    const auto consider = [&f](const ReadingGap &pause) {
        if (pause.seconds > 0 &&
            (std::isnan(f.longestPause.seconds) || pause.seconds > f.longestPause.seconds))
            f.longestPause = pause;
    };
    consider(test.headPause);
    for (int i = 1; i < test.readings.size(); ++i) {
        const Reading &before = test.readings[i - 1];
        const Reading &after = test.readings[i];
        if (std::isnan(before.timeS) || std::isnan(after.timeS))
            continue;
        ReadingGap pause;
        pause.startWallMs = before.wallMs;
        pause.startS = before.timeS;
        pause.seconds = after.timeS - before.timeS;
        // Link events are taken from the test's own gap that starts at the same reading. Start
        // times are floating-point numbers, so they match within a tiny tolerance instead of
        // exactly. A pause with no such gap has no link events.
        for (const ReadingGap &gap : test.gaps)
            if (gap.place == GapPlace::BetweenReadings &&
                std::abs(gap.startS - before.timeS) < 1e-9)
                pause.linkEvents = gap.linkEvents;
        consider(pause);
    }
    consider(test.tailPause);
}

// Gives the pauses strictly longer than the limit, in order of time: the head one, those between
// readings, the tail one. Unlike longestPause it leaves the link events empty. A reading without a
// time makes the length NaN, which fails the comparison, so its pairs drop out.
QVector<ReadingGap> pausesOver(const TestRecord &test, double seconds)
{
    QVector<ReadingGap> pauses;
    if (test.headPause.seconds > seconds)
        pauses << test.headPause;
    for (int i = 1; i < test.readings.size(); ++i) {
        const Reading &before = test.readings[i - 1];
        const double length = test.readings[i].timeS - before.timeS;
        if (length > seconds)
            pauses << ReadingGap{
                before.wallMs, before.timeS, length, {}, GapPlace::BetweenReadings};
    }
    if (test.tailPause.seconds > seconds)
        pauses << test.tailPause;
    return pauses;
}

RegulationFigures summariseRegulation(const TestRecord &test, const Criteria &criteria)
{
    return summariseRegulation(test, criteria.band, criteria.channelBand);
}

// The bands must be set before the helpers run, since they read them from f. Readings are split in
// two: those inRegulation accepts, and the rest, which count as pre-heat readings.
RegulationFigures summariseRegulation(const TestRecord &test, double band, double channelBand)
{
    RegulationFigures f;
    f.band = band;
    // A channel band of NaN means that none was given, and the channels are then held against the
    // control temperature's band.
    f.channelHalfBand = std::isnan(channelBand) ? band : channelBand;
    for (const Reading &r : test.readings)
        f.regulationReadings += inRegulation(r);
    f.readings = test.readings.size();
    f.preheatReadings = f.readings - f.regulationReadings;
    double sum = 0;
    int controlled = 0;
    for (const Reading &r : test.readings) {
        if (!inRegulation(r))
            continue;
        const double t = controlTemperature(r.temps);
        if (std::isnan(t)) {
            // A regulation reading without a control temperature still counts among the regulation
            // readings but stays out of the mean's divisor.
            ++f.skipped;
            continue;
        }
        sum += t;
        ++controlled;
    }
    if (controlled > 0)
        f.controlMean = sum / controlled;
    for (int c = 0; c < recordChannelCount; ++c)
        f.channels[c] = channelFigures(test.readings, c);
    bandFigures(test, f);
    channelBandFigures(test, f);
    highestValue(test, f);
    durationFigures(test, f);
    // Keeps an index, not a copy, so it is valid only for this test's gaps; a negative one means
    // that there are none. Of equal gaps the first stays.
    for (int i = 0; i < test.gaps.size(); ++i)
        if (f.longestGap < 0 || test.gaps[i].seconds > test.gaps[f.longestGap].seconds)
            f.longestGap = i;
    longestPause(test, f);
    return f;
}

QString bandText(const TestRecord &test, double band)
{
    const QString stage =
        test.stage == 0 ? QStringLiteral("the stage (unknown)") : QString("%1 °C").arg(test.stage);
    return QString("±%1 °C of %2").arg(criteriaNumber(band), stage);
}

// The tables come in the order of the report. The verdict's comes first and only when a verdict is
// given; with a null one the rest are the same. The figures must be those of this very test,
// because the longest gap is looked up in test.gaps.
QVector<SummaryTable> summaryTables(const TestRecord &test, const RegulationFigures &figures,
                                    const Verdict *verdict)
{
    QVector<SummaryTable> tables;
    const QString band = bandText(test, figures.band);
    // The same number is either seconds or a count of readings, as bandFigures noted. A 3 counted
    // in readings becomes "3 readings", otherwise it goes through durationText.
    const auto outside = [&](double v) {
        return std::isnan(v)                      ? QStringLiteral("–")
               : figures.longestOutsideInReadings ? QString("%1 readings").arg(v)
                                                  : durationText(v);
    };

    if (verdict) {
        SummaryTable criteria;
        criteria.title = "Verdict: " + verdictText(*verdict);
        criteria.note = verdict->outcome == Outcome::Pass
                            ? QStringLiteral("The test met every criterion.")
                        : verdict->outcome == Outcome::Incomplete
                            ? verdict->incompleteWhy + " Not judged: it could not be."
                            : QString("The test failed: %1.").arg(verdict->failed().join(", "));
        criteria.header = QStringList{"Criterion", "Key", "Limit", "Figure", "Held"};
        // Whether a criterion was judged is asked first, so an unjudged one shows a dash whatever
        // its "held" says.
        for (const CriterionResult &c : verdict->criteria)
            criteria.rows << QStringList{c.title, c.key, c.limit, c.figure,
                                         !c.judged ? QStringLiteral("–")
                                         : c.held  ? QStringLiteral("yes")
                                                   : QStringLiteral("NO")};
        tables << criteria;
    }

    const TestDurations &d = figures.durations;
    SummaryTable durations = figureTable("Durations");
    durations.note = d.fromStartRequest
                         ? QStringLiteral("From the start request (开始测试).")
                         : QStringLiteral("From the first pre-heat tick: the log has no start "
                                          "request.");
    // The regulation row tells two unknowns apart: no regulation reading at all, and readings
    // without usable times. The count must be tested first, because the duration is NaN in both
    // cases.
    durations.rows << QStringList{"Pre-heat", duration(d.preheat)}
                   << QStringList{"To the first control temperature within " + band,
                                  std::isnan(d.toBand) ? QStringLiteral("–")
                                                       : durationText(d.toBand)}
                   << QStringList{"Regulation (first to last reading, gaps left out)",
                                  figures.regulationReadings == 0 ? QStringLiteral("– (no reading)")
                                  : std::isnan(d.regulation)      ? duration(d.regulation)
                                                                  : durationText(d.regulation, 1)}
                   << QStringList{"Overshoot (highest control temperature above the stage)",
                                  std::isnan(d.overshoot) ? QStringLiteral("–")
                                  : d.overshoot <= 0      ? QStringLiteral("none")
                                                     : QString::number(d.overshoot, 'f', 1) + " °C"}
                   << QStringList{"Once in the band, longest time outside it",
                                  outside(d.longestOutsideOnceIn)};
    tables << durations;

    SummaryTable preheat = figureTable("Pre-heat");
    preheat.rows
        << QStringList{"Ticks", count(test.preheat.ticks)}
        << QStringList{"First sensor temperature", sensorTemperature(test.preheat.firstSensor)}
        << QStringList{"Last sensor temperature", sensorTemperature(test.preheat.lastSensor)}
        << QStringList{"CRC errors", count(test.preheat.crcErrors)}
        << QStringList{"Duration", duration(test.preheat.seconds)}
        << QStringList{"Readings while it ran (not regulation's)", count(figures.preheatReadings)};
    tables << preheat;

    SummaryTable regulation = figureTable("Regulation");
    regulation.note = "Over the regulation readings. The share within the band is the control "
                      "temperature's (the mean of CPU0_CHA…CHF), not every channel's: see "
                      "\"Channels within the band\".";
    // The longest time outside hangs on the share being known: with no stage or no control
    // temperature nothing was held against the band, and a length shown there would read as a
    // result.
    regulation.rows
        << QStringList{"Readings", count(figures.regulationReadings)}
        << QStringList{"Readings skipped (no CPU0_CHA…CHF value)", count(figures.skipped)}
        << QStringList{"Control temperature, mean (CPU0_CHA…CHF)", temperature(figures.controlMean)}
        << QStringList{"Control temperature within " + band,
                       std::isnan(figures.shareWithinBand)
                           ? QStringLiteral("–")
                           : QString::number(100 * figures.shareWithinBand, 'f', 1) + " %"}
        << QStringList{QString("Longest time outside ±%1 °C").arg(criteriaNumber(figures.band)),
                       std::isnan(figures.shareWithinBand) ? QStringLiteral("–")
                                                           : outside(figures.longestOutside)}
        << QStringList{"Longest gap between readings",
                       figures.longestGap >= 0
                           ? QString("%1 from %2")
                                 .arg(durationText(test.gaps[figures.longestGap].seconds),
                                      momentText(test.gaps[figures.longestGap].startWallMs))
                           : QStringLiteral("none over 2 s")};
    tables << regulation;

    SummaryTable inBand;
    inBand.title = "Channels within the band";
    const QString channelBand = bandText(test, figures.channelHalfBand);
    inBand.note =
        figures.worstChannel < 0
            ? QString("Each channel's share of the regulation readings within %1.").arg(channelBand)
            : QString("Each channel's share of the regulation readings within %1; the lowest: "
                      "%2.")
                  .arg(channelBand, QString::fromLatin1(panelChannels[figures.worstChannel].name));
    inBand.header = QStringList{"Channel", "Share", "Time", "Mean °C", "Max °C"};
    for (int c = 0; c < recordChannelCount; ++c) {
        const ChannelBandFigures &f = figures.channelBand[c];
        // Share and time are tested here because of what follows them: number() would turn an
        // unknown share into a dash with a percent sign after it.
        inBand.rows << QStringList{
            QString::fromLatin1(panelChannels[c].name),
            std::isnan(f.share) ? QStringLiteral("–") : number(100 * f.share, 1) + " %",
            std::isnan(f.seconds) ? QStringLiteral("–") : durationText(f.seconds),
            number(f.mean, 1), number(f.max, 1)};
    }
    tables << inBand;

    SummaryTable gaps;
    gaps.title = "Gaps between readings";
    gaps.note = test.gaps.isEmpty()
                    ? QStringLiteral("No pause of more than 2 s between readings.")
                    : QStringLiteral("Every pause of more than 2 s without a reading, from the "
                                     "reading before it (or regulation's start) to the next (or "
                                     "the test's end); never time in the band or in regulation.");
    gaps.header = QStringList{"Start", "time_s", "Length", "Link event"};
    for (const ReadingGap &gap : test.gaps)
        gaps.rows << QStringList{momentText(gap.startWallMs), QString::number(gap.startS, 'f', 3),
                                 durationText(gap.seconds) + gapPlaceText(gap),
                                 gap.linkEvents.isEmpty() ? QStringLiteral("–")
                                                          : gap.linkEvents.join(", ")};
    tables << gaps << heatersOffTable(test);

    SummaryTable channels;
    channels.title = "Channels";
    channels.note = "Over every reading of the test, a new pre-heat's included. The panel reads "
                    "whole degrees: every reading is an integer °C.";
    channels.header =
        QStringList{"Channel", "Min °C", "Mean °C", "Max °C", "Std dev °C", "Without value"};
    // These figures cover pre-heat readings too, so a channel's mean and maximum can differ from
    // those in the table of channels within the band.
    for (int c = 0; c < recordChannelCount; ++c) {
        const ChannelFigures &f = figures.channels[c];
        channels.rows << QStringList{QString::fromLatin1(panelChannels[c].name),
                                     number(f.min, 1),
                                     number(f.mean, 1),
                                     number(f.max, 1),
                                     number(f.stddev, 2),
                                     count(f.missing)};
    }
    tables << channels;

    SummaryTable lift = figureTable("Lift");
    // Refusals at an end of the travel are not counted on their own; they are what remains of all
    // refusals without those due to the link. Of 5 refused with 2 for the link, 3 were at an end.
    // A position below 0 is unknown and shown as a dash.
    lift.rows << QStringList{"Start position", position(test.lift.startPosition)}
              << QStringList{"End position", position(test.lift.endPosition)}
              << QStringList{"Steps up", count(test.lift.stepsUp)}
              << QStringList{"Steps down", count(test.lift.stepsDown)}
              << QStringList{"Steps refused (at an end, or no CPLD link)",
                             count(test.lift.stepsRefused)}
              << QStringList{"Steps refused at an end of the travel",
                             count(test.lift.stepsRefused - test.lift.stepsRefusedLinkDown)}
              << QStringList{"Steps refused with the CPLD link down",
                             count(test.lift.stepsRefusedLinkDown)};
    tables << lift;

    SummaryTable links;
    links.title = "Links";
    links.header = QStringList{"Event", "BMC", "CPLD"};
    const LinkFigures &l = test.links;
    links.rows << QStringList{"Opened", count(l.bmcOpened), count(l.cpldOpened)}
               << QStringList{"Open failed", count(l.bmcOpenFailed), count(l.cpldOpenFailed)}
               << QStringList{"Hung up", count(l.bmcHangUps), count(l.cpldHangUps)};
    tables << links << eventsTable(test);

    SummaryTable log = figureTable("Log");
    log.rows << QStringList{"Position saves failed (motor.ini)", count(l.positionSaveFailures)}
             << QStringList{"Lines not recognised", count(test.unrecognisedLines)};
    // Each note gets a row of its own under the same "Note" label, after the counts and in the
    // order the test holds them.
    for (const QString &note : test.notes)
        log.rows << QStringList{"Note", note};
    tables << log;
    return tables;
}

QString clockText(const TestRecord &test)
{
    return test.bootClock ? QStringLiteral("the boot clock")
                          : QStringLiteral("the wall clock (the log has no boot clock; its steps "
                                           "are noted and left out)");
}
