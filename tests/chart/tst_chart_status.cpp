// What the chart tells at a glance: the status line's text in every phase and its times on the
// window's clock, the readings of pre-heat drawn, the stage's band under the curves in
// regulation, outages that break the curves and are marked with their length, and a healthy
// chart that is otherwise exactly what it was without these.

#include "fixturestatus.h"
#include "mainwindow.h"
#include "statusline.h"

#include <QtTest>
#include <cmath>
#include <memory>
#include <qcustomplot.h>

namespace {

const double noReading = std::nan("");

// The window on a clock the test sets.
struct Panel
{
    Panel()
    {
        window.setClock([now = now] { return *now; });
        window.show();
        plot = window.findChild<QCustomPlot *>("customPlot");
        statusLine = window.findChild<StatusLine *>();
    }

    void tell(const FixtureStatus &status)
    {
        QMetaObject::invokeMethod(&window, "showStatus", Qt::DirectConnection,
                                  Q_ARG(FixtureStatus, status));
    }

    void feed(const QVector<double> &values)
    {
        QMetaObject::invokeMethod(&window, "updatePlot", Qt::DirectConnection,
                                  Q_ARG(QVector<double>, values));
    }

    // Readings every 500 ms, the first 500 ms from now.
    void feedSteady(int count, double value = 50)
    {
        for (int k = 0; k < count; ++k) {
            *now += 500;
            feed(channelsAt(value));
        }
    }

    static QVector<double> channelsAt(double first)
    {
        QVector<double> values(24);
        for (int i = 0; i < 24; ++i)
            values[i] = first + i;
        return values;
    }

    QImage chart() const
    {
        QCoreApplication::processEvents();
        return plot->grab().toImage();
    }

    std::shared_ptr<qint64> now = std::make_shared<qint64>(100000);
    MainWindow window;
    QCustomPlot *plot = nullptr;
    StatusLine *statusLine = nullptr;
};

FixtureStatus linked()
{
    FixtureStatus status;
    status.bmcDevice = "/dev/ttyUSB0";
    status.cpldDevice = "/dev/serial/by-id/usb-FTDI_FT232R_CPLD-if00-port0";
    return status;
}

FixtureStatus started(FixtureStatus::Phase phase, int stageRow = 1)
{
    FixtureStatus status = linked();
    status.phase = phase;
    status.stageRow = stageRow;
    status.starts = 1;
    return status;
}

// The readings whose control channels (CPU0_CHA … CPU0_CHF) average to control.
QVector<double> controlAt(double control)
{
    QVector<double> values(24, 50);
    for (int i = 0; i < 6; ++i)
        values[i] = control + (i % 2 ? 0.5 : -0.5);
    return values;
}

double colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

} // namespace

class ChartStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void phaseText_data();
    void phaseText();
    void timesAdvance();
    void redrawnEverySecond();
    void preheatReadingsDrawn();
    void bandInRegulation_data();
    void bandInRegulation();
    void healthyChartUnchangedOutsideNewItems();
    void gapBreaksCurves_data();
    void gapBreaksCurves();
    void channelWithoutReadingIsNoGap();
    void gapMarksLeaveWithTheirReadings();
};

void ChartStatus::initTestCase()
{
    qRegisterMetaType<FixtureStatus>();
}

void ChartStatus::phaseText_data()
{
    QTest::addColumn<FixtureStatus>("status");
    // The reading the window has, its control temperature from CPU0_CHA … CPU0_CHF; NaN: none.
    QTest::addColumn<double>("control");
    QTest::addColumn<QString>("text");

    QTest::newRow("before start, no link")
        << FixtureStatus() << noReading << "No test started. BMC not connected, CPLD not connected";
    FixtureStatus bmcOnly;
    bmcOnly.bmcDevice = "/dev/pts/7";
    QTest::newRow("before start, the BMC link open")
        << bmcOnly << noReading << "No test started. BMC open on /dev/pts/7, CPLD not connected";
    QTest::newRow("before start, both open")
        << linked() << noReading
        << "No test started. BMC open on /dev/ttyUSB0, CPLD open on "
           "/dev/serial/by-id/usb-FTDI_FT232R_CPLD-if00-port0";

    FixtureStatus preheat = started(FixtureStatus::Preheat);
    QTest::newRow("pre-heat, no board temperature yet")
        << preheat << noReading
        << "70 °C stage · pre-heat: no board temperature yet, regulation at 70 °C · 00:00 since "
           "start · no reading yet";
    preheat.sensorTemperature = 52;
    QTest::newRow("pre-heat with the board's sensor")
        << preheat << 49.0
        << "70 °C stage · pre-heat: sensor 52 °C, regulation at 70 °C · 00:00 since start · "
           "reading 0.0 s ago";
    FixtureStatus preheat40 = started(FixtureStatus::Preheat, 0);
    preheat40.sensorTemperature = 31;
    QTest::newRow("pre-heat of the 40 °C stage")
        << preheat40 << noReading
        << "40 °C stage · pre-heat: sensor 31 °C, regulation at 40 °C · 00:00 since start · no "
           "reading yet";

    const FixtureStatus regulation = started(FixtureStatus::Regulation);
    QTest::newRow("regulation in the band")
        << regulation << 70.4
        << "70 °C stage · regulation 00:00 · control 70.4 °C in band 68–72 °C · 00:00 since "
           "start · reading 0.0 s ago";
    QTest::newRow("regulation, on the band's edge")
        << regulation << 68.0
        << "70 °C stage · regulation 00:00 · control 68.0 °C in band 68–72 °C · 00:00 since "
           "start · reading 0.0 s ago";
    QTest::newRow("regulation above the band")
        << regulation << 72.5
        << "70 °C stage · regulation 00:00 · control 72.5 °C OUT of band 68–72 °C · 00:00 since "
           "start · reading 0.0 s ago";
    QTest::newRow("regulation of the 40 °C stage below the band")
        << started(FixtureStatus::Regulation, 0) << 37.5
        << "40 °C stage · regulation 00:00 · control 37.5 °C OUT of band 38–42 °C · 00:00 since "
           "start · reading 0.0 s ago";
    QTest::newRow("regulation before its first reading")
        << regulation << noReading
        << "70 °C stage · regulation 00:00 · no control temperature yet · 00:00 since start · no "
           "reading yet";

    FixtureStatus off = started(FixtureStatus::Regulation);
    off.heatersOff = "no BMC reading";
    QTest::newRow("heaters off in regulation")
        << off << 69.0
        << "70 °C stage · regulation 00:00 · HEATERS OFF: no BMC reading · 00:00 since start · "
           "reading 0.0 s ago";
    FixtureStatus boardSilent = started(FixtureStatus::Preheat);
    boardSilent.heatersOff = "no board temperature";
    QTest::newRow("heaters off in pre-heat")
        << boardSilent << noReading
        << "70 °C stage · HEATERS OFF: no board temperature · 00:00 since start · no reading yet";
    QTest::newRow("a stage box row without a stage")
        << started(FixtureStatus::Preheat, 5) << noReading
        << "no stage (row 5) · pre-heat: no board temperature yet · 00:00 since start · no "
           "reading yet";
}

void ChartStatus::phaseText()
{
    QFETCH(FixtureStatus, status);
    QFETCH(double, control);
    QFETCH(QString, text);

    Panel panel;
    if (status.phase == FixtureStatus::Regulation) {
        FixtureStatus before = status;
        before.phase = FixtureStatus::Preheat;
        panel.tell(before);
    }
    panel.tell(status);
    if (!std::isnan(control))
        panel.feed(controlAt(control));
    QCOMPARE(panel.statusLine->text(), text);
}

// The times count on the window's clock, from the start request and from the start of
// regulation; a new start request starts them again.
void ChartStatus::timesAdvance()
{
    Panel panel;
    FixtureStatus status = started(FixtureStatus::Preheat);
    status.sensorTemperature = 40;
    panel.tell(status);
    *panel.now += 65000;
    panel.feed(controlAt(60));
    *panel.now += 1500;
    QCOMPARE(
        panel.statusLine->text(),
        QString("70 °C stage · pre-heat: sensor 40 °C, regulation at 70 °C · 01:06 since start "
                "· reading 1.5 s ago"));

    status.phase = FixtureStatus::Regulation;
    panel.tell(status);
    *panel.now += 600000 - 1500;
    panel.feed(controlAt(70));
    *panel.now += 2500;
    QCOMPARE(panel.statusLine->text(),
             QString("70 °C stage · regulation 10:01 · control 70.0 °C in band 68–72 °C · 11:07 "
                     "since start · reading 2.5 s ago"));

    // A second start: the clock begins again, and there is no regulation of it yet.
    ++status.starts;
    status.phase = FixtureStatus::Preheat;
    panel.tell(status);
    *panel.now += 3000;
    QCOMPARE(
        panel.statusLine->text(),
        QString("70 °C stage · pre-heat: sensor 40 °C, regulation at 70 °C · 00:03 since start "
                "· no reading yet"));
}

// Without any reading the line is drawn again at least once a second, with its times.
void ChartStatus::redrawnEverySecond()
{
    Panel panel;
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    panel.tell(started(FixtureStatus::Preheat));
    const QRect strip = panel.statusLine->strip();
    const QImage before = panel.chart().copy(strip);
    *panel.now += 7000;
    QTRY_VERIFY_WITH_TIMEOUT(panel.chart().copy(strip) != before, 5000);
}

// The readings that come before regulation are drawn as they come.
void ChartStatus::preheatReadingsDrawn()
{
    Panel panel;
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    panel.tell(started(FixtureStatus::Preheat));
    const QImage empty = panel.chart();
    panel.feedSteady(20, 45);
    for (int i = 0; i < 24; ++i)
        QCOMPARE(panel.plot->graph(i)->dataCount(), 20);
    // Channel 0's curve at 45 °C, well inside the plot area.
    const QImage drawn = panel.chart();
    const int x = int(panel.plot->xAxis->coordToPixel(10));
    const int y = int(std::round(panel.plot->yAxis->coordToPixel(45)));
    // Smoothed, the curve's row is a blend of its blue and the white behind it.
    bool curve = false;
    for (int dy = -1; dy <= 1; ++dy) {
        const QColor pixel = drawn.pixelColor(x, y + dy);
        curve = curve || (colourDistance(pixel, Qt::white) > 100 &&
                          colourDistance(pixel, QColor("#1f77b4")) < 130);
    }
    QVERIFY(curve);
    for (int dy = -1; dy <= 1; ++dy)
        QCOMPARE(empty.pixelColor(x, y + dy), QColor(Qt::white));
}

void ChartStatus::bandInRegulation_data()
{
    QTest::addColumn<FixtureStatus>("status");
    QTest::addColumn<bool>("band");
    QTest::addColumn<double>("target");

    QTest::newRow("no start") << linked() << false << 70.0;
    QTest::newRow("pre-heat") << started(FixtureStatus::Preheat) << false << 70.0;
    QTest::newRow("regulation, 70 °C") << started(FixtureStatus::Regulation) << true << 70.0;
    QTest::newRow("regulation, 40 °C") << started(FixtureStatus::Regulation, 0) << true << 40.0;
    QTest::newRow("regulation without a stage")
        << started(FixtureStatus::Regulation, 4) << false << 70.0;
}

// The band from 2 °C below the stage to 2 °C above it, shaded where no curve is, and drawn
// under the curves.
void ChartStatus::bandInRegulation()
{
    QFETCH(FixtureStatus, status);
    QFETCH(bool, band);
    QFETCH(double, target);

    Panel panel;
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    const QImage before = panel.chart();
    FixtureStatus preheat = status;
    if (status.phase == FixtureStatus::Regulation)
        preheat.phase = FixtureStatus::Preheat;
    panel.tell(preheat);
    panel.tell(status);
    const QImage after = panel.chart();

    // Rows between the grid lines (every 1 °C): inside the band, and just outside it.
    auto row = [&](double temperature) {
        return int(std::round(panel.plot->yAxis->coordToPixel(temperature)));
    };
    const int x = panel.plot->axisRect()->rect().center().x();
    const QColor inside = after.pixelColor(x, row(target + 1.5));
    const QColor below = after.pixelColor(x, row(target - 2.5));
    QCOMPARE(below, before.pixelColor(x, row(target - 2.5)));
    // The status line tells the phase; the rest of the chart is the band's alone.
    QImage afterOutsideStatus = after;
    QImage beforeOutsideStatus = before;
    for (QImage *image : {&afterOutsideStatus, &beforeOutsideStatus})
        QPainter(image).fillRect(panel.statusLine->strip(), Qt::black);
    if (band) {
        QVERIFY2(inside != before.pixelColor(x, row(target + 1.5)), "no band");
        QVERIFY(inside.green() > inside.red() && inside.green() > inside.blue());
        QVERIFY2(after.pixelColor(x, row(target)) != before.pixelColor(x, row(target)),
                 "no target line");
    } else {
        QCOMPARE(afterOutsideStatus, beforeOutsideStatus);
    }
    QVERIFY(panel.plot->layer("stageband")->index() < panel.plot->layer("main")->index());
}

// A healthy test in regulation: outside the status line and the band, the chart is exactly the
// one it is without them.
void ChartStatus::healthyChartUnchangedOutsideNewItems()
{
    Panel panel;
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    panel.tell(started(FixtureStatus::Preheat));
    panel.tell(started(FixtureStatus::Regulation));
    for (int k = 0; k < 250; ++k) {
        *panel.now += 500;
        QVector<double> values(24);
        for (int i = 0; i < 24; ++i)
            values[i] = 45 + i + 5 * std::sin((k + 3 * i) / 9.0);
        panel.feed(values);
    }
    QImage withItems = panel.chart();

    const QRect strip = panel.statusLine->strip();
    const int bandTop = int(panel.plot->yAxis->coordToPixel(72)) - 1;
    const int bandBottom = int(panel.plot->yAxis->coordToPixel(68)) + 1;
    const QRect area = panel.plot->axisRect()->rect();
    const QRect bandRows(area.left(), bandTop, area.width(), bandBottom - bandTop + 1);

    delete panel.statusLine;
    for (int i = 0; i < panel.plot->itemCount(); ++i)
        panel.plot->item(i)->setVisible(false);
    panel.plot->replot();
    QImage without = panel.chart();

    QVERIFY(withItems != without);
    for (QImage *image : {&withItems, &without}) {
        QPainter painter(image);
        painter.fillRect(strip, Qt::black);
        painter.fillRect(bandRows, Qt::black);
    }
    QCOMPARE(withItems, without);
}

void ChartStatus::gapBreaksCurves_data()
{
    QTest::addColumn<qint64>("silentMs");
    QTest::addColumn<QString>("mark");

    QTest::newRow("2 s: no outage") << qint64(2000) << "";
    QTest::newRow("2.1 s") << qint64(2100) << "gap 2 s";
    QTest::newRow("3 s") << qint64(3000) << "gap 3 s";
    QTest::newRow("60 s") << qint64(60000) << "gap 1 min 0 s";
    QTest::newRow("61.4 s") << qint64(61400) << "gap 1 min 1 s";
}

// The reading after an outage starts a new segment of every curve; the axis still counts
// readings, and the mark between the two readings names the outage's length.
void ChartStatus::gapBreaksCurves()
{
    QFETCH(qint64, silentMs);
    QFETCH(QString, mark);

    Panel panel;
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    panel.tell(started(FixtureStatus::Regulation));
    panel.feedSteady(10);
    *panel.now += silentMs;
    panel.feed(Panel::channelsAt(50));
    panel.feedSteady(5);

    QList<QCPItemText *> labels;
    for (int i = 0; i < panel.plot->itemCount(); ++i)
        if (auto *label = qobject_cast<QCPItemText *>(panel.plot->item(i)))
            labels << label;

    for (int i = 0; i < 24; ++i) {
        QCPGraphDataContainer &data = *panel.plot->graph(i)->data();
        QList<double> keys, nanKeys;
        for (const QCPGraphData &point : data) {
            if (std::isnan(point.value))
                nanKeys << point.key;
            else
                keys << point.key;
        }
        // The axis counts readings: 16 of them at 0 … 15.
        QCOMPARE(keys.size(), 16);
        QCOMPARE(keys.first(), 0.0);
        QCOMPARE(keys.last(), 15.0);
        QCOMPARE(nanKeys, mark.isEmpty() ? QList<double>() : QList<double>{9.5});
    }
    if (mark.isEmpty()) {
        QVERIFY(labels.isEmpty());
        return;
    }
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels[0]->text(), mark);
    QCOMPARE(labels[0]->position->key(), 9.5);

    // Drawn: the label's text shows on the chart just above the status line.
    const QImage chart = panel.chart();
    const int x = int(panel.plot->xAxis->coordToPixel(9.5));
    const QRect labelArea(x - 40, panel.statusLine->strip().top() - 25, 80, 25);
    bool dark = false;
    for (int y = labelArea.top(); y <= labelArea.bottom(); ++y)
        for (int px = labelArea.left(); px <= labelArea.right(); ++px)
            dark = dark || qGray(chart.pixel(px, y)) < 160;
    QVERIFY(dark);
}

// A channel without a value in some readings keeps its rule: no point there, its curve runs
// straight across; that is no outage, and the other curves are not broken.
void ChartStatus::channelWithoutReadingIsNoGap()
{
    Panel panel;
    panel.feedSteady(5);
    for (int k = 0; k < 5; ++k) {
        *panel.now += 500;
        QVector<double> values = Panel::channelsAt(50);
        values[3] = noReading;
        panel.feed(values);
    }
    panel.feedSteady(5);
    for (int i = 0; i < 24; ++i) {
        for (const QCPGraphData &point : *panel.plot->graph(i)->data())
            QVERIFY(!std::isnan(point.value));
        QCOMPARE(panel.plot->graph(i)->dataCount(), i == 3 ? 10 : 15);
    }
    // The band's two items only.
    QCOMPARE(panel.plot->itemCount(), 2);
}

// A mark leaves the chart with the readings around it, so that a long test keeps a bounded
// chart.
void ChartStatus::gapMarksLeaveWithTheirReadings()
{
    Panel panel;
    const int fixedItems = panel.plot->itemCount();
    // Readings 0 … 2, then 3 after an outage: the mark at 2.5 stays until reading 203 drops
    // reading 2.
    panel.feedSteady(3);
    *panel.now += 5000;
    panel.feedSteady(1);
    QCOMPARE(panel.plot->itemCount(), fixedItems + 2);
    panel.feedSteady(199);
    QCOMPARE(panel.plot->itemCount(), fixedItems + 2);
    panel.feedSteady(1);
    QCOMPARE(panel.plot->itemCount(), fixedItems);
    for (int i = 0; i < 24; ++i)
        for (const QCPGraphData &point : *panel.plot->graph(i)->data())
            QVERIFY(!std::isnan(point.value));
}

QTEST_MAIN(ChartStatus)
#include "tst_chart_status.moc"
