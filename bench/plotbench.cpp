#include "plotbench.h"

#include "mainwindow.h"
#include "resulttable.h"
#include "stats.h"

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <qcustomplot.h>

namespace {

QVector<double> reading(int k)
{
    QVector<double> v(24);
    for (int ch = 0; ch < 24; ++ch)
        v[ch] = 65 + 10 * std::sin((k + 7 * ch) / 15.0);
    return v;
}

void update(MainWindow &w, const QVector<double> &v)
{
    QMetaObject::invokeMethod(&w, "updatePlot", Qt::DirectConnection, Q_ARG(QVector<double>, v));
}

// The window's axis set-up on another plot, to tell the replot's own cost from updatePlot's.
void setUpLikeWindow(QCustomPlot *plot)
{
    plot->xAxis->setLabel("Time");
    plot->yAxis->setLabel("Temperature (°C)");
    plot->yAxis->setNumberFormat("f");
    plot->yAxis->setNumberPrecision(1);
    QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
    ticker->setTickStep(5.0);
    plot->yAxis->setTicker(ticker);
    plot->yAxis->setSubTicks(true);
    plot->xAxis->grid()->setVisible(false);
    plot->xAxis->setSubTicks(false);
    plot->yAxis->grid()->setSubGridVisible(true);
}

double timedReplot(QCustomPlot *plot, QCustomPlot *from)
{
    for (int i = 0; i < from->graphCount(); ++i)
        plot->graph(i)->data()->set(*from->graph(i)->data());
    plot->xAxis->setRange(from->xAxis->range());
    const qint64 start = Stats::nowNs();
    plot->replot(QCustomPlot::rpRefreshHint);
    const double ms = (Stats::nowNs() - start) / 1e6;
    QCoreApplication::processEvents();
    return ms;
}

int points(QCustomPlot *plot)
{
    int n = 0;
    for (int i = 0; i < plot->graphCount(); ++i)
        n += plot->graph(i)->dataCount();
    return n;
}

} // namespace

namespace PlotBench {

void updatePlot(ResultTable &table, bool quick)
{
    MainWindow w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        table.add("updatePlot", "window not exposed", "", ResultTable::Missed);
        return;
    }
    auto *plot = w.findChild<QCustomPlot *>("customPlot");
    int k = 0;
    for (; k < 260; ++k)
        update(w, reading(k));
    QCoreApplication::processEvents();

    // The same points, pens, ranges and size on a plot with nothing else set up, and on one
    // with the window's axis set-up.
    QCustomPlot bare, alike, plain, fast, empty;
    for (QCustomPlot *other : {&bare, &alike, &plain, &fast}) {
        other->resize(plot->size());
        for (int i = 0; i < plot->graphCount(); ++i)
            other->addGraph()->setPen(plot->graph(i)->pen());
        other->yAxis->setRange(plot->yAxis->range());
        other->show();
        if (!QTest::qWaitForWindowExposed(other)) {
            table.add("bare QCustomPlot replot", "plot not exposed", "", ResultTable::Missed);
            return;
        }
    }
    setUpLikeWindow(&alike);
    setUpLikeWindow(&plain);
    plain.setNotAntialiasedElements(QCP::aeAll);
    setUpLikeWindow(&fast);
    empty.resize(plot->size());
    setUpLikeWindow(&empty);
    empty.yAxis->setRange(plot->yAxis->range());
    empty.show();
    fast.setPlottingHint(QCP::phFastPolylines, true);

    // Interleaved, so that both see the same state of the machine.
    const int samples = quick ? 100 : 400;
    QVector<double> windowMs, bareMs, alikeMs, plainMs, fastMs, emptyMs;
    for (int s = 0; s < samples; ++s, ++k) {
        const QVector<double> v = reading(k);
        qint64 start = Stats::nowNs();
        update(w, v);
        windowMs << (Stats::nowNs() - start) / 1e6;
        QCoreApplication::processEvents();

        bareMs << timedReplot(&bare, plot);
        alikeMs << timedReplot(&alike, plot);
        plainMs << timedReplot(&plain, plot);
        fastMs << timedReplot(&fast, plot);
        empty.xAxis->setRange(plot->xAxis->range());
        emptyMs << timedReplot(&empty, &empty);
    }
    const double windowMedian = Stats::median(windowMs);
    const double bareMedian = Stats::median(bareMs);
    const double limit = 500 * 0.01;
    table.check(QString("updatePlot with replot, full window (%1 points, %2×%3 px), offscreen")
                    .arg(points(plot))
                    .arg(plot->width())
                    .arg(plot->height()),
                QString("median %1 ms (p99 %2 ms)")
                    .arg(windowMedian, 0, 'f', 3)
                    .arg(Stats::percentile(windowMs, 99), 0, 'f', 3),
                QString("< %1 ms (1 % of the poll period)").arg(limit), windowMedian < limit);
    const double ratio = windowMedian / bareMedian;
    table.check("updatePlot ÷ bare QCustomPlot replot of the same points",
                QString("%1 ms ÷ %2 ms = %3")
                    .arg(windowMedian, 0, 'f', 3)
                    .arg(bareMedian, 0, 'f', 3)
                    .arg(ratio, 0, 'f', 2),
                "≤ 1.2", ratio <= 1.2);
    const double alikeMedian = Stats::median(alikeMs);
    table.add("For reference: updatePlot ÷ replot of a plot with the window's axis set-up",
              QString("%1 ms ÷ %2 ms = %3")
                  .arg(windowMedian, 0, 'f', 3)
                  .arg(alikeMedian, 0, 'f', 3)
                  .arg(windowMedian / alikeMedian, 0, 'f', 2),
              "", ResultTable::Info);
    table.add("For reference: that replot with antialiasing off (setNotAntialiasedElements) ; "
              "with the hint phFastPolylines ; with no graphs at all",
              QString("median %1 ms ; %2 ms ; %3 ms")
                  .arg(Stats::median(plainMs), 0, 'f', 3)
                  .arg(Stats::median(fastMs), 0, 'f', 3)
                  .arg(Stats::median(emptyMs), 0, 'f', 3),
              "", ResultTable::Info);
}

} // namespace PlotBench
