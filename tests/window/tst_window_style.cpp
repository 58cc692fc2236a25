// The embedded style sheet: its exact text, and that a window built after it is in force (as
// main does it) paints the legend in the sheet's colours.

#include "channeltable.h"
#include "embeddedstyle.h"
#include "mainwindow.h"

#include <QtTest>

// Compares the embedded sheet byte for byte with text generated from the channel table, then grabs
// widgets of a shown window and compares one pixel of each with the sheet's colour. Qt Test calls
// initTestCase() before the other slots, so the sheet is in force before legendColours() builds
// its windows. If it fails there, the remaining tests do not run.
class WindowStyle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resourceText();
    void legendColours_data();
    void legendColours();
};

void WindowStyle::initTestCase()
{
    QVERIFY(applyEmbeddedStyleSheet());
}

void WindowStyle::resourceText()
{
    QFile file(":/resources/style.qss");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();

    QByteArray expected = "QWidget#widgetLegend { background-color: #FFFFFF; }\n";
    for (int cpu = 0; cpu < 2; ++cpu) {
        expected += "\n/* ========== CPU" + QByteArray::number(cpu) + " ========== */\n";
        // The table must list CPU0's channels at 0 to 11 and CPU1's at 12 to 23, in the order of
        // the sheet.
        for (int i = 12 * cpu; i < 12 * cpu + 12; ++i)
            expected += QByteArray("QFrame#") + channels[i].name +
                        " { background-color: " + channels[i].colour + "; }\n";
    }
    // The expected text follows the channel table, so a change made to both table and sheet would
    // pass the comparison below; the fixed size still notices one that alters the length.
    QCOMPARE(text.size(), 1248);
    QCOMPARE(text, expected);
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(expected));
}

void WindowStyle::legendColours_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QPoint>("where"); // (-1, -1): the middle
    QTest::addColumn<QColor>("colour");

    // The panel's left margin shows its own background.
    QTest::newRow("legend panel") << "widgetLegend" << QPoint(3, 3) << QColor("#FFFFFF");
    QTest::newRow("first swatch") << "CPU0_CHA" << QPoint(-1, -1) << QColor("#1f77b4");
    QTest::newRow("last swatch") << "CPU1_CHL" << QPoint(-1, -1) << QColor("#fd8d3c");
}

void WindowStyle::legendColours()
{
    QFETCH(QString, widget);
    QFETCH(QPoint, where);
    QFETCH(QColor, colour);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *target = window.findChild<QWidget *>(widget);
    QVERIFY(target);
    const QImage image = target->grab().toImage();
    const QPoint at = where.x() < 0 ? image.rect().center() : where;
    QCOMPARE(image.pixelColor(at), colour);
}

QTEST_MAIN(WindowStyle)
#include "tst_window_style.moc"
