#pragma once

#include <QPen>
#include <QVector>
#include <qcustomplot.h>

// A curve of the report's charts on the axes of `rect`, drawn with `pen`, holding `points`.
// Its line is stroked in short pieces: the stroker's cost grows faster than the length of a
// line, and a day's curve thinned to the pixel columns, which runs up and down in every
// column, takes a second to stroke with a pen wider than a pixel when drawn as one line.
QCPGraph *addChartGraph(QCPAxisRect *rect, const QPen &pen, const QVector<QCPGraphData> &points);
