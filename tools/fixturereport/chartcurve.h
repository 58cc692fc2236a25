#pragma once

#include "testrecord.h"

#include <QVector>
#include <qcustomplot.h>

// The x coordinate of every reading: minutes since the log's first timestamped line when every
// reading has a timestamp, else the reading number, counted from 1.
struct ChartKeys
{
    QVector<double> keys;
    bool minutes = false;
};
ChartKeys chartKeys(const TestRecord &test);

// One channel's curve, readings without a value left out (the curve runs straight across, as
// in the panel). A test with more than two readings a bin keeps, in every bin of equal key
// width, only its lowest and its highest value in their own order: at one bin a pixel column
// the picture is the same and a day of readings draws in a moment, and no peak is lost.
QVector<QCPGraphData> chartCurve(const TestRecord &test, const ChartKeys &keys, int channel,
                                 int bins);
