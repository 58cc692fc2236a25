/*
 * Sets labels, scale, ticks and grids on the plot's axes, without touching its data or replotting.
 */
#include "chartsetup.h"

#include "chartrange.h"

#include <qcustomplot.h>

void setUpChartAxes(QCustomPlot *plot)
{
    plot->xAxis->setLabel("Time");
    plot->yAxis->setLabel("Temperature (°C)");
    plot->yAxis->setRange(chartLowest, chartHighest);
    plot->yAxis->setNumberFormat("f");
    plot->yAxis->setNumberPrecision(1);

    QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
    // From 30 to 100 this gives ticks at 30, 35 and so on.
    ticker->setTickStep(5.0);
    plot->yAxis->setTicker(ticker);
    plot->yAxis->setSubTicks(true);

    plot->xAxis->grid()->setVisible(false);
    plot->xAxis->setSubTicks(false);
    plot->yAxis->grid()->setVisible(true);
    // Sub-grid lines are drawn at sub-ticks, so they need setSubTicks(true).
    plot->yAxis->grid()->setSubGridVisible(true);
}
