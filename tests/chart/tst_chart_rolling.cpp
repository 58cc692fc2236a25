// The chart's rolling window: where each reading lands, what is dropped, how the x axis moves,
// and that every reading costs exactly one replot, made once all 24 curves are up to date.

#include "mainwindow.h"
#include "qcprangeprint.h"

#include <QPushButton>
#include <QtTest>
#include <cmath>
#include <qcustomplot.h>

namespace {

// What the readings of a row look like; reading k carries channel i at 40 + i unless said.
enum class Feed {
    Steady,
    GapOnChannel3, // channel 3 without a reading for 10 … 19
    NaNReadingAt5, // reading 5 has no channel at all
    NaNFrom201,    // from reading 201 on no channel has a reading
    OutsideView,   // channel 0 reads 25 °C, channel 1 110 °C
    ShortAt3,      // reading 3 has only channels 0 … 4
    SecondTestAt5, // the operator starts another test before reading 5
};

const double nan = std::nan("");

// Builds reading number index for one feed. Channels start at 40 to 63, and the feed then changes
// what makes it special, so a probe value in the table is 40 plus the graph number unless the feed
// overrides it.
QVector<double> reading(Feed feed, int index)
{
    QVector<double> values(24);
    for (int i = 0; i < 24; ++i)
        values[i] = 40 + i;
    switch (feed) {
    case Feed::GapOnChannel3:
        if (index >= 10 && index <= 19)
            values[3] = nan;
        break;
    case Feed::NaNReadingAt5:
        if (index == 5)
            values.fill(nan);
        break;
    case Feed::NaNFrom201:
        if (index >= 201)
            values.fill(nan);
        break;
    case Feed::OutsideView:
        // Both values lie outside the y axis range of 30 to 100, one on each side.
        values[0] = 25;
        values[1] = 110;
        break;
    case Feed::ShortAt3:
        if (index == 3) {
            // Shrinking keeps the storage: a read past the end would find 77 °C there.
            values.fill(77);
            values.resize(5);
            // The fill also overwrote the five channels that stay, so they get their 40 to 44
            // back.
            for (int i = 0; i < 5; ++i)
                values[i] = 40 + i;
        }
        break;
    case Feed::Steady:
    // The values are the steady ones; what sets this feed apart is the button click in window().
    case Feed::SecondTestAt5:
        break;
    }
    return values;
}

// A channel without a reading stores no point, so a gap shows up here as an absent key and not as
// a NaN value.
QVector<double> keysOf(QCPGraph *graph)
{
    QVector<double> keys;
    for (const QCPGraphData &point : *graph->data())
        keys << point.key;
    return keys;
}

} // namespace

// QFETCH and addColumn need both types known to the meta-type system, and the macro has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Feed)
Q_DECLARE_METATYPE(QCPRange)

class ChartRolling : public QObject
{
    Q_OBJECT

private slots:
    void window_data();
    void window();
};

void ChartRolling::window_data()
{
    QTest::addColumn<Feed>("feed");
    QTest::addColumn<int>("readings");
    QTest::addColumn<int>("graph");
    QTest::addColumn<int>("firstKey");
    QTest::addColumn<int>("lastKey");
    // Keys from firstKey to lastKey at which the curve must have no point. The probe key must not
    // be among them.
    QTest::addColumn<QVector<double>>("missing");
    QTest::addColumn<int>("probeKey");
    QTest::addColumn<double>("probeValue");
    QTest::addColumn<QCPRange>("xRange");

    const QCPRange start(0, 200);
    QTest::newRow("first reading at x = 0")
        << Feed::Steady << 1 << 0 << 0 << 0 << QVector<double>() << 0 << 40.0 << start;
    QTest::newRow("reading 200 keeps x = 0")
        << Feed::Steady << 201 << 0 << 0 << 200 << QVector<double>() << 200 << 40.0 << start;
    // 202 readings have keys 0 to 201. The upper end follows the newest key, the lower end is 201
    // - 200 = 1, and key 0 falls out.
    QTest::newRow("reading 201 moves the window and drops x = 0")
        << Feed::Steady << 202 << 23 << 1 << 201 << QVector<double>() << 201 << 63.0
        << QCPRange(1, 201);
    QTest::newRow("long run keeps 201 points")
        << Feed::Steady << 450 << 12 << 249 << 449 << QVector<double>() << 449 << 52.0
        << QCPRange(249, 449);
    QTest::newRow("NaN gap leaves no points")
        << Feed::GapOnChannel3 << 30 << 3 << 0 << 29
        << QVector<double>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19} << 20 << 43.0 << start;
    QTest::newRow("NaN gap is its channel's only")
        << Feed::GapOnChannel3 << 30 << 4 << 0 << 29 << QVector<double>() << 15 << 44.0 << start;
    // Reading 6 must land at key 6; if the empty reading took no index, it would land at 5.
    QTest::newRow("all-NaN reading still takes an index")
        << Feed::NaNReadingAt5 << 10 << 0 << 0 << 9 << QVector<double>{5} << 6 << 40.0 << start;
    // Readings 201 to 210 add no points but move the range to 10 to 210, so old points are dropped
    // with no new ones arriving and keys 10 to 200 remain.
    QTest::newRow("all-NaN readings still move the window")
        << Feed::NaNFrom201 << 211 << 7 << 10 << 200 << QVector<double>() << 200 << 47.0
        << QCPRange(10, 210);
    QTest::newRow("25 °C is stored below the view")
        << Feed::OutsideView << 3 << 0 << 0 << 2 << QVector<double>() << 1 << 25.0 << start;
    QTest::newRow("110 °C is stored above the view")
        << Feed::OutsideView << 3 << 1 << 0 << 2 << QVector<double>() << 2 << 110.0 << start;
    QTest::newRow("short reading keeps the channels it has")
        << Feed::ShortAt3 << 5 << 4 << 0 << 4 << QVector<double>() << 3 << 44.0 << start;
    // Channel 5 is the first one cut off, so it would be the first to pick up a stale 77 at key 3.
    QTest::newRow("short reading leaves the rest without a point")
        << Feed::ShortAt3 << 5 << 5 << 0 << 4 << QVector<double>{3} << 4 << 45.0 << start;
    QTest::newRow("short reading, last channel")
        << Feed::ShortAt3 << 5 << 23 << 0 << 4 << QVector<double>{3} << 4 << 63.0 << start;
    // Starting a test neither clears the curve nor sends the index back to 0: eight readings still
    // end at key 7.
    QTest::newRow("second test continues the axis")
        << Feed::SecondTestAt5 << 8 << 0 << 0 << 7 << QVector<double>() << 7 << 40.0 << start;
}

void ChartRolling::window()
{
    QFETCH(Feed, feed);
    QFETCH(int, readings);
    QFETCH(int, graph);
    QFETCH(int, firstKey);
    QFETCH(int, lastKey);
    QFETCH(QVector<double>, missing);
    QFETCH(int, probeKey);
    QFETCH(double, probeValue);
    QFETCH(QCPRange, xRange);

    MainWindow w;
    auto *plot = w.findChild<QCustomPlot *>("customPlot");
    QVERIFY(plot);
    QCPGraph *curve = plot->graph(graph);

    // What the chart held when it was last drawn.
    int replots = 0;
    QVector<double> drawnKeys;
    QCPRange drawnRange;
    // Copying inside the signal records the state at the moment of drawing, which the end of the
    // test compares with the final state.
    connect(plot, &QCustomPlot::afterReplot, this, [&] {
        ++replots;
        drawnKeys = keysOf(curve);
        drawnRange = plot->xAxis->range();
    });

    for (int k = 0; k < readings; ++k) {
        if (feed == Feed::SecondTestAt5 && k == 5)
            QTest::mouseClick(w.findChild<QPushButton *>("start_btn"), Qt::LeftButton);
        // Reset after the click above, so that only replots made by updatePlot count.
        replots = 0;
        QMetaObject::invokeMethod(&w, "updatePlot", Qt::DirectConnection,
                                  Q_ARG(QVector<double>, reading(feed, k)));
        QVERIFY2(replots == 1, qPrintable(QString("reading %1: %2 replots").arg(k).arg(replots)));
    }

    QVector<double> expected;
    for (int key = firstKey; key <= lastKey; ++key)
        if (!missing.contains(key))
            expected << key;
    const QVector<double> keys = keysOf(curve);
    QCOMPARE(keys, expected);
    // With false, findBegin returns the first point at or after the key, so for an absent key the
    // next line would read a neighbour or the end of the data.
    QVERIFY(keys.contains(probeKey));
    QCOMPARE(curve->data()->findBegin(probeKey, false)->value, probeValue);
    QCOMPARE(plot->xAxis->range(), xRange);
    // The y axis stays fixed even when a feed holds 25 or 110.
    QCOMPARE(plot->yAxis->range(), QCPRange(30, 100));
    // The limit is checked on every curve, not just the one this row examines.
    for (int i = 0; i < plot->graphCount(); ++i)
        QVERIFY(plot->graph(i)->dataCount() <= 201);

    // A replot made before this curve got its newest point would leave drawnKeys one key short,
    // ending at 200 instead of 201 in the row for reading 201. The range check catches an axis
    // moved after drawing in the same way.
    QCOMPARE(drawnKeys, keys);
    QCOMPARE(drawnRange, xRange);
}

QTEST_MAIN(ChartRolling)
#include "tst_chart_rolling.moc"
