/*
 * Draws gap shading and mark lines as plot items on an axis rect, and builds legend entries for
 * them. Both kinds of item are placed through placeOnRect, with the horizontal position on the
 * time axis and the height as a share of the rect, so they span it whatever the value axis shows.
 * The items and legend graphs are created on the plot, which owns them. Callers set the time axis
 * range before drawMarks, because the spacing of labels is worked out from it.
 */
#include "chartmarks.h"

#include <algorithm>

namespace {

const char gapLayer[] = "gaps";
// Marks closer than this share of the time axis share one label, so that no two labels
// overlap.
constexpr double labelSpacing = 0.015;

QColor markColour(TestEventKind kind)
{
    return kind == TestEventKind::Link ? linkMarkColour : stageMarkColour;
}

// Keys on the plot's coordinates, heights as shares of the axis rect.
void placeOnRect(QCPItemPosition *position, QCPAxisRect *rect, double key, double ratio)
{
    // The key is read on the bottom axis and the ratio against the rect, 0 at its top and 1 at its
    // bottom. The coordinates come last because setTypeX and setTypeY convert the ones already
    // there to keep the pixel position.
    position->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    position->setAxisRect(rect);
    position->setTypeX(QCPItemPosition::ptPlotCoords);
    position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    position->setCoords(key, ratio);
}

QCPLayer *layerUnderGrid(QCustomPlot *plot)
{
    // The layer is made at first use and found by name afterwards, so several rects of one plot
    // share it.
    if (!plot->layer(gapLayer))
        plot->addLayer(gapLayer, plot->layer("grid"), QCustomPlot::limBelow);
    return plot->layer(gapLayer);
}

QCPGraph *legendEntry(QCPAxisRect *rect, const QString &name, const QPen &pen, const QBrush &brush)
{
    // The graph is given no data, so it draws no curve; its name, pen and brush serve the legend
    // alone.
    auto *graph = new QCPGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    graph->setName(name);
    graph->setPen(pen);
    graph->setBrush(brush);
    return graph;
}

} // namespace

bool hasMarks(const ChartKeys &keys, bool link)
{
    return std::any_of(keys.marks.cbegin(), keys.marks.cend(), [link](const ChartMark &m) {
        // With link false this matches every kind other than Link, the same split markColour
        // makes.
        return (m.kind == TestEventKind::Link) == link;
    });
}

void shadeGaps(QCPAxisRect *rect, const ChartKeys &keys)
{
    QCustomPlot *plot = rect->parentPlot();
    for (const QCPRange &gap : keys.gaps) {
        auto *shade = new QCPItemRect(plot);
        shade->setLayer(layerUnderGrid(plot));
        shade->setClipAxisRect(rect);
        placeOnRect(shade->topLeft, rect, gap.lower, 0);
        placeOnRect(shade->bottomRight, rect, gap.upper, 1);
        shade->setAntialiased(false);
        shade->setPen(Qt::NoPen);
        shade->setBrush(gapFill);
    }
}

void drawMarks(QCPAxisRect *rect, const ChartKeys &keys, const QFont *labelFont)
{
    QCustomPlot *plot = rect->parentPlot();
    QVector<ChartMark> marks = keys.marks;
    // Label grouping below compares each mark with an earlier one, so the keys must ascend. The
    // stable sort keeps marks with equal keys in their given order, and so their texts.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const ChartMark &a, const ChartMark &b) { return a.key < b.key; });
    const double spacing = labelSpacing * rect->axis(QCPAxis::atBottom)->range().size();
    QCPItemText *label = nullptr;
    double labelKey = 0;
    for (const ChartMark &mark : marks) {
        const QColor colour = markColour(mark.kind);
        auto *line = new QCPItemLine(plot);
        line->setClipAxisRect(rect);
        placeOnRect(line->start, rect, mark.key, 0);
        placeOnRect(line->end, rect, mark.key, 1);
        line->setAntialiased(false);
        line->setPen(QPen(colour, 2));
        if (!labelFont)
            continue;
        // The distance is measured from the first mark of the label, not the previous one. On an
        // axis of 60 minutes the spacing is 0.9: marks at 10 and 10.5 share a label, and one at 11
        // starts its own. A shared label keeps the colour of its first mark.
        if (label && mark.key - labelKey < spacing) {
            label->setText(label->text() + ", " + mark.text);
            continue;
        }
        // Down from the top, to the right of its line.
        label = new QCPItemText(plot);
        label->setClipAxisRect(rect);
        placeOnRect(label->position, rect, mark.key, 0.02);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        label->setRotation(90);
        label->setFont(*labelFont);
        label->setColor(colour);
        label->setText(mark.text);
        labelKey = mark.key;
    }
}

QList<QCPGraph *> gapAndMarkLegend(QCPAxisRect *rect, const ChartKeys &keys)
{
    QList<QCPGraph *> entries;
    if (!keys.gaps.isEmpty())
        entries << legendEntry(rect, "no reading for more than 2 s", Qt::NoPen, gapFill);
    if (hasMarks(keys, false))
        entries << legendEntry(rect, "start request, regulation begins", QPen(stageMarkColour, 2),
                               Qt::NoBrush);
    if (hasMarks(keys, true))
        entries << legendEntry(rect, "link event", QPen(linkMarkColour, 2), Qt::NoBrush);
    return entries;
}
