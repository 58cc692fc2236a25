/*
 * Sizes the plot, picks its font and works out the axis ranges and tick steps for both chart
 * images. The time axis comes from the keys alone and can be set before any curve exists, while
 * the temperature axis is computed from the graphs' data and so has to wait for them.
 */
#include "chartaxes.h"

#include <algorithm>
#include <cmath>

namespace {

// The shortest step of the unit's usual ones that gives no more than `maxTicks` ticks.
double tickStep(ChartTime unit, double span, int maxTicks)
{
    static const QVector<double> minutes{0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60};
    static const QVector<double> hours{0.25, 0.5, 1, 2, 3, 6, 12, 24};
    static const QVector<double> readings{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    const QVector<double> &steps = unit == ChartTime::Minutes ? minutes
                                   : unit == ChartTime::Hours ? hours
                                                              : readings;
    // A span of 60 minutes with at most 10 ticks passes over 5, as 60 / 5 is 12, and takes 10.
    for (const double step : steps)
        if (span / step <= maxTicks)
            return step;
    // Beyond the table the last step grows: 15000 readings at 10 ticks go from 1000 to 10000,
    // while minutes and hours double.
    double step = steps.last();
    while (span / step > maxTicks)
        step *= unit == ChartTime::Readings ? 10 : 2;
    return step;
}

} // namespace

void prepareChartPlot(QCustomPlot &plot, const QSize &size)
{
    plot.resize(size);
    // A widget that has not been shown gets no resize event yet, so the viewport is set by hand.
    plot.setViewport(QRect(QPoint(0, 0), size));
    // Exact colours, and a day of readings draws in a moment.
    plot.setNotAntialiasedElements(QCP::aePlottables);
    const int margin = chartFont(plot, size).pixelSize() / 2;
    plot.plotLayout()->setMargins(QMargins(margin, margin, margin, margin));
}

QFont chartFont(const QCustomPlot &plot, const QSize &size)
{
    QFont font = plot.font();
    // Widths below 660 stay at the lower limit of 10 pixels.
    font.setPixelSize(std::max(10, size.width() / 60));
    return font;
}

QString timeAxisLabel(ChartTime unit)
{
    switch (unit) {
    case ChartTime::Minutes:
        return QStringLiteral("Time (min)");
    case ChartTime::Hours:
        return QStringLiteral("Time (h)");
    case ChartTime::Readings:
        break;
    }
    return QStringLiteral("Reading");
}

void setTimeAxis(QCPAxis *axis, const ChartKeys &keys, int maxTicks)
{
    const QCPRange range = chartKeyRange(keys);
    QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
    ticker->setTickStep(tickStep(keys.unit, range.size(), maxTicks));
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    axis->setTicker(ticker);
    axis->setRange(range);
}

QCPRange temperatureRange(const QList<QCPGraph *> &graphs)
{
    // NaN stands for no value found so far; graphs without data are passed over.
    double low = qQNaN();
    double high = qQNaN();
    for (const QCPGraph *graph : graphs) {
        bool found = false;
        const QCPRange range = graph->data()->valueRange(found);
        if (!found)
            continue;
        low = std::isnan(low) ? range.lower : std::min(low, range.lower);
        high = std::isnan(high) ? range.upper : std::max(high, range.upper);
    }
    if (std::isnan(low))
        return QCPRange(20, 80);
    // The one degree taken off and added keeps curves away from the frame: 41.2 to 63.5 gives 40
    // to 65, but a low of 40.5 goes down to 35.
    return QCPRange(std::floor((low - 1) / 5) * 5, std::ceil((high + 1) / 5) * 5);
}
