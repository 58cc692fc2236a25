// The link faults on the chart's banner, through the real buttons and real pseudo-terminals:
// a failed open names the device and the reason, a hang-up of the far end says the link is
// lost, and a good open of that link ends both.

#include "faultbanner.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "ptyend.h"
#include "statusline.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>
#include <qcustomplot.h>

namespace {

const char absentDevice[] = "/dev/fp-absent-banner";

// A shown window with pointers to the widgets under test. The window owns those widgets, so the
// pointers are good only as long as the Panel lives.
struct Panel
{
    Panel()
    {
        window.show();
        plot = window.findChild<QCustomPlot *>("customPlot");
        banner = window.findChild<FaultBanner *>();
        statusLine = window.findChild<StatusLine *>();
    }

    // Chooses the port as an operator who types its path, and presses the button.
    void connect(const QString &button, const QString &path)
    {
        window.findChild<QComboBox *>("comboBox")->setEditText(path);
        QTest::mouseClick(window.findChild<QPushButton *>(button), Qt::LeftButton);
    }

    // The chart but for the status line, which names the links' devices.
    QImage chart() const
    {
        // Handles pending events first, so that updates already queued are in the picture.
        // Blacking out the strip lets pictures be compared across different devices and link
        // states.
        QCoreApplication::processEvents();
        QImage image = plot->grab().toImage();
        QPainter(&image).fillRect(statusLine->strip(), Qt::black);
        return image;
    }

    MainWindow window;
    QCustomPlot *plot = nullptr;
    FaultBanner *banner = nullptr;
    StatusLine *statusLine = nullptr;
};

} // namespace

class WindowLinkFaults : public QObject
{
    Q_OBJECT

private slots:
    void failedOpenNamesDeviceAndReason_data() { links(); }
    void failedOpenNamesDeviceAndReason();
    void hangUpShowsLinkLost_data() { links(); }
    void hangUpShowsLinkLost();

private:
    // Fills the table for both tests, so each runs once per link. It is no slot, which keeps Qt
    // Test from running it as a test. The logged column is separate because the log spells the
    // link in lower case.
    void links();
};

void WindowLinkFaults::links()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("logged");

    QTest::newRow("BMC") << "pushButton_BMC"
                         << "BMC"
                         << "bmc";
    QTest::newRow("CPLD") << "pushButton_CPLD"
                          << "CPLD"
                          << "cpld";
}

void WindowLinkFaults::failedOpenNamesDeviceAndReason()
{
    QFETCH(QString, button);
    QFETCH(QString, link);
    QFETCH(QString, logged);

    LogCapture log;
    PtyEnd far;
    QVERIFY(far.isValid());
    // Declared after the log and the far end, so the window is destroyed before either of them.
    Panel panel;
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    // Taken with no link open; the same picture must come back once the open succeeds.
    const QImage healthy = panel.chart();

    panel.connect(button, absentDevice);
    const QString line = QString("%1 link did not open: %2: No such file or directory. Choose its "
                                 "port and press 连接%1 again.")
                             .arg(link, absentDevice);
    // The banner changes some time after the click, hence the retrying compare. The log count
    // below is checked once and relies on the line being there by then.
    QTRY_COMPARE(panel.banner->lines(), QStringList{line});
    QCOMPARE(log.count(logged + "串口打开失败"), 1);
    // Shows that the fault is really painted, not just listed by lines(); the masked status line
    // cannot cause the difference.
    QVERIFY(panel.chart() != healthy);

    QVERIFY(panel.statusLine->text().contains(link + " not connected"));

    panel.connect(button, far.path());
    QTRY_VERIFY(panel.banner->lines().isEmpty());
    QCOMPARE(log.count(logged + "串口打开成功"), 1);
    QTRY_VERIFY(panel.statusLine->text().contains(link + " open on " + far.path()));
    QCOMPARE(panel.chart(), healthy);
}

void WindowLinkFaults::hangUpShowsLinkLost()
{
    QFETCH(QString, button);
    QFETCH(QString, link);
    QFETCH(QString, logged);

    LogCapture log;
    PtyEnd far;
    // hangUp() closes the master side of far for good, so the link is reopened on a second
    // terminal.
    PtyEnd replacement;
    QVERIFY(far.isValid() && replacement.isValid());
    const QString device = far.path();
    Panel panel;
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));

    panel.connect(button, device);
    QTRY_COMPARE(log.count(logged + "串口打开成功"), 1);
    // Unlike in the failed open test, this reference is taken with the link already open.
    const QImage healthy = panel.chart();
    QVERIFY(panel.banner->lines().isEmpty());

    far.hangUp();
    const QString line =
        QString("%1 link lost: %2 hung up. Plug it back in and press 连接%1 again.")
            .arg(link, device);
    QTRY_COMPARE(panel.banner->lines(), QStringList{line});
    // Matched by its start because the log line may go on after the blank.
    QCOMPARE(log.countStartingWith(logged + "串口断开 "), 1);
    QVERIFY(panel.chart() != healthy);
    QTRY_VERIFY(panel.statusLine->text().contains(link + " not connected"));

    panel.connect(button, replacement.path());
    QTRY_VERIFY(panel.banner->lines().isEmpty());
    // The log is not cleared in between, so the count includes the first open.
    QCOMPARE(log.count(logged + "串口打开成功"), 2);
    QTRY_VERIFY(panel.statusLine->text().contains(link + " open on " + replacement.path()));
    QCOMPARE(panel.chart(), healthy);
}

QTEST_MAIN(WindowLinkFaults)
#include "tst_window_linkfaults.moc"
