#include "chartimage.h"

#include "chartaxes.h"
#include "chartcurve.h"
#include "chartgraph.h"
#include "chartmarks.h"
#include "controltemperature.h"

#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

void preferOffscreenPlatform()
{
    // Has an effect only before the QApplication is constructed, as Qt picks its platform plugin
    // there. A platform that is already named, or either display variable, leaves the environment
    // untouched.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

namespace {

// The band the summary counts as within the stage temperature.
constexpr double stageBand = 2;

const QColor controlColour(Qt::black);
const QColor rangeFill(0xc6, 0xdb, 0xef);
const QColor rangeEdge(0x6b, 0x9b, 0xc3);
const QColor stageColour(0x2e, 0x7d, 0x32);
// See-through, so that the channels' range shows through the stage's band.
const QColor stageFill(0x2e, 0x7d, 0x32, 56);
const QColor heaterColour(0xd9, 0x48, 0x0f);
const QColor fanColour(0x18, 0x64, 0xab);
const QColor preheatColour(0x8d, 0x5b, 0x4c);
// What the numbers of the marks stand for, under the legend: two to a row, at most this many
// rows; the events table of the record lists every event.
constexpr int markColumns = 2;
constexpr int markRows = 6;

QCPGraph *addCurve(QCPAxisRect *rect, const QString &name, const QPen &pen,
                   const QVector<QCPGraphData> &points)
{
    QCPGraph *graph = addChartGraph(rect, pen, points);
    graph->setName(name);
    return graph;
}

// The area between two curves; the upper one stands for the band in the legend.
QCPGraph *addBand(QCPAxisRect *rect, const QString &name, const QVector<QCPGraphData> &lower,
                  const QVector<QCPGraphData> &upper, const QPen &edge, const QColor &fill)
{
    // The lower edge has to exist first, as the upper one takes it as the other border of its
    // fill. It has no name and is not returned, so it stays out of the legend.
    QCPGraph *bottom = addCurve(rect, QString(), edge, lower);
    QCPGraph *top = addCurve(rect, name, edge, upper);
    top->setBrush(fill);
    top->setChannelFillGraph(bottom);
    return top;
}

// The colour where the stage's band lies over the channels' range, as the chart blends it.
QColor overlapColour()
{
    // Painting both colours onto one pixel leaves the blending to Qt, as in the chart: red falls
    // from 198 to about 165 under the stage's fill.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(rangeFill);
    QPainter painter(&pixel);
    painter.fillRect(pixel.rect(), stageFill);
    painter.end();
    return pixel.pixelColor(0, 0);
}

QCPRange dutyRange(const QList<QCPGraph *> &graphs)
{
    // The axis reaches at least 100, also without any duty, and grows in tens: a highest value of
    // 104 gives 110.
    double high = 100;
    for (const QCPGraph *graph : graphs) {
        bool found = false;
        const QCPRange range = graph->data()->valueRange(found);
        if (found)
            high = std::max(high, std::ceil(range.upper / 10) * 10);
    }
    return QCPRange(0, high);
}

// The legend under both plots, in the middle of the width, its frame clear of the edges.
void placeLegend(QCustomPlot &plot, const QFont &font, const QList<QCPGraph *> &entries)
{
    plot.legend->setVisible(true);
    plot.legend->setFont(font);
    plot.legend->setBorderPen(QPen(Qt::gray));
    for (QCPGraph *graph : entries)
        graph->addToLegend();
    plot.legend->setWrap(2);
    plot.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);

    auto *row = new QCPLayoutGrid;
    plot.plotLayout()->addElement(2, 0, row);
    row->addElement(0, 0, new QCPLayoutElement(&plot));
    row->addElement(0, 1, plot.legend);
    row->addElement(0, 2, new QCPLayoutElement(&plot));
    row->setColumnStretchFactor(1, 0.001);
    plot.plotLayout()->setRowStretchFactor(2, 0.001);
}

// The lane above the plots that holds the numbers of the marks, clear of every curve.
QCPLayoutElement *addMarkLane(QCustomPlot &plot, const QFont &font)
{
    auto *lane = new QCPLayoutElement(&plot);
    const int height = font.pixelSize() * 2;
    lane->setMinimumSize(0, height);
    lane->setMaximumSize(QWIDGETSIZE_MAX, height);
    plot.plotLayout()->insertRow(0);
    plot.plotLayout()->addElement(0, 0, lane);
    plot.plotLayout()->setRowStretchFactor(0, 0.001);
    return lane;
}

void layOut(QCustomPlot &plot)
{
    for (const auto phase :
         {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
        plot.plotLayout()->update(phase);
}

// Under the legend, what each number of the lane stands for, each text cut to its column.
void addMarkNumbers(QCustomPlot &plot, const QFont &font, const QVector<MarkNumber> &numbers,
                    ChartTime unit, int width)
{
    if (numbers.isEmpty())
        return;
    auto *grid = new QCPLayoutGrid;
    plot.plotLayout()->addElement(plot.plotLayout()->rowCount(), 0, grid);
    plot.plotLayout()->setRowStretchFactor(plot.plotLayout()->rowCount() - 1, 0.001);
    const QFontMetrics metrics(font);
    const int columnWidth = width / markColumns - font.pixelSize();
    const int shown =
        numbers.size() <= markColumns * markRows ? numbers.size() : markColumns * markRows - 1;
    const auto add = [&](int i, const QString &text, const QColor &colour) {
        auto *entry =
            new QCPTextElement(&plot, metrics.elidedText(text, Qt::ElideRight, columnWidth), font);
        entry->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
        entry->setTextColor(colour);
        grid->addElement(i / markColumns, i % markColumns, entry);
    };
    for (int i = 0; i < shown; ++i)
        add(i, markNumberText(numbers[i], unit), markColour(numbers[i].group));
    if (shown < numbers.size())
        add(shown, QString("%1 to %2: in the events table").arg(shown + 1).arg(numbers.size()),
            Qt::darkGray);
}

// A test without a reading ran no control step: the plot of the duties is left out (it stays
// axis rect 1, of no height), and the time axis is labelled under the temperatures.
void foldAway(QCustomPlot &plot, QCPAxisRect *temperatures, QCPAxisRect *duties, ChartTime unit)
{
    duties->setVisible(false);
    for (QCPAxis *axis : duties->axes())
        axis->setVisible(false);
    duties->setAutoMargins(QCP::msLeft | QCP::msRight);
    duties->setMinimumMargins(QMargins());
    duties->setMinimumSize(0, 0);
    duties->setMaximumSize(QWIDGETSIZE_MAX, 0);
    plot.plotLayout()->setRowStretchFactor(1, 0.001);
    QCPAxis *time = temperatures->axis(QCPAxis::atBottom);
    time->setTickLabels(true);
    time->setLabel(timeAxisLabel(unit));
}

} // namespace

QSize chartImageSizeFor(const TestRecord &test)
{
    // A pre-heat alone has no duties to draw, and its record is one page.
    return test.readings.isEmpty() ? QSize(chartImageSize.width(), chartImageSize.height() / 2)
                                   : chartImageSize;
}

void layOutChart(QCustomPlot &plot, const TestRecord &test, const QSize &size)
{
    prepareChartPlot(plot, size);
    plot.setAutoAddPlottableToLegend(false);
    const QFont font = chartFont(plot, size);
    const ChartKeys keys = chartKeys(test);

    QCPAxisRect *temperatures = plot.axisRect();
    auto *duties = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(1, 0, duties);
    plot.plotLayout()->setRowStretchFactor(0, 3);
    plot.plotLayout()->setRowStretchFactor(1, 1);
    auto *edges = new QCPMarginGroup(&plot);
    for (QCPAxisRect *rect : {temperatures, duties}) {
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, edges);
        // Room for the tick labels at the ends of the axes.
        rect->setMinimumMargins(QMargins(font.pixelSize(), font.pixelSize() / 2,
                                         2 * font.pixelSize(), font.pixelSize() / 2));
        for (QCPAxis *axis : rect->axes()) {
            axis->setLabelFont(font);
            axis->setTickLabelFont(font);
        }
        setTimeAxis(rect->axis(QCPAxis::atBottom), keys, 10);
    }

    // About one bin a pixel column of the plot area.
    const int bins = size.width();
    const QCPRange time = temperatures->axis(QCPAxis::atBottom)->range();
    const ChartBand range = channelRange(test, keys, bins);
    const int bold = std::max(3, size.width() / 400);
    QList<QCPGraph *> legend;
    // The legend's entries for the shading, the marks and the blend of two bands hold no data.
    QList<QCPGraph *> emptyByDesign;
    legend << addBand(temperatures, "range of the 24 channels", range.lower, range.upper,
                      QPen(rangeEdge, 1), rangeFill);
    if (test.stage > 0) {
        legend << addBand(
            temperatures, QString("stage %1 °C ± %2 °C").arg(test.stage).arg(stageBand),
            levelLine(time, test.stage - stageBand, keys),
            levelLine(time, test.stage + stageBand, keys), QPen(stageColour, 1), stageFill);
        // The band is see-through: where it lies on the channels' range, the legend names the
        // blend.
        QCPGraph *overlap =
            addCurve(temperatures, "channels' range within the stage band", Qt::NoPen, {});
        emptyByDesign << overlap;
        overlap->setBrush(overlapColour());
        legend << overlap;
        addCurve(temperatures, QString(), QPen(stageColour, 2, Qt::DashLine),
                 levelLine(time, test.stage, keys));
    }
    QVector<double> control;
    control.reserve(test.readings.size());
    for (const Reading &reading : test.readings)
        control << controlTemperature(reading.temps);
    legend.prepend(addCurve(temperatures, "control temperature (mean of CPU0_CHA … CPU0_CHF)",
                            QPen(controlColour, bold),
                            brokenAtGaps(thinnedCurve(keys.keys, control, bins), keys)));
    if (!keys.preheat.isEmpty())
        legend.insert(1, addCurve(temperatures, "board sensor temperature (pre-heat)",
                                  QPen(preheatColour, bold - 1, Qt::DashDotLine), keys.preheat));
    legend << addCurve(duties, "heater duty", QPen(heaterColour, 2),
                       dutyCurve(test, keys, Duty::Heater, bins))
           << addCurve(duties, "fan duty", QPen(fanColour, 2),
                       dutyCurve(test, keys, Duty::Fan, bins));

    QCPAxis *temperature = temperatures->axis(QCPAxis::atLeft);
    temperature->setLabel("Temperature (°C)");
    temperature->setRange(temperatureRange(temperatures->graphs()));
    QCPAxis *duty = duties->axis(QCPAxis::atLeft);
    duty->setLabel("Duty (%)");
    duty->setRange(dutyRange(duties->graphs()));
    // One time axis for both: its labels under the lower plot only.
    temperatures->axis(QCPAxis::atBottom)->setTickLabels(false);
    duties->axis(QCPAxis::atBottom)->setLabel(timeAxisLabel(keys.unit));
    if (test.readings.isEmpty())
        foldAway(plot, temperatures, duties, keys.unit);

    for (QCPAxisRect *rect : {temperatures, duties}) {
        shadeGaps(rect, keys);
        drawMarks(rect, keys);
    }
    const QList<QCPGraph *> shading = gapAndMarkLegend(temperatures, keys);
    legend << shading;
    emptyByDesign += shading;

    // A curve with nothing to draw (a pre-heat alone has no reading) is not named.
    legend.erase(std::remove_if(legend.begin(), legend.end(),
                                [&](QCPGraph *graph) {
                                    return graph->data()->isEmpty() &&
                                           !emptyByDesign.contains(graph);
                                }),
                 legend.end());
    placeLegend(plot, font, legend);
    if (keys.marks.isEmpty())
        return;
    QCPLayoutElement *lane = addMarkLane(plot, font);
    // The numbers go where their marks are, and the time axis is placed only by a layout.
    layOut(plot);
    const QVector<MarkNumber> numbers = labelMarks(temperatures, keys, lane->rect(), font);
    addMarkNumbers(plot, font, numbers, keys.unit, temperatures->outerRect().width());
}

QImage renderChart(const TestRecord &test)
{
    return renderChart(test, chartImageSizeFor(test));
}

QImage renderChart(const TestRecord &test, const QSize &size)
{
    QCustomPlot plot;
    layOutChart(plot, test, size);
    return plot.toPixmap().toImage();
}

bool writeChartImage(const TestRecord &test, const QString &path)
{
    // The result is that of save(), false when the image could not be written.
    return renderChart(test).save(path, "PNG");
}
