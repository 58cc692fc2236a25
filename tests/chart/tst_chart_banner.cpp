// The banner on the chart: one line for each fault that lasts, the most severe first, naming
// it and what to do, gone when the fault ends; a reading off the chart's scale named with its
// channels and values; and with no fault, not one pixel of it.

#include "faultbanner.h"
#include "fixturefault.h"
#include "mainwindow.h"

#include <QtTest>
#include <cmath>
#include <qcustomplot.h>

namespace {

const double noReading = std::nan("");

FixtureFault fault(FixtureFault::Kind kind, bool raised, double seconds = 0,
                   const QString &detail = QString())
{
    return FixtureFault{kind, raised, seconds, detail};
}

void showFault(MainWindow &window, const FixtureFault &fault)
{
    QMetaObject::invokeMethod(&window, "showFault", Qt::DirectConnection,
                              Q_ARG(FixtureFault, fault));
}

void feed(MainWindow &window, const QVector<double> &values)
{
    QMetaObject::invokeMethod(&window, "updatePlot", Qt::DirectConnection,
                              Q_ARG(QVector<double>, values));
}

// A healthy reading: every channel well inside 30 … 100 °C, moving a little with k.
QVector<double> healthy(int k)
{
    QVector<double> values(24);
    for (int i = 0; i < 24; ++i)
        values[i] = 45 + i + 5 * std::sin((k + 3 * i) / 9.0);
    return values;
}

QImage grabbed(QWidget *widget)
{
    QCoreApplication::processEvents();
    return widget->grab().toImage();
}

// The smallest rectangle holding every pixel in which the two images differ.
QRect differing(const QImage &a, const QImage &b)
{
    QRect area;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

Q_DECLARE_METATYPE(FixtureFault::Kind)

class ChartBanner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void line_data();
    void line();
    void severalFaultsMostSevereFirst();
    void longConsoleLineStaysBounded();
    void readingOffChart_data();
    void readingOffChart();
    void healthyRunDrawsNoBanner();
    void severity_data();
    void severity();

private:
    // The banner begins at the plot area's top edge and spans its width.
    void verifyAtTop(const QRect &area);

    MainWindow *m_window = nullptr;
    QCustomPlot *m_plot = nullptr;
    FaultBanner *m_banner = nullptr;
    // The height of a fault whose line takes one row.
    int m_oneRow = 0;
};

void ChartBanner::initTestCase()
{
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_plot = m_window->findChild<QCustomPlot *>("customPlot");
    m_banner = m_window->findChild<FaultBanner *>();
    QVERIFY(m_plot && m_banner);

    const QImage before = grabbed(m_plot);
    // A line short enough for one row.
    showFault(*m_window, fault(FixtureFault::NoReading, true, 10));
    m_oneRow = differing(before, grabbed(m_plot)).height();
    showFault(*m_window, fault(FixtureFault::NoReading, false));
    QVERIFY2(m_oneRow >= 10 && m_oneRow <= 60, qPrintable(QString::number(m_oneRow)));
}

void ChartBanner::cleanupTestCase()
{
    delete m_window;
}

void ChartBanner::init()
{
    QVERIFY(m_banner->lines().isEmpty());
}

void ChartBanner::verifyAtTop(const QRect &area)
{
    const QRect plotArea = m_plot->axisRect()->rect();
    QCOMPARE(area.top(), plotArea.top());
    QCOMPARE(area.left(), plotArea.left());
    QCOMPARE(area.right(), plotArea.right());
}

void ChartBanner::line_data()
{
    QTest::addColumn<FixtureFault::Kind>("kind");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("text");

    QTest::newRow("no reading") << FixtureFault::NoReading << 10.2 << ""
                                << "No BMC reading for 10 s: heaters off. Check the BMC console "
                                   "and its cable.";
    QTest::newRow("no board temperature")
        << FixtureFault::NoBoardTemperature << 15.0 << ""
        << "No temperature from the CPLD board for 15 s: heaters off. Check the board and its "
           "cable.";
    QTest::newRow("console slow") << FixtureFault::ConsoleSlow << 3.14 << ""
                                  << "BMC console slow: 3.1 s a reply. Readings come as often as "
                                     "it answers; the test goes on.";
    // What the panel does at a login prompt: it types nothing until a root prompt comes.
    QTest::newRow("console login")
        << FixtureFault::ConsoleLogin << 0.0 << ""
        << "BMC console asks for a login: no poll is typed, no reading comes. Log the console in "
           "again as root: the polls go on at its root prompt.";
    QTest::newRow("console silent")
        << FixtureFault::ConsoleSilent << 20.4 << ""
        << "BMC console silent for 20 s: no reading. Check the BMC console, its cable and that "
           "the BMC is up.";
    QTest::newRow("no root prompt, control characters made visible")
        << FixtureFault::NoRootPrompt << 0.0 << "user@bmc:~$ ^[[?2004h"
        << "BMC console gives no root prompt. Its last line: user@bmc:~$ ^[[?2004h";
    // A console line is shown as it came, even one that looks like a placeholder.
    QTest::newRow("no root prompt, a per cent sign in the line")
        << FixtureFault::NoRootPrompt << 0.0 << "%1 %2"
        << "BMC console gives no root prompt. Its last line: %1 %2";
    QTest::newRow("BMC link lost")
        << FixtureFault::BmcLinkLost << 0.0 << "/dev/ttyUSB0"
        << "BMC link lost: /dev/ttyUSB0 hung up. Plug it back in and press 连接BMC again.";
    QTest::newRow("CPLD link lost")
        << FixtureFault::CpldLinkLost << 0.0 << "/dev/ttyUSB1"
        << "CPLD link lost: /dev/ttyUSB1 hung up. Plug it back in and press 连接CPLD again.";
    QTest::newRow("BMC open failed")
        << FixtureFault::BmcOpenFailed << 0.0 << "/dev/ttyUSB7: No such file or directory"
        << "BMC link did not open: /dev/ttyUSB7: No such file or directory. Choose its port and "
           "press 连接BMC again.";
    QTest::newRow("CPLD open failed")
        << FixtureFault::CpldOpenFailed << 0.0 << "/dev/ttyS0: Permission denied"
        << "CPLD link did not open: /dev/ttyS0: Permission denied. Choose its port and press "
           "连接CPLD again.";
    QTest::newRow("reading off the chart")
        << FixtureFault::ReadingOffChart << 0.0 << "CPU0_CHA 104 °C"
        << "Reading off the chart (30 to 100 °C): CPU0_CHA 104 °C";
}

// Each kind shows as its own line at the top of the plot area; once it ends the whole window
// is again exactly what it was before.
void ChartBanner::line()
{
    QFETCH(FixtureFault::Kind, kind);
    QFETCH(double, seconds);
    QFETCH(QString, detail);
    QFETCH(QString, text);

    const QImage windowBefore = grabbed(m_window);
    const QImage chartBefore = grabbed(m_plot);

    showFault(*m_window, fault(kind, true, seconds, detail));
    QCOMPARE(m_banner->lines(), QStringList{text});
    // One row, or two for a line longer than the chart is wide.
    const QRect banner = differing(chartBefore, grabbed(m_plot));
    verifyAtTop(banner);
    QVERIFY(banner.height() >= m_oneRow && banner.height() < 2 * m_oneRow);

    showFault(*m_window, fault(kind, false));
    QVERIFY(m_banner->lines().isEmpty());
    QCOMPARE(grabbed(m_window), windowBefore);
}

void ChartBanner::severalFaultsMostSevereFirst()
{
    const QImage windowBefore = grabbed(m_window);
    const QImage chartBefore = grabbed(m_plot);
    const QString slow = "BMC console slow: 2.5 s a reply. Readings come as often as it answers; "
                         "the test goes on.";
    const QString lost = "BMC link lost: /dev/ttyUSB0 hung up. Plug it back in and press 连接BMC "
                         "again.";
    auto noReading = [](int seconds) {
        return QString("No BMC reading for %1 s: heaters off. Check the BMC console and its "
                       "cable.")
            .arg(seconds);
    };

    showFault(*m_window, fault(FixtureFault::ConsoleSlow, true, 2.5));
    showFault(*m_window, fault(FixtureFault::NoReading, true, 5));
    showFault(*m_window, fault(FixtureFault::BmcLinkLost, true, 0, "/dev/ttyUSB0"));
    QCOMPARE(m_banner->lines(), (QStringList{lost, noReading(5), slow}));
    const QRect three = differing(chartBefore, grabbed(m_plot));
    verifyAtTop(three);
    QVERIFY(three.height() >= 3 * m_oneRow);

    // Raised again, a fault keeps its place and shows its new figures.
    showFault(*m_window, fault(FixtureFault::NoReading, true, 10));
    QCOMPARE(m_banner->lines(), (QStringList{lost, noReading(10), slow}));

    showFault(*m_window, fault(FixtureFault::BmcLinkLost, false));
    QCOMPARE(m_banner->lines(), (QStringList{noReading(10), slow}));
    const QRect two = differing(chartBefore, grabbed(m_plot));
    verifyAtTop(two);
    QVERIFY(two.height() >= 2 * m_oneRow && two.height() < three.height());

    // Ending a fault that is not shown changes nothing.
    showFault(*m_window, fault(FixtureFault::CpldOpenFailed, false));
    QCOMPARE(m_banner->lines(), (QStringList{noReading(10), slow}));

    showFault(*m_window, fault(FixtureFault::ConsoleSlow, false));
    showFault(*m_window, fault(FixtureFault::NoReading, false));
    QCOMPARE(grabbed(m_window), windowBefore);
}

// A console that prints a screenful on one line: its text wraps, and then ends in an
// ellipsis, rather than covering the chart.
void ChartBanner::longConsoleLineStaysBounded()
{
    const QImage windowBefore = grabbed(m_window);
    const QImage chartBefore = grabbed(m_plot);
    const QString line = QString("login: ").repeated(300);

    showFault(*m_window, fault(FixtureFault::NoRootPrompt, true, 0, line));
    QCOMPARE(m_banner->lines(),
             QStringList{"BMC console gives no root prompt. Its last line: " + line});
    const QRect banner = differing(chartBefore, grabbed(m_plot));
    verifyAtTop(banner);
    QVERIFY(banner.height() > m_oneRow && banner.height() < 3 * m_oneRow);

    showFault(*m_window, fault(FixtureFault::NoRootPrompt, false));
    QCOMPARE(grabbed(m_window), windowBefore);
}

void ChartBanner::readingOffChart_data()
{
    QTest::addColumn<QVector<double>>("reading");
    QTest::addColumn<QString>("text");

    QVector<double> hot = healthy(0);
    hot[5] = 104;
    QTest::newRow("104 °C") << hot << "Reading off the chart (30 to 100 °C): CPU0_CHF 104 °C";
    QVector<double> cold = healthy(0);
    cold[23] = 25;
    QTest::newRow("25 °C") << cold << "Reading off the chart (30 to 100 °C): CPU1_CHL 25 °C";
    QVector<double> both = healthy(0);
    both[0] = 101;
    both[14] = 0;
    QTest::newRow("above and below")
        << both << "Reading off the chart (30 to 100 °C): CPU0_CHA 101 °C, CPU1_CHC 0 °C";
    QTest::newRow("a whole fixture at 103 °C")
        << QVector<double>(24, 103)
        << "Reading off the chart (30 to 100 °C): CPU0_CHA 103 °C, CPU0_CHB 103 °C, "
           "CPU0_CHC 103 °C and 21 more";
    QVector<double> edges = healthy(0);
    edges[0] = 30;
    edges[1] = 100;
    QTest::newRow("30 and 100 °C are on the chart") << edges << "";
    QTest::newRow("no channel read") << QVector<double>(24, noReading) << "";
}

// The off-chart line comes and goes with the readings, and is drawn by each reading's one
// replot.
void ChartBanner::readingOffChart()
{
    QFETCH(QVector<double>, reading);
    QFETCH(QString, text);

    int replots = 0;
    const auto counting =
        connect(m_plot, &QCustomPlot::afterReplot, this, [&replots] { ++replots; });
    const QImage chartBefore = grabbed(m_plot);

    feed(*m_window, reading);
    QCOMPARE(replots, 1);
    QCOMPARE(m_banner->lines(), text.isEmpty() ? QStringList() : QStringList{text});
    // The reading's own curves change the chart too, but only the banner repaints the whole
    // width of the plot area just below its top edge.
    const QImage chartAfter = grabbed(m_plot);
    const QRect plotArea = m_plot->axisRect()->rect();
    const int y = plotArea.top() + 1;
    int unchanged = 0;
    for (int x = plotArea.left(); x <= plotArea.right(); ++x)
        unchanged += chartBefore.pixel(x, y) == chartAfter.pixel(x, y);
    if (text.isEmpty())
        QVERIFY(unchanged > 0);
    else
        QCOMPARE(unchanged, 0);

    // Every channel back on the chart ends it, with the same one replot.
    feed(*m_window, healthy(1));
    QCOMPARE(replots, 2);
    QVERIFY(m_banner->lines().isEmpty());
    disconnect(counting);
}

// Readings in range and no fault: the chart is exactly what it is with no banner at all.
void ChartBanner::healthyRunDrawsNoBanner()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int k = 0; k < 250; ++k)
        feed(window, healthy(k));
    const QImage withBanner = grabbed(&window);

    auto *plot = window.findChild<QCustomPlot *>("customPlot");
    delete window.findChild<FaultBanner *>();
    plot->replot();
    QCOMPARE(grabbed(&window), withBanner);
}

void ChartBanner::severity_data()
{
    QTest::addColumn<FixtureFault>("raised");
    QTest::addColumn<bool>("stopsHeating");
    QTest::addColumn<QString>("text");

    QTest::newRow("slow console: amber")
        << fault(FixtureFault::ConsoleSlow, true, 3) << false
        << "BMC console slow: 3.0 s a reply. Readings come as often as it answers; the test goes "
           "on.";
    QTest::newRow("stalled console: red")
        << fault(FixtureFault::ConsoleSilent, true, 10) << true
        << "BMC console silent for 10 s: no reading. Check the BMC console, its cable and that "
           "the BMC is up.";
    QTest::newRow("no reading: red")
        << fault(FixtureFault::NoReading, true, 10) << true
        << "No BMC reading for 10 s: heaters off. Check the BMC console and its cable.";
    QTest::newRow("reading off the chart: amber")
        << fault(FixtureFault::ReadingOffChart, true, 0, "CPU0_CHA 104 °C") << false
        << "Reading off the chart (30 to 100 °C): CPU0_CHA 104 °C";
    QTest::newRow("failed open, no link left: red")
        << fault(FixtureFault::BmcOpenFailed, true, 0, "/dev/ttyUSB7: No such file or directory")
        << true
        << "BMC link did not open: /dev/ttyUSB7: No such file or directory. Choose its port and "
           "press 连接BMC again.";
    FixtureFault kept =
        fault(FixtureFault::CpldOpenFailed, true, 0, "/dev/ttyUSB0: the BMC link has it open");
    kept.keptDevice = "/dev/ttyUSB1";
    QTest::newRow("refused open, working link kept: amber")
        << kept << false
        << "CPLD link not changed: /dev/ttyUSB0: the BMC link has it open. Kept the open CPLD "
           "link on /dev/ttyUSB1; the test goes on.";
}

// Red for what stops the heating or loses the feedback, amber for what the test goes on
// through: the strip's own colour, read from the drawn chart.
void ChartBanner::severity()
{
    QFETCH(FixtureFault, raised);
    QFETCH(bool, stopsHeating);
    QFETCH(QString, text);

    showFault(*m_window, raised);
    QCOMPARE(m_banner->lines(), QStringList{text});
    QCOMPARE(m_banner->severities(),
             QList<FaultSeverity>{stopsHeating ? FaultSeverity::Stop : FaultSeverity::Notice});
    const QImage chart = grabbed(m_plot);
    const QRect plotArea = m_plot->axisRect()->rect();
    const QColor strip = chart.pixelColor(plotArea.left() + 1, plotArea.top() + 1);
    const QColor red(176, 0, 32), amber(255, 191, 0);
    QCOMPARE(strip, stopsHeating ? red : amber);

    raised.raised = false;
    showFault(*m_window, raised);
    QVERIFY(m_banner->lines().isEmpty());
}

QTEST_MAIN(ChartBanner)
#include "tst_chart_banner.moc"
