#pragma once

#include "chartcurve.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <qcustomplot.h>

// What both chart images draw on the time axis besides the curves: the gaps between readings
// and the heaters-off periods, shaded, and the marks of the test's events.

inline const QColor gapFill(0xdd, 0xdd, 0xdd);
inline const QColor heatersOffColour(0xd9, 0x48, 0x0f);
// A start request and regulation's start; a link event or a frame not sent; a console event;
// the panel's safe state, a safety trip, the test's end.
inline const QColor stageMarkColour(0x7b, 0x2c, 0xbf);
inline const QColor linkMarkColour(0xc2, 0x18, 0x5b);
inline const QColor consoleMarkColour(0xb2, 0x6b, 0x00);
inline const QColor endMarkColour(0x37, 0x47, 0x4f);

// The kinds of mark, one colour each.
enum class MarkGroup { Stage, Link, Console, End };
MarkGroup markGroup(const ChartMark &mark);
QColor markColour(MarkGroup group);
// As the legend and the caption name the group: "start request, regulation begins", ...
QString markGroupName(MarkGroup group);

// Whether the keys hold a mark of the group.
bool hasMarks(const ChartKeys &keys, MarkGroup group);

// The gaps shaded over the whole height of `rect`, and the heaters-off periods hatched over
// it, under its grid and curves.
void shadeGaps(QCPAxisRect *rect, const ChartKeys &keys);

// A vertical line at every mark across `rect`.
void drawMarks(QCPAxisRect *rect, const ChartKeys &keys);

// Marks too close to be told apart share one number: what it stands for.
struct MarkNumber
{
    int number = 0;
    double key = 0; // of its first mark
    MarkGroup group = MarkGroup::Stage;
    QStringList texts; // of its marks, in order
};

// The marks numbered in the order of time and labelled in the lane, a band of the plot's
// width above `rect`: each number in a box of its colour over its first mark, no box over
// another. The plot must be laid out (its axes map keys to pixels); the lane's labels are the
// plot's only QCPItemText items.
QVector<MarkNumber> labelMarks(QCPAxisRect *rect, const ChartKeys &keys, const QRect &lane,
                               const QFont &font);

// What each number stands for: "3  at 12.4 min  BMC hung up; BMC opened", repeats counted
// ("BMC console: Ctrl-C ×5").
QString markNumberText(const MarkNumber &number, ChartTime unit);

// Entries for the legend that name the shading and the marks the chart has, as empty graphs
// on `rect`.
QList<QCPGraph *> gapAndMarkLegend(QCPAxisRect *rect, const ChartKeys &keys);
