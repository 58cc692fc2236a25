#pragma once

class QCustomPlot;

// The temperature chart's axes: labels, the fixed temperature scale with its ticks and grids.
// The window and the plot benchmark both call it, so the benchmark draws what the window draws.
void setUpChartAxes(QCustomPlot *plot);
