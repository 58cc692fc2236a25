#pragma once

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
};

RegulationFigures summariseRegulation(const TestRecord &test);

// The summary as titled tables, in the order they are printed and laid out in the PDF.
struct SummaryTable
{
    QString title;
    QStringList header;
    QVector<QStringList> rows;
    // A sentence that goes with the table, printed under its title; empty for none.
    QString note = QString();
};

QVector<SummaryTable> summaryTables(const TestRecord &test, const RegulationFigures &figures);

// Which clock the test's durations come from: "the boot clock", or "the wall clock (…)" for a
// log without the boot clock.
QString clockText(const TestRecord &test);
