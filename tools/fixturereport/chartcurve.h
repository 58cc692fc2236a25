#pragma once

#include "testrecord.h"

#include <QVector>
#include <qcustomplot.h>

// What the time axis counts.
enum class ChartTime { Readings, Minutes, Hours };

// A moment marked on the time axis: a start request, regulation's start, a link or console
// event, a frame not sent, the panel's safe state, a safety trip, the test's end (end).
struct ChartMark
{
    double key = 0;
    TestEventKind kind = TestEventKind::Link;
    QString text;
    bool end = false;
};

// The x coordinate of every reading: its time in minutes, or in hours for a test of more than
// two hours, when every reading has a timestamp; else the reading number, counted from 1.
// With times, also the test's gaps, its heaters-off periods, its marks, the board's sensor
// temperature of the pre-heat, and where the test begins (its start request) and ends.
struct ChartKeys
{
    QVector<double> keys;
    ChartTime unit = ChartTime::Readings;
    QVector<QCPRange> gaps;
    QVector<QCPRange> heatersOff;
    QVector<ChartMark> marks;
    QVector<QCPGraphData> preheat;
    double start = qQNaN();
    double end = qQNaN();
};
ChartKeys chartKeys(const TestRecord &test);

// The whole test: from its start request (or its first reading, sample or mark) to its end (or
// its last reading, sample or mark).
QCPRange chartKeyRange(const ChartKeys &keys);

// Every curve breaks at a gap between readings: a point without value in the middle of each
// gap, as QCustomPlot draws no line to or across it. Points in key order.
QVector<QCPGraphData> brokenAtGaps(const QVector<QCPGraphData> &points, const ChartKeys &keys);

// A level line across `range`, broken at the gaps.
QVector<QCPGraphData> levelLine(const QCPRange &range, double value, const ChartKeys &keys);

// A curve of one value a reading, NaN values left out (the curve runs straight across, as in
// the panel). With more than two readings a bin, every bin of equal key width keeps only its
// lowest and its highest value in their own order: at one bin a pixel column the picture is the
// same, a day of readings draws in a moment, and no peak is lost.
QVector<QCPGraphData> thinnedCurve(const QVector<double> &keys, const QVector<double> &values,
                                   int bins);

// One channel's curve, thinned as above and broken at the gaps.
QVector<QCPGraphData> chartCurve(const TestRecord &test, const ChartKeys &keys, int channel,
                                 int bins);

// The heater's or the fan's duty of every reading that ran a control step, thinned as above
// and broken at the gaps.
enum class Duty { Heater, Fan };
QVector<QCPGraphData> dutyCurve(const TestRecord &test, const ChartKeys &keys, Duty duty, int bins);

// The range of the 24 channels: at each reading the lowest and the highest of those with a
// value. With more than two readings a bin, each bin's edges hold the lowest and the highest
// value of all its readings, from its first reading to its last. Broken at the gaps.
struct ChartBand
{
    QVector<QCPGraphData> lower;
    QVector<QCPGraphData> upper;
};
ChartBand channelRange(const TestRecord &test, const ChartKeys &keys, int bins);
