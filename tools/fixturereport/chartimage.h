#pragma once

#include "testrecord.h"

#include <QImage>
#include <QSize>
#include <QString>

// The chart is drawn by a QCustomPlot widget that is never shown, so the program needs a
// QApplication; without a display it runs on the offscreen platform. main calls
// preferOffscreenPlatform() first, then builds the QApplication:
//     preferOffscreenPlatform();
//     QApplication app(argc, argv);
// An explicit QT_QPA_PLATFORM, or a display, is left as it is.
void preferOffscreenPlatform();

// Every reading of the test as 24 curves in the panel's channel colours, with a legend, the
// time axis in minutes (reading numbers without timestamps) and the stage temperature as a line.
QImage renderChart(const TestRecord &test, const QSize &size = QSize(1600, 1000));
bool writeChartImage(const TestRecord &test, const QString &path);
