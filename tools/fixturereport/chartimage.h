#pragma once

#include "testrecord.h"

#include <QImage>
#include <QSize>
#include <QString>

class QCustomPlot;

// The chart is drawn by a QCustomPlot widget that is never shown, so the program needs a
// QApplication; without a display it runs on the offscreen platform. main calls
// preferOffscreenPlatform() first, then builds the QApplication:
//     preferOffscreenPlatform();
//     QApplication app(argc, argv);
// An explicit QT_QPA_PLATFORM, or a display, is left as it is.
void preferOffscreenPlatform();

inline const QSize chartImageSize(1600, 1200);

// chart.png: above, the control temperature (bold), the stage temperature with the ±2 °C band
// around it and the range of the 24 channels (lowest to highest at each reading) as a shaded
// band, and the board's sensor temperature of the pre-heat; below, on an axis of its own, the
// heater and the fan duty; the time axis in minutes, in hours for a test of more than two
// hours, reading numbers without timestamps, from the start request to the test's end. Above
// the plots a lane of numbered marks, and under the legend what each number stands for.
// A test without a reading (closed in its pre-heat) has a lower chart, so that its record fits
// on one page.
QSize chartImageSizeFor(const TestRecord &test);
QImage renderChart(const TestRecord &test);
QImage renderChart(const TestRecord &test, const QSize &size);
bool writeChartImage(const TestRecord &test, const QString &path);

// The same chart laid out on `plot` at `size`: plot.toPixmap() is the image, and afterwards
// axis rect 0 maps temperatures and axis rect 1 duties to its pixels.
void layOutChart(QCustomPlot &plot, const TestRecord &test, const QSize &size);
