#include "summary.h"

#include "channels.h"
#include "controltemperature.h"
#include "durationtext.h"
#include "eventtables.h"

#include <cmath>

namespace {

constexpr double bandHalfWidth = 2.0;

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
        if (f.values == 0 || v < f.min)
            f.min = v;
        if (f.values == 0 || v > f.max)
            f.max = v;
        sum += v;
        ++f.values;
    }
    if (f.values == 0)
        return f;
    f.mean = sum / f.values;
    double squares = 0;
    for (const Reading &r : readings)
        if (!std::isnan(r.temps[channel]))
            squares += (r.temps[channel] - f.mean) * (r.temps[channel] - f.mean);
    f.stddev = std::sqrt(squares / f.values);
    return f;
}

// The share within the band and the longest run outside it. A run outside lasts from its
// first reading outside to the first reading back inside (or to its last reading when the
// test ends outside); readings without a control temperature neither start nor end one.
void bandFigures(const TestRecord &test, RegulationFigures &f)
{
    if (test.stage == 0)
        return;
    bool inSeconds = !test.readings.isEmpty();
    for (const Reading &r : test.readings)
        inSeconds = inSeconds && !std::isnan(r.timeS);
    f.longestOutsideInReadings = !inSeconds;

    int controlled = 0;
    int within = 0;
    bool outside = false;
    double runStart = 0;
    int runReadings = 0;
    double lastOutside = 0;
    const auto endRun = [&](double end) {
        const double length = inSeconds ? end - runStart : runReadings;
        f.longestOutside = std::max(f.longestOutside, length);
        outside = false;
    };
    for (const Reading &r : test.readings) {
        const double t = controlTemperature(r.temps);
        if (std::isnan(t))
            continue;
        ++controlled;
        if (std::abs(t - test.stage) <= bandHalfWidth) {
            ++within;
            if (outside)
                endRun(r.timeS);
            continue;
        }
        if (!outside) {
            outside = true;
            runStart = r.timeS;
            runReadings = 0;
        }
        ++runReadings;
        lastOutside = r.timeS;
    }
    if (outside)
        endRun(lastOutside);
    if (controlled > 0)
        f.shareWithinBand = double(within) / controlled;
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

QString sensorTemperature(int v)
{
    return v < 0 ? QStringLiteral("–") : QString::number(v) + " °C";
}

QString duration(double seconds)
{
    return std::isnan(seconds) ? QStringLiteral("– (no timestamps)") : durationText(seconds);
}

QString position(int p)
{
    return p < 0 ? QStringLiteral("–") : QString::number(p);
}

SummaryTable figureTable(const QString &title)
{
    SummaryTable t;
    t.title = title;
    t.header = QStringList{"Figure", "Value"};
    return t;
}

} // namespace

RegulationFigures summariseRegulation(const TestRecord &test)
{
    RegulationFigures f;
    f.readings = test.readings.size();
    double sum = 0;
    int controlled = 0;
    for (const Reading &r : test.readings) {
        const double t = controlTemperature(r.temps);
        if (std::isnan(t)) {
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
    for (int i = 0; i < test.gaps.size(); ++i)
        if (f.longestGap < 0 || test.gaps[i].seconds > test.gaps[f.longestGap].seconds)
            f.longestGap = i;
    return f;
}

QVector<SummaryTable> summaryTables(const TestRecord &test, const RegulationFigures &figures)
{
    QVector<SummaryTable> tables;

    SummaryTable preheat = figureTable("Pre-heat");
    preheat.rows << QStringList{"Ticks", count(test.preheat.ticks)}
                 << QStringList{"First sensor temperature",
                                sensorTemperature(test.preheat.firstSensor)}
                 << QStringList{"Last sensor temperature",
                                sensorTemperature(test.preheat.lastSensor)}
                 << QStringList{"CRC errors", count(test.preheat.crcErrors)}
                 << QStringList{"Duration", duration(test.preheat.seconds)};
    tables << preheat;

    SummaryTable regulation = figureTable("Regulation");
    const QString stage =
        test.stage == 0 ? QStringLiteral("the stage (unknown)") : QString("%1 °C").arg(test.stage);
    const QString longest = figures.longestOutsideInReadings
                                ? QString("%1 readings").arg(figures.longestOutside)
                                : duration(figures.longestOutside);
    regulation.rows
        << QStringList{"Readings", count(figures.readings)}
        << QStringList{"Readings skipped (no CPU0_CHA…CHF value)", count(figures.skipped)}
        << QStringList{"Control temperature, mean (CPU0_CHA…CHF)", temperature(figures.controlMean)}
        << QStringList{QString("Control temperature within ±2 °C of %1").arg(stage),
                       std::isnan(figures.shareWithinBand)
                           ? QStringLiteral("–")
                           : QString::number(100 * figures.shareWithinBand, 'f', 1) + " %"}
        << QStringList{"Longest time outside ±2 °C",
                       std::isnan(figures.shareWithinBand) ? QStringLiteral("–") : longest}
        << QStringList{"Longest gap between readings",
                       figures.longestGap >= 0
                           ? QString("%1 from %2")
                                 .arg(durationText(test.gaps[figures.longestGap].seconds),
                                      momentText(test.gaps[figures.longestGap].startWallMs))
                           : QStringLiteral("none over 2 s")};
    tables << regulation;

    SummaryTable gaps;
    gaps.title = "Gaps between readings";
    gaps.note = test.gaps.isEmpty() ? QStringLiteral("No pause of more than 2 s between readings.")
                                    : QStringLiteral("Every pause of more than 2 s between two "
                                                     "readings, from the reading before it.");
    gaps.header = QStringList{"Start", "time_s", "Length", "Link event"};
    for (const ReadingGap &gap : test.gaps)
        gaps.rows << QStringList{momentText(gap.startWallMs), QString::number(gap.startS, 'f', 3),
                                 durationText(gap.seconds),
                                 gap.linkEvents.isEmpty() ? QStringLiteral("–")
                                                          : gap.linkEvents.join(", ")};
    tables << gaps << heatersOffTable(test);

    SummaryTable channels;
    channels.title = "Channels";
    channels.note = "The panel reads whole degrees: every reading is an integer °C.";
    channels.header =
        QStringList{"Channel", "Min °C", "Mean °C", "Max °C", "Std dev °C", "Without value"};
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
