// Built without the style sheet resource: start-up skips the sheet without a word and the
// window still builds and works, in the platform's own look.

#include "channeltable.h"
#include "clickframe.h"
#include "embeddedstyle.h"
#include "logcapture.h"
#include "mainwindow.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

class WindowUnstyled : public QObject
{
    Q_OBJECT

private slots:
    void startsWithoutStyleSheet();
};

void WindowUnstyled::startsWithoutStyleSheet()
{
    QVERIFY(!QFile::exists(":/resources/style.qss"));

    LogCapture log;
    QVERIFY(!applyEmbeddedStyleSheet());
    QVERIFY(qApp->styleSheet().isEmpty());
    MainWindow window;
    QTest::qWait(200);

    // The worker's load of the lift position (a bare number) is the only line there may be.
    const QRegularExpression position("^\\d+$");
    for (const QString &line : log.lines())
        QVERIFY2(position.match(line).hasMatch(), qPrintable(line));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto swatches = window.findChildren<ClickFrame *>();
    QCOMPARE(swatches.size(), channelCount);
    auto *first = window.findChild<ClickFrame *>(channels[0].name);
    QVERIFY(first);
    QVERIFY(centrePixel(first) != QColor(channels[0].colour));

    QSignalSpy start(&window, &MainWindow::siganlStartTest);
    QTest::mouseClick(window.findChild<QPushButton *>("start_btn"), Qt::LeftButton);
    QCOMPARE(start.count(), 1);
}

QTEST_MAIN(WindowUnstyled)
#include "tst_window_unstyled.moc"
