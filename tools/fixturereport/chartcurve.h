#pragma once

#include "testrecord.h"

#include <QVector>
#include <qcustomplot.h>

// What the time axis counts.
enum class ChartTime { Readings, Minutes, Hours };

// The x coordinate of every reading: its time in minutes, or in hours for a test of more than
// two hours, when every reading has a timestamp; else the reading number, counted from 1.
struct ChartKeys
{
    QVector<double> keys;
    ChartTime unit = ChartTime::Readings;
};
ChartKeys chartKeys(const TestRecord &test);

// A curve of one value a reading, NaN values left out (the curve runs straight across, as in
// the panel). With more than two readings a bin, every bin of equal key width keeps only its
// lowest and its highest value in their own order: at one bin a pixel column the picture is the
// same, a day of readings draws in a moment, and no peak is lost.
QVector<QCPGraphData> thinnedCurve(const QVector<double> &keys, const QVector<double> &values,
                                   int bins);

// One channel's curve, thinned as above.
QVector<QCPGraphData> chartCurve(const TestRecord &test, const ChartKeys &keys, int channel,
                                 int bins);

// The heater's or the fan's duty of every reading that ran a control step, thinned as above.
enum class Duty { Heater, Fan };
QVector<QCPGraphData> dutyCurve(const TestRecord &test, const ChartKeys &keys, Duty duty, int bins);

// The range of the 24 channels: at each reading the lowest and the highest of those with a
// value. With more than two readings a bin, each bin's edges hold the lowest and the highest
// value of all its readings, from its first reading to its last.
struct ChartBand
{
    QVector<QCPGraphData> lower;
    QVector<QCPGraphData> upper;
};
ChartBand channelRange(const TestRecord &test, const ChartKeys &keys, int bins);
