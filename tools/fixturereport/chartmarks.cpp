/*
 * Turns the gaps, heaters-off periods and event marks held in ChartKeys into items and legend
 * entries on a QCustomPlot. Shading and mark lines are tied to time keys and to the full height of
 * an axis rect, so they need no layout beforehand. Numbering does: labelMarks reads pixel
 * positions from the time axis, merges marks whose boxes would collide and returns the numbers
 * with their texts, which markNumberText then turns into lines for the reader. Lines, boxes and
 * legend entries share one colour per MarkGroup.
 */
#include "chartmarks.h"

#include "durationtext.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace {

const char gapLayer[] = "gaps";
// Blank pixels between two boxes of the lane, and around a number in its box.
constexpr int boxSpacing = 6;
constexpr int boxPadding = 4;

// Keys on the plot's coordinates, heights as shares of the axis rect.
void placeOnRect(QCPItemPosition *position, QCPAxisRect *rect, double key, double ratio)
{
    // The time key needs the axes and the height ratio needs the axis rect. Coordinates come last
    // because a change of type converts those already set to keep the pixel position.
    position->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    position->setAxisRect(rect);
    position->setTypeX(QCPItemPosition::ptPlotCoords);
    position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    position->setCoords(key, ratio);
}

// The layer is made on the first call for a plot and found by name afterwards, so shading several
// axis rects of one plot shares it.
QCPLayer *layerUnderGrid(QCustomPlot *plot)
{
    if (!plot->layer(gapLayer))
        plot->addLayer(gapLayer, plot->layer("grid"), QCustomPlot::limBelow);
    return plot->layer(gapLayer);
}

// Ratios 0 and 1 span the rect from top to bottom whatever its value axis shows, and clipping cuts
// a period that runs past the time range. The plot owns the item.
void shade(QCPAxisRect *rect, const QCPRange &range, const QBrush &brush)
{
    QCustomPlot *plot = rect->parentPlot();
    auto *area = new QCPItemRect(plot);
    area->setLayer(layerUnderGrid(plot));
    area->setClipAxisRect(rect);
    placeOnRect(area->topLeft, rect, range.lower, 0);
    placeOnRect(area->bottomRight, rect, range.upper, 1);
    area->setAntialiased(false);
    area->setPen(Qt::NoPen);
    area->setBrush(brush);
}

QBrush heatersOffBrush()
{
    return QBrush(heatersOffColour, Qt::BDiagPattern);
}

// A graph without data draws nothing on the axes, yet its pen and brush give the legend its icon.
// It is only returned here, not added to the legend.
QCPGraph *legendEntry(QCPAxisRect *rect, const QString &name, const QPen &pen, const QBrush &brush)
{
    auto *graph = new QCPGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    graph->setName(name);
    graph->setPen(pen);
    graph->setBrush(brush);
    return graph;
}

// Marks with equal keys keep their order from ChartKeys, so their texts read in that order.
// labelMarks needs ascending keys, as it compares each mark with the last box only.
QVector<ChartMark> marksInOrder(const ChartKeys &keys)
{
    QVector<ChartMark> marks = keys.marks;
    std::stable_sort(marks.begin(), marks.end(),
                     [](const ChartMark &a, const ChartMark &b) { return a.key < b.key; });
    return marks;
}

// Must count the same side padding as the label items get, or the spacing test in labelMarks no
// longer matches the boxes drawn.
int boxWidth(const QFontMetrics &metrics, int number)
{
    return metrics.horizontalAdvance(QString::number(number)) + 2 * boxPadding;
}

QString keyText(double key, ChartTime unit)
{
    switch (unit) {
    case ChartTime::Minutes:
        return durationText(key * 60);
    case ChartTime::Hours:
        return durationText(key * 3600);
    case ChartTime::Readings:
        break;
    }
    return QString("reading %1").arg(key);
}

} // namespace

// The end flag wins over the kind. The switch has no default, so a compiler can warn when a new
// event kind is left out.
MarkGroup markGroup(const ChartMark &mark)
{
    if (mark.end)
        return MarkGroup::End;
    switch (mark.kind) {
    case TestEventKind::StartRequest:
    case TestEventKind::RegulationStart:
        return MarkGroup::Stage;
    case TestEventKind::Link:
    case TestEventKind::NotSent:
        return MarkGroup::Link;
    case TestEventKind::Console:
    case TestEventKind::Feedback:
        return MarkGroup::Console;
    case TestEventKind::SafeStop:
    case TestEventKind::SafetyTrip:
        break;
    }
    return MarkGroup::End;
}

QColor markColour(MarkGroup group)
{
    switch (group) {
    case MarkGroup::Stage:
        return stageMarkColour;
    case MarkGroup::Link:
        return linkMarkColour;
    case MarkGroup::Console:
        return consoleMarkColour;
    case MarkGroup::End:
        break;
    }
    return endMarkColour;
}

QString markGroupName(MarkGroup group)
{
    switch (group) {
    case MarkGroup::Stage:
        return QStringLiteral("start request, regulation begins");
    case MarkGroup::Link:
        return QStringLiteral("link event");
    case MarkGroup::Console:
        return QStringLiteral("console event");
    case MarkGroup::End:
        break;
    }
    return QStringLiteral("safe state, safety trip, the test's end");
}

bool hasMarks(const ChartKeys &keys, MarkGroup group)
{
    return std::any_of(keys.marks.cbegin(), keys.marks.cend(),
                       [group](const ChartMark &m) { return markGroup(m) == group; });
}

void shadeGaps(QCPAxisRect *rect, const ChartKeys &keys)
{
    for (const QCPRange &gap : keys.gaps)
        shade(rect, gap, gapFill);
    // Hatching is added after the gap fill on the same layer, so it stays visible where a
    // heaters-off period overlaps a gap.
    for (const QCPRange &period : keys.heatersOff)
        shade(rect, period, heatersOffBrush());
}

void drawMarks(QCPAxisRect *rect, const ChartKeys &keys)
{
    QCustomPlot *plot = rect->parentPlot();
    for (const ChartMark &mark : marksInOrder(keys)) {
        auto *line = new QCPItemLine(plot);
        line->setClipAxisRect(rect);
        placeOnRect(line->start, rect, mark.key, 0);
        placeOnRect(line->end, rect, mark.key, 1);
        line->setAntialiased(false);
        line->setPen(QPen(markColour(markGroup(mark)), 2));
    }
}

QVector<MarkNumber> labelMarks(QCPAxisRect *rect, const ChartKeys &keys, const QRect &lane,
                               const QFont &font)
{
    const QFontMetrics metrics(font);
    const QCPAxis *time = rect->axis(QCPAxis::atBottom);
    QVector<MarkNumber> numbers;
    double lastX = 0;
    // The distance is measured from the last box, not the last mark. With boxes 16 pixels wide the
    // limit is 22: marks at 100, 115 and 125 give number 1 for the first two and number 2 for the
    // third, though it is only 10 from its neighbour.
    for (const ChartMark &mark : marksInOrder(keys)) {
        const double x = time->coordToPixel(mark.key);
        const int next = numbers.size() + 1;
        // Two boxes centred on their marks stay apart when their centres are at least half of
        // each box and the spacing apart.
        const bool apart =
            numbers.isEmpty() ||
            x - lastX >= (boxWidth(metrics, next - 1) + boxWidth(metrics, next)) / 2.0 + boxSpacing;
        if (!apart) {
            numbers.last().texts << mark.text;
            continue;
        }
        // A shared number keeps the key and group of its first mark; later marks only add their
        // texts.
        numbers << MarkNumber{next, mark.key, markGroup(mark), {mark.text}};
        lastX = x;
    }

    QCustomPlot *plot = rect->parentPlot();
    for (const MarkNumber &number : numbers) {
        const QColor colour = markColour(number.group);
        auto *label = new QCPItemText(plot);
        // The lane lies outside the axis rect, where clipping would hide the label.
        label->setClipToAxisRect(false);
        // Over its mark wherever the final layout puts the time axis; in the lane's middle.
        label->position->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAbsolute);
        // The height is a fixed pixel taken from the lane now, so the lane must not move
        // vertically after this call.
        label->position->setCoords(number.key, lane.center().y());
        label->setPositionAlignment(Qt::AlignCenter);
        label->setFont(font);
        label->setColor(colour);
        label->setPen(QPen(colour, 2));
        label->setBrush(Qt::white);
        label->setPadding(QMargins(boxPadding, 1, boxPadding, 1));
        label->setText(QString::number(number.number));
    }
    return numbers;
}

QString markNumberText(const MarkNumber &number, ChartTime unit)
{
    // Repeats, such as the Ctrl-Cs of a stalled console, counted once.
    QStringList texts;
    // Runs parallel to texts, one count for each kept text. Only neighbours merge: A, A, B, A
    // becomes "A ×2; B; A".
    QVector<int> counts;
    for (const QString &text : number.texts) {
        if (!texts.isEmpty() && texts.last() == text) {
            ++counts.last();
            continue;
        }
        texts << text;
        counts << 1;
    }
    // Suffixes wait until counting is done, since the loop above compares against the bare text.
    for (int i = 0; i < texts.size(); ++i)
        if (counts[i] > 1)
            texts[i] += QString(" ×%1").arg(counts[i]);
    // The last two values go in through one arg call, so a percent sign with a digit inside an
    // event text is not taken for a placeholder.
    return QString("%1  at %2  %3")
        .arg(number.number)
        .arg(keyText(number.key, unit), texts.join("; "));
}

QList<QCPGraph *> gapAndMarkLegend(QCPAxisRect *rect, const ChartKeys &keys)
{
    QList<QCPGraph *> entries;
    if (!keys.gaps.isEmpty())
        entries << legendEntry(rect, "no reading for more than 2 s", Qt::NoPen, gapFill);
    if (!keys.heatersOff.isEmpty())
        entries << legendEntry(rect, "heaters held off", Qt::NoPen, heatersOffBrush());
    // This order fixes the order of the entries, and a group without marks gets none.
    for (const MarkGroup group :
         {MarkGroup::Stage, MarkGroup::Link, MarkGroup::Console, MarkGroup::End})
        if (hasMarks(keys, group))
            entries << legendEntry(rect, markGroupName(group), QPen(markColour(group), 2),
                                   Qt::NoBrush);
    return entries;
}
