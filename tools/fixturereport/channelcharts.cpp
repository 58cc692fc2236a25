/*
 * Draws the channels of a test as a grid of small plots under one caption. The record is turned
 * into ChartKeys once, and the same keys go to every plot's time axis, curve, shading and marks,
 * so that all of them agree on the unit of time. The temperature axes are set last, because their
 * common range is taken from the finished curves. The layout works on a plot handed in, so a
 * caller can still map values to pixels afterwards; the render function uses a plot of its own and
 * returns just the image.
 */
#include "channelcharts.h"

#include "channels.h"
#include "chartaxes.h"
#include "chartcurve.h"
#include "chartgraph.h"
#include "chartmarks.h"

#include <qcustomplot.h>

// One index serves both panelChannels and the temperatures of a reading, so unequal counts would
// pair wrong entries or run past the end of one.
static_assert(panelChannelCount == recordChannelCount, "one plot for every channel of a reading");

namespace {

constexpr int columns = 4;

// The caption names the scale that every plot shares, and what the shading and the lines
// across the plots stand for.
QString caption(const ChartKeys &keys)
{
    const QString time = keys.unit == ChartTime::Minutes ? "time (min)"
                         : keys.unit == ChartTime::Hours ? "time (h)"
                                                         : "reading";
    QString text = QString("The 24 channels on one scale: temperature (°C) against %1").arg(time);
    if (!keys.gaps.isEmpty())
        text += "; grey: no reading for more than 2 s";
    if (!keys.heatersOff.isEmpty())
        text += "; hatched orange: heaters held off";
    // The colour names are plain text: when the lines across the plots change colour, the words
    // here have to follow.
    const std::pair<MarkGroup, const char *> colours[] = {{MarkGroup::Stage, "violet"},
                                                          {MarkGroup::Link, "red"},
                                                          {MarkGroup::Console, "amber"},
                                                          {MarkGroup::End, "slate"}};
    for (const auto &[group, colour] : colours)
        if (hasMarks(keys, group))
            text += QString("; %1: %2").arg(colour, markGroupName(group));
    return text;
}

// An empty plot says why it is empty.
void markEmpty(QCPAxisRect *rect, const QFont &font)
{
    auto *text = new QCPItemText(rect->parentPlot());
    text->setClipAxisRect(rect);
    text->position->setAxisRect(rect);
    // As ratios of the axis rect, 0.5 and 0.5 are its centre whatever the axis ranges, which for
    // temperature are not yet set here.
    text->position->setType(QCPItemPosition::ptAxisRectRatio);
    text->position->setCoords(0.5, 0.5);
    text->setFont(font);
    text->setColor(Qt::darkGray);
    text->setText("no value in this test");
}

} // namespace

void layOutChannelCharts(QCustomPlot &plot, const TestRecord &test, const QSize &size)
{
    prepareChartPlot(plot, size);
    plot.setAutoAddPlottableToLegend(false);
    QFont font = chartFont(plot, size);
    // Whole-number arithmetic rounds down: 30 pixels become 22.
    font.setPixelSize(font.pixelSize() * 3 / 4);
    QFont nameFont = font;
    nameFont.setBold(true);
    const ChartKeys keys = chartKeys(test);

    // Removes the axis rect that QCustomPlot makes by default, which would otherwise stand beside
    // the grid.
    plot.plotLayout()->clear();
    plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, caption(keys), font));
    auto *grid = new QCPLayoutGrid;
    plot.plotLayout()->addElement(1, 0, grid);
    // A factor near zero keeps the caption row at its least height. QCustomPlot accepts only
    // factors above zero, so it cannot be 0.
    plot.plotLayout()->setRowStretchFactor(0, 0.001);
    grid->setColumnSpacing(font.pixelSize());
    grid->setRowSpacing(font.pixelSize() / 2);

    // Every plot the same size whatever its tick labels need.
    auto *edges = new QCPMarginGroup(&plot);
    // About one bin a pixel column of a plot.
    const int bins = size.width() / columns;
    QList<QCPAxisRect *> rects;
    for (int i = 0; i < panelChannelCount; ++i) {
        const QColor colour(panelChannels[i].colour);
        auto *cell = new QCPLayoutGrid;
        // Filled row by row: channel 5 goes to row 1, column 1, and 24 channels make six rows.
        grid->addElement(i / columns, i % columns, cell);
        auto *name = new QCPTextElement(&plot, panelChannels[i].name, nameFont);
        name->setTextColor(colour);
        cell->addElement(0, 0, name);
        auto *rect = new QCPAxisRect(&plot);
        cell->addElement(1, 0, rect);
        cell->setRowStretchFactor(0, 0.001);
        cell->setRowSpacing(0);
        rect->setMarginGroup(QCP::msAll, edges);
        for (QCPAxis *axis : rect->axes())
            axis->setTickLabelFont(font);
        QCPAxis *time = rect->axis(QCPAxis::atBottom);
        // Must come before the stage line, which is drawn across the range set here.
        setTimeAxis(time, keys, 4);

        // Under the curve, so that a channel at the stage temperature keeps its colour.
        if (test.stage > 0)
            addChartGraph(rect, QPen(Qt::darkGray, 1, Qt::DashLine),
                          levelLine(time->range(), test.stage, keys));
        // At the default width of 1600 bins is 400, so a test of more than 800 readings is
        // thinned.
        const QVector<QCPGraphData> curve = chartCurve(test, keys, i, bins);
        // An empty curve gets its graph and name too, so the channel's axis rect can still be
        // found by name.
        addChartGraph(rect, QPen(colour, 2), curve)->setName(panelChannels[i].name);
        if (curve.isEmpty())
            markEmpty(rect, font);
        shadeGaps(rect, keys);
        drawMarks(rect, keys);
        rects << rect;
    }

    // These include the dashed stage lines, so the common range holds the stage temperature even
    // if no channel came near it.
    QList<QCPGraph *> graphs;
    for (int i = 0; i < plot.graphCount(); ++i)
        graphs << plot.graph(i);
    const QCPRange temperature = temperatureRange(graphs);
    for (QCPAxisRect *rect : rects)
        rect->axis(QCPAxis::atLeft)->setRange(temperature);
}

QImage renderChannelCharts(const TestRecord &test, const QSize &size)
{
    // QCustomPlot is a widget, so this needs a running QApplication and its thread, though the
    // plot is never shown.
    QCustomPlot plot;
    layOutChannelCharts(plot, test, size);
    return plot.toPixmap().toImage();
}
