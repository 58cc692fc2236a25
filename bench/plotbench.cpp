/*
 * Measures what one 24-channel reading costs the window's chart update, against replots of five
 * reference plots. The window is filled with readings first; then each round sends it one more and
 * times a replot of each reference. Four of them copy the window's points and x range just before
 * their replot, so the window has to be updated first in a round.
 */
#include "plotbench.h"

#include "chartsetup.h"
#include "mainwindow.h"
#include "resulttable.h"
#include "stats.h"

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <qcustomplot.h>

namespace {

// Each channel is the same wave between 55 and 75, 7 steps ahead of the one before: channel 1 at k
// = 0 equals channel 0 at k = 7.
QVector<double> reading(int k)
{
    QVector<double> v(24);
    for (int ch = 0; ch < 24; ++ch)
        v[ch] = 65 + 10 * std::sin((k + 7 * ch) / 15.0);
    return v;
}

void update(MainWindow &w, const QVector<double> &v)
{
    // The direct connection runs the slot before this returns, so a clock around the call covers
    // it. The slot is looked up by name at run time, so the compiler does not notice a rename.
    QMetaObject::invokeMethod(&w, "updatePlot", Qt::DirectConnection, Q_ARG(QVector<double>, v));
}

// plot needs at least as many graphs as from. Copying the points stays outside the timed span, as
// does whatever the replot leaves in the event queue.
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
    // k runs on into the rounds below, so they continue the wave at 260.
    for (; k < 260; ++k)
        update(w, reading(k));
    QCoreApplication::processEvents();

    // The same points, pens, ranges and size on a plot with nothing else set up, and on one
    // with the window's axis set-up.
    QCustomPlot bare, alike, plain, fast, empty;
    // empty is left out, as it is to have no graphs. timedReplot fills the graphs added here by
    // index.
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
    setUpChartAxes(&alike);
    setUpChartAxes(&plain);
    plain.setNotAntialiasedElements(QCP::aeAll);
    setUpChartAxes(&fast);
    empty.resize(plot->size());
    setUpChartAxes(&empty);
    empty.yAxis->setRange(plot->yAxis->range());
    empty.show();
    fast.setPlottingHint(QCP::phFastPolylines, true);

    // Interleaved after a warm-up, so that all see the same state of the machine, and the
    // reference replots in a rotating order, so that none always follows the window's. The
    // ratio is the median of the ratios of the pairs.
    const int warmUp = 20;
    const int samples = quick ? 100 : 400;
    // The order matters: index 0 is the divisor of the checked ratio, and the names given to
    // referenceMs below follow it.
    QCustomPlot *const references[] = {&alike, &bare, &plain, &fast, &empty};
    constexpr int referenceCount = sizeof(references) / sizeof(references[0]);
    QVector<double> windowMs, ratios;
    QVector<QVector<double>> referenceMs(referenceCount);
    for (int s = -warmUp; s < samples; ++s, ++k) {
        const QVector<double> v = reading(k);
        const qint64 start = Stats::nowNs();
        update(w, v);
        const double windowOne = (Stats::nowNs() - start) / 1e6;
        QCoreApplication::processEvents();

        // empty is passed to timedReplot as its own source, so it gets the window's x range here.
        empty.xAxis->setRange(plot->xAxis->range());
        double oneMs[referenceCount];
        for (int i = 0; i < referenceCount; ++i) {
            // Adding warmUp keeps the remainder from going negative. s = -20 runs 0, 1, 2, 3, 4
            // and s = -19 runs 1, 2, 3, 4, 0; over 100 samples each reference goes first 20 times.
            const int r = (i + s + warmUp) % referenceCount;
            QCustomPlot *other = references[r];
            oneMs[r] = timedReplot(other, other == &empty ? &empty : plot);
        }
        if (s < 0)
            continue;
        windowMs << windowOne;
        ratios << windowOne / oneMs[0];
        for (int r = 0; r < referenceCount; ++r)
            referenceMs[r] << oneMs[r];
    }
    const QVector<double> &alikeMs = referenceMs[0], &bareMs = referenceMs[1],
                          &plainMs = referenceMs[2], &fastMs = referenceMs[3],
                          &emptyMs = referenceMs[4];
    const double windowMedian = Stats::median(windowMs);
    const double alikeMedian = Stats::median(alikeMs);
    const double ratio = Stats::median(ratios);
    // The limit applies to the unrounded ratio: 1.204 prints as 1.20 and misses. Nor need the
    // ratio equal the quotient of the medians beside it: 1, 2, 6 ms against 2, 1, 3 ms gives 2,
    // though both medians are 2.
    table.check(QString("updatePlot ÷ replot of a plot with the window's axis set-up, the same "
                        "points (in turns, median of %1 pairs)")
                    .arg(samples),
                QString("%1 (medians %2 ms ÷ %3 ms)")
                    .arg(ratio, 0, 'f', 2)
                    .arg(windowMedian, 0, 'f', 3)
                    .arg(alikeMedian, 0, 'f', 3),
                "≤ 1.2", ratio <= 1.2);
    table.add(QString("For reference: updatePlot with replot, full window (%1 points, %2×%3 px), "
                      "offscreen")
                  .arg(points(plot))
                  .arg(plot->width())
                  .arg(plot->height()),
              QString("median %1 ms (p99 %2 ms)")
                  .arg(windowMedian, 0, 'f', 3)
                  .arg(Stats::percentile(windowMs, 99), 0, 'f', 3),
              "", ResultTable::Info);
    const double bareMedian = Stats::median(bareMs);
    table.add("For reference: updatePlot ÷ bare QCustomPlot replot of the same points",
              QString("%1 ms ÷ %2 ms = %3")
                  .arg(windowMedian, 0, 'f', 3)
                  .arg(bareMedian, 0, 'f', 3)
                  .arg(windowMedian / bareMedian, 0, 'f', 2),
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
