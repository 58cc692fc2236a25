#pragma once

#include "criteria.h"
#include "testrecord.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct ChannelFigures
{
    int values = 0;
    int missing = 0;
    // NaN when the channel has no value at all.
    double min = qQNaN();
    double mean = qQNaN();
    double max = qQNaN();
    double stddev = qQNaN();
};

// A channel against the band, over the regulation readings.
struct ChannelBandFigures
{
    // Share 0…1 of the regulation readings with this channel's value in the band (a reading
    // without a value is not in it); NaN without regulation readings or a stage.
    double share = qQNaN();
    // Time from each reading in the band to the next reading; NaN without timestamps.
    double seconds = qQNaN();
    double mean = qQNaN();
    double max = qQNaN();
};

// The lengths of time an engineer signs against; NaN where the log cannot tell them.
struct TestDurations
{
    // Whether they count from the start request (else from the first tick: older panels write
    // no request).
    bool fromStartRequest = false;
    // From the start to the last pre-heat line.
    double preheat = qQNaN();
    // From the start to the first regulation reading with the control temperature in the band.
    double toBand = qQNaN();
    // From the first regulation reading to the last, its gaps left out: the dwell.
    double regulation = qQNaN();
    // The gaps between its readings, left out of it.
    double regulationUnmeasured = qQNaN();
    // From the first regulation reading to the test's end.
    double regulationToEnd = qQNaN();
    // Highest control temperature above the stage (°C; 0 or less: it never went above).
    double overshoot = qQNaN();
    // Once in the band, the longest run outside it: seconds, or readings without timestamps.
    double longestOutsideOnceIn = qQNaN();
};

struct RegulationFigures
{
    int readings = 0;
    // Readings that ran no control step because none of CPU0_CHA … CPU0_CHF had a value.
    int skipped = 0;
    std::array<ChannelFigures, recordChannelCount> channels;
    // The control temperature: the mean of CPU0_CHA … CPU0_CHF that have a value.
    double controlMean = qQNaN();
    // Share 0…1 of readings with a control temperature within ±2 °C of the stage.
    double shareWithinBand = qQNaN();
    // Longest run outside that band: seconds with timestamps, readings without.
    double longestOutside = 0;
    bool longestOutsideInReadings = false;
    // Index in the test's gaps of the longest pause between two readings; -1 without a gap.
    int longestGap = -1;

    // The band's half width the figures were taken with, °C: the control temperature's, and
    // each channel's.
    double band = Criteria().band;
    double channelHalfBand = Criteria().channelBand;
    // Readings that count as the test's regulation (inRegulation()), and those of a new
    // pre-heat; readings counts both.
    int regulationReadings = 0;
    int preheatReadings = 0;
    // The longest stretch without a reading, gaps of any length and the test's ends included;
    // seconds NaN without timestamps or readings.
    ReadingGap longestPause{-1, 0, qQNaN(), {}, GapPlace::BetweenReadings};
    std::array<ChannelBandFigures, recordChannelCount> channelBand;
    // The channel with the lowest share in the band; -1 when no share could be taken.
    int worstChannel = -1;
    // The highest value of any channel at any reading of the test, and which channel had it
    // first; NaN and -1 without a value.
    double highestValue = qQNaN();
    int highestChannel = -1;
    TestDurations durations;
};

// band: the half width of the band around the stage, °C, for the control temperature and,
// unless channelBand is given, for each channel.
RegulationFigures summariseRegulation(const TestRecord &test, double band = Criteria().band,
                                      double channelBand = qQNaN());
RegulationFigures summariseRegulation(const TestRecord &test, const Criteria &criteria);

// Every stretch without a reading longer than `seconds`: between readings, and the test's ends.
QVector<ReadingGap> pausesOver(const TestRecord &test, double seconds);

// The summary as titled tables, in the order they are printed and laid out in the PDF.
struct SummaryTable
{
    QString title;
    QStringList header;
    QVector<QStringList> rows;
    // A sentence that goes with the table, printed under its title; empty for none.
    QString note = QString();
};

struct Verdict;
// verdict: the test judged against the criteria, laid out first; none for a summary without.
QVector<SummaryTable> summaryTables(const TestRecord &test, const RegulationFigures &figures,
                                    const Verdict *verdict = nullptr);

// "±2 °C of 70 °C"
QString bandText(const TestRecord &test, double band);

// Which clock the test's durations come from: "the boot clock", or "the wall clock (…)" for a
// log without the boot clock.
QString clockText(const TestRecord &test);
