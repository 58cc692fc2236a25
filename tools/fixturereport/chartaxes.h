#pragma once

#include "chartcurve.h"

#include <QFont>
#include <QSize>
#include <QString>
#include <qcustomplot.h>

// What both chart images share: the plot at the image's size, the font, the time axis and the
// temperature axis.

// The plot laid out at exactly `size`, so that its axes map to the pixels of plot.toPixmap(),
// with a margin of background all round: nothing is cut at the image's edges.
void prepareChartPlot(QCustomPlot &plot, const QSize &size);

// Large enough to read when the report scales an image of this width to the width of a page.
QFont chartFont(const QCustomPlot &plot, const QSize &size);

// "Time (min)", "Time (h)" or "Reading".
QString timeAxisLabel(ChartTime unit);

// The first to the last reading or mark, ticks on whole minutes or hours, at most `maxTicks` of
// them.
void setTimeAxis(QCPAxis *axis, const ChartKeys &keys, int maxTicks);

// The range of every graph of the axis rect, with a little room above and below, on whole
// multiples of 5 °C; 20 to 80 °C for no values at all.
QCPRange temperatureRange(const QList<QCPGraph *> &graphs);
