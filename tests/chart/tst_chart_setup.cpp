// The chart as the window sets it up: 24 curves in the channel colours, fixed axes, no
// interaction, no built-in legend; and each legend swatch painted in its own curve's colour.

#include "channeltable.h"
#include "clickframe.h"
#include "embeddedstyle.h"
#include "mainwindow.h"
#include "qcprangeprint.h"

#include <QtTest>
#include <qcustomplot.h>
#include <typeinfo>

// All tests share one window and only read from it. None feeds a reading or presses a swatch, so
// curve() can expect empty data and width 1 in every row.
class ChartSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void axes();
    void curve_data();
    void curve();

private:
    MainWindow *m_window = nullptr;
    QCustomPlot *m_plot = nullptr;
};

void ChartSetup::initTestCase()
{
    // The style sheet goes on before the window is built and exposed, because curve() later reads
    // a painted pixel.
    QVERIFY(applyEmbeddedStyleSheet());
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_plot = m_window->findChild<QCustomPlot *>("customPlot");
    QVERIFY(m_plot);
}

void ChartSetup::cleanupTestCase()
{
    // Runs even when initTestCase() fails; the pointer is then possibly still null, which delete
    // accepts.
    delete m_window;
}

void ChartSetup::axes()
{
    QCOMPARE(m_plot->graphCount(), channelCount);

    QCPAxis *x = m_plot->xAxis;
    QCPAxis *y = m_plot->yAxis;
    QCOMPARE(x->label(), QString("Time"));
    QCOMPARE(y->label(), QString("Temperature (°C)"));
    QCOMPARE(x->range(), QCPRange(0, 200));
    QCOMPARE(y->range(), QCPRange(30, 100));

    QCOMPARE(y->numberFormat(), QString("f"));
    QCOMPARE(y->numberPrecision(), 1);
    // The cast gives null for any other kind of ticker, hence the check before tickStep() is used.
    auto fixed = y->ticker().dynamicCast<QCPAxisTickerFixed>();
    QVERIFY(fixed);
    QCOMPARE(fixed->tickStep(), 5.0);
    QVERIFY(y->subTicks());
    QVERIFY(y->grid()->visible());
    QVERIFY(y->grid()->subGridVisible());

    // Compares the exact type, since a cast to the base class would also accept QCPAxisTickerFixed
    // and the other derived tickers.
    QVERIFY(typeid(*x->ticker()) == typeid(QCPAxisTicker));
    QVERIFY(!x->grid()->visible());
    QVERIFY(!x->subTicks());

    QCOMPARE(m_plot->interactions(), QCP::Interactions());
    QVERIFY(!m_plot->legend->visible());
}

void ChartSetup::curve_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QColor>("colour");

    // One row for each channel, named after it, so a failure tells which curve is wrong. Graph i
    // must belong to channels[i].
    for (int i = 0; i < channelCount; ++i)
        QTest::newRow(channels[i].name) << i << channels[i].name << QColor(channels[i].colour);
}

void ChartSetup::curve()
{
    QFETCH(int, index);
    QFETCH(QString, channel);
    QFETCH(QColor, colour);

    QCPGraph *graph = m_plot->graph(index);
    QCOMPARE(graph->name(), channel);
    QCOMPARE(graph->keyAxis(), m_plot->xAxis);
    QCOMPARE(graph->valueAxis(), m_plot->yAxis);
    QCOMPARE(graph->pen().color(), colour);
    QCOMPARE(graph->pen().width(), 1);
    QCOMPARE(graph->pen().style(), Qt::SolidLine);
    QCOMPARE(graph->lineStyle(), QCPGraph::lsLine);
    QCOMPARE(graph->scatterStyle().shape(), QCPScatterStyle::ssNone);
    QVERIFY(graph->data()->isEmpty());

    // The legend entry of the same channel shows the same colour.
    auto *swatch = m_window->findChild<ClickFrame *>(channel);
    // Swatches are found by object name, which has to equal the channel name.
    QVERIFY(swatch);
    QCOMPARE(centrePixel(swatch), graph->pen().color());
}

QTEST_MAIN(ChartSetup)
#include "tst_chart_setup.moc"
