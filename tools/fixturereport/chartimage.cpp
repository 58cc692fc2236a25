#include "chartimage.h"

#include "channels.h"
#include "chartcurve.h"

#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

static_assert(panelChannelCount == recordChannelCount, "one curve for every channel of a reading");

void preferOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

namespace {

// A little room above and below the curves, on whole multiples of 5 °C.
QCPRange temperatureRange(const QCustomPlot &plot, int stage)
{
    double low = stage > 0 ? stage : qQNaN();
    double high = low;
    for (int i = 0; i < plot.graphCount(); ++i) {
        bool found = false;
        const QCPRange range = plot.graph(i)->data()->valueRange(found);
        if (!found)
            continue;
        low = std::isnan(low) ? range.lower : std::min(low, range.lower);
        high = std::isnan(high) ? range.upper : std::max(high, range.upper);
    }
    if (std::isnan(low))
        return QCPRange(20, 80);
    return QCPRange(std::floor((low - 1) / 5) * 5, std::ceil((high + 1) / 5) * 5);
}

QCPRange keyRange(const ChartKeys &keys)
{
    if (keys.keys.isEmpty())
        return QCPRange(0, 1);
    const auto [first, last] = std::minmax_element(keys.keys.cbegin(), keys.keys.cend());
    return *last > *first ? QCPRange(*first, *last) : QCPRange(*first - 0.5, *first + 0.5);
}

void drawStageLine(QCustomPlot &plot, int stage, const QFont &font)
{
    auto *line = new QCPItemStraightLine(&plot);
    line->point1->setCoords(0, stage);
    line->point2->setCoords(1, stage);
    line->setPen(QPen(Qt::black, 2, Qt::DashLine));

    auto *label = new QCPItemText(&plot);
    label->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    label->position->setTypeY(QCPItemPosition::ptPlotCoords);
    label->position->setCoords(0.01, stage);
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label->setFont(font);
    label->setText(QString("stage %1 °C").arg(stage));
    label->setBrush(QColor(255, 255, 255, 200));
}

} // namespace

QImage renderChart(const TestRecord &test, const QSize &size)
{
    QCustomPlot plot;
    // Hair-thin curves in their exact colours: wider or blended pens cost seconds on a long
    // test, and a day of readings is mostly a band of colour anyway.
    plot.setNotAntialiasedElements(QCP::aePlottables);
    QFont font = plot.font();
    // Large enough to read when the report scales the chart to the width of a page.
    font.setPixelSize(std::max(10, size.height() / 36));

    const ChartKeys keys = chartKeys(test);
    // About one bin a pixel column of the plot area.
    const int bins = size.width();
    for (int i = 0; i < panelChannelCount; ++i) {
        QCPGraph *graph = plot.addGraph();
        graph->setName(panelChannels[i].name);
        graph->setPen(QPen(QColor(panelChannels[i].colour), 1));
        graph->data()->set(chartCurve(test, keys, i, bins), true);
    }

    plot.xAxis->setLabel(keys.minutes ? "Time since the log's first line (min)" : "Reading");
    plot.yAxis->setLabel("Temperature (°C)");
    for (QCPAxis *axis : {plot.xAxis, plot.yAxis}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
    }
    // Room for the tick labels at the top and right ends of the axes.
    plot.axisRect()->setMinimumMargins(
        QMargins(font.pixelSize(), font.pixelSize(), 2 * font.pixelSize(), font.pixelSize()));
    plot.xAxis->setRange(keyRange(keys));
    plot.yAxis->setRange(temperatureRange(plot, test.stage));
    if (test.stage > 0)
        drawStageLine(plot, test.stage, font);

    // The legend under the plot, which keeps the whole width: CPU0 in the upper two rows,
    // CPU1 in the lower two.
    plot.legend->setVisible(true);
    plot.legend->setFont(font);
    plot.legend->setWrap(panelChannelCount / 4);
    plot.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot.plotLayout()->addElement(1, 0, plot.legend);
    plot.plotLayout()->setRowStretchFactor(1, 0.001);
    // A hair-thin icon is hard to match to its curve; the name in the curve's colour is not.
    for (int i = 0; i < plot.graphCount(); ++i)
        plot.legend->itemWithPlottable(plot.graph(i))->setTextColor(plot.graph(i)->pen().color());

    return plot.toPixmap(size.width(), size.height()).toImage();
}

bool writeChartImage(const TestRecord &test, const QString &path)
{
    return renderChart(test).save(path, "PNG");
}
