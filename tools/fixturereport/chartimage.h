#pragma once

#include "testrecord.h"

#include <QImage>
#include <QSize>
#include <QString>

// Every reading of the test as 24 curves in the panel's channel colours, with a legend, the
// time axis in minutes (reading numbers without timestamps) and the stage temperature as a line.
QImage renderChart(const TestRecord &test, const QSize &size);
bool writeChartImage(const TestRecord &test, const QString &path);
