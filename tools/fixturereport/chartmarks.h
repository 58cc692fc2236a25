#pragma once

#include "chartcurve.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <qcustomplot.h>

// What both chart images draw on the time axis besides the curves: the gaps between readings,
// shaded, and the marks of a start request, regulation's start and a link event.

inline const QColor gapFill(0xdd, 0xdd, 0xdd);
// A start request and regulation's start; a link event.
inline const QColor stageMarkColour(0x7b, 0x2c, 0xbf);
inline const QColor linkMarkColour(0xc2, 0x18, 0x5b);

// Whether the keys hold a mark of a link event (link), or of a start request or regulation's
// start (!link).
bool hasMarks(const ChartKeys &keys, bool link);

// The gaps shaded over the whole height of `rect`, under its grid and curves.
void shadeGaps(QCPAxisRect *rect, const ChartKeys &keys);

// A vertical line at every mark across `rect`; with a label font, each line's text beside it
// at the top.
void drawMarks(QCPAxisRect *rect, const ChartKeys &keys, const QFont *labelFont = nullptr);

// Entries for the legend that name the shading and the marks the chart has, as empty graphs
// on `rect`.
QList<QCPGraph *> gapAndMarkLegend(QCPAxisRect *rect, const ChartKeys &keys);
