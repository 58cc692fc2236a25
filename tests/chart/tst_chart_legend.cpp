// Clicking the legend: presses on swatches move the one highlight around and leave released
// curves a little thicker than untouched ones. Each press redraws the chart once.

#include "channeltable.h"
#include "clickframe.h"
#include "mainwindow.h"

#include <QtTest>
#include <qcustomplot.h>

namespace {

using Widths = QMap<QString, int>;

// Clicks a swatch as the operator would. "CPU0_CHA" is a left click; a suffix ":right" or
// ":middle" picks the button; ":double" is a left double click through the window system.
// Returns how many presses that makes.
int press(MainWindow &window, const QString &action)
{
    const QStringList parts = action.split(':');
    auto *swatch = window.findChild<ClickFrame *>(parts[0]);
    if (!swatch)
        return 0;
    // A plain name splits into one part, and value(1) then gives an empty string where parts[1]
    // would run past the end of the list. An empty or unknown suffix falls through to the left
    // button below.
    const QString how = parts.value(1);
    if (how == "double") {
        // The event goes to the native window, not to the swatch, so the point has to be in window
        // coordinates. The window must already be shown, as windowHandle() is null before the
        // native window exists.
        const QPoint at = swatch->mapTo(&window, swatch->rect().center());
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        // A double click counts as two presses, because the caller expects one replot for each.
        return 2;
    }
    const Qt::MouseButton button = how == "right"    ? Qt::RightButton
                                   : how == "middle" ? Qt::MiddleButton
                                                     : Qt::LeftButton;
    QTest::mouseClick(swatch, button);
    return 1;
}

} // namespace

// Each test builds its own MainWindow, because the highlight and the widths that released curves
// keep would otherwise carry over from one row to the next.
class ChartLegend : public QObject
{
    Q_OBJECT

private slots:
    void highlight_data();
    void highlight();
    void highlightSurvivesTheRollingWindow();
};

void ChartLegend::highlight_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<Widths>("widths"); // every curve not named keeps width 1

    // Width 3 marks the highlighted curve, 2 one that was highlighted and released, 1 one never
    // pressed.
    QTest::newRow("none to k") << QStringList{"CPU0_CHA"} << Widths{{"CPU0_CHA", 3}};
    QTest::newRow("k to none leaves width 2")
        << QStringList{"CPU0_CHA", "CPU0_CHA"} << Widths{{"CPU0_CHA", 2}};
    QTest::newRow("none again, then k")
        << QStringList{"CPU0_CHA", "CPU0_CHA", "CPU0_CHA"} << Widths{{"CPU0_CHA", 3}};
    QTest::newRow("k to j") << QStringList{"CPU0_CHA", "CPU1_CHL"}
                            << Widths{{"CPU0_CHA", 2}, {"CPU1_CHL", 3}};
    QTest::newRow("k to j to none") << QStringList{"CPU0_CHA", "CPU1_CHL", "CPU1_CHL"}
                                    << Widths{{"CPU0_CHA", 2}, {"CPU1_CHL", 2}};
    QTest::newRow("k to j to i") << QStringList{"CPU0_CHF", "CPU1_CHA", "CPU0_CHG"}
                                 << Widths{{"CPU0_CHF", 2}, {"CPU1_CHA", 2}, {"CPU0_CHG", 3}};
    QTest::newRow("right button") << QStringList{"CPU1_CHD:right"} << Widths{{"CPU1_CHD", 3}};
    QTest::newRow("middle button") << QStringList{"CPU1_CHD:middle"} << Widths{{"CPU1_CHD", 3}};
    QTest::newRow("right, then middle releases")
        << QStringList{"CPU1_CHD:right", "CPU1_CHD:middle"} << Widths{{"CPU1_CHD", 2}};
    // The first press takes the curve from 1 to 3, the second from 3 to 2.
    QTest::newRow("double click highlights and releases")
        << QStringList{"CPU0_CHB:double"} << Widths{{"CPU0_CHB", 2}};
    // CPU0_CHA goes to 3; the first half of the double click moves the highlight, giving 2 and 3,
    // and the second half releases CPU0_CHB to 2.
    QTest::newRow("double click moves, then releases")
        << QStringList{"CPU0_CHA", "CPU0_CHB:double"} << Widths{{"CPU0_CHA", 2}, {"CPU0_CHB", 2}};
    QTest::newRow("double click releases, then highlights again")
        << QStringList{"CPU0_CHA", "CPU0_CHA:double"} << Widths{{"CPU0_CHA", 3}};
}

void ChartLegend::highlight()
{
    QFETCH(QStringList, presses);
    QFETCH(Widths, widths);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *plot = window.findChild<QCustomPlot *>("customPlot");
    QVERIFY(plot);

    // Spying starts only once the window is exposed, so replots caused by showing it are not
    // counted.
    QSignalSpy replots(plot, &QCustomPlot::afterReplot);
    int pressed = 0;
    for (const QString &action : presses) {
        const int n = press(window, action);
        // Zero means that no swatch has the name in this row.
        QVERIFY2(n > 0, qPrintable(action));
        pressed += n;
        // Comparing the running total after every action keeps an extra replot on one press from
        // hiding a missing one on another.
        QCOMPARE(replots.count(), pressed);
    }

    for (int i = 0; i < channelCount; ++i) {
        const QPen pen = plot->graph(i)->pen();
        // The default of 1 makes this check the curves the row does not name as well.
        QVERIFY2(pen.width() == widths.value(channels[i].name, 1),
                 qPrintable(QString("%1 has width %2").arg(channels[i].name).arg(pen.width())));
        // A press may change the width alone; a pen rebuilt without its colour or style would fail
        // here.
        QCOMPARE(pen.color(), QColor(channels[i].colour));
        QCOMPARE(pen.style(), Qt::SolidLine);
    }
}

void ChartLegend::highlightSurvivesTheRollingWindow()
{
    MainWindow window;
    auto *plot = window.findChild<QCustomPlot *>("customPlot");
    QVERIFY(plot);

    // This click goes straight to the widget, so the window need not be shown.
    QTest::mouseClick(window.findChild<ClickFrame *>("CPU0_CHC"), Qt::LeftButton);
    QCOMPARE(plot->graph(2)->pen().width(), 3);

    for (int k = 0; k < 250; ++k)
        QMetaObject::invokeMethod(&window, "updatePlot", Qt::DirectConnection,
                                  Q_ARG(QVector<double>, QVector<double>(24, 55.0)));

    // Readings 0 to 249 were fed and the window spans 200, so keys 49 to 249 remain, which is 201
    // points.
    QCOMPARE(plot->graph(2)->dataCount(), 201);
    QCOMPARE(plot->xAxis->range().upper, 249.0);
    for (int i = 0; i < channelCount; ++i)
        QCOMPARE(plot->graph(i)->pen().width(), i == 2 ? 3 : 1);
}

QTEST_MAIN(ChartLegend)
#include "tst_chart_legend.moc"
