#pragma once

#include "testrecord.h"

#include <QImage>
#include <QSize>

class QCustomPlot;

// Tall enough for a page of its own in the report.
inline const QSize channelChartsImageSize(1600, 2100);

// channels.png: the 24 channels as small plots in four columns, CPU0 above CPU1, each curve in
// the panel's colour of its channel under the channel's name, all on one scale of temperature
// and time, with the stage temperature as a dashed line.
QImage renderChannelCharts(const TestRecord &test, const QSize &size = channelChartsImageSize);

// The same laid out on `plot` at `size`: plot.toPixmap() is the image, and afterwards each
// channel's axis rect (the one holding the graph named after the channel) maps to its pixels.
void layOutChannelCharts(QCustomPlot &plot, const TestRecord &test, const QSize &size);
